/*
 * Registers this object as the desktop handler for three schemes while it lives; Open, named by
 * string, records each address in Urls.
 */
#include "UrlCatcher.h"

#include <QDesktopServices>

namespace {
const char* const Schemes[] = {"mailto", "http", "https"};
}

TUrlCatcher::TUrlCatcher() {
    for (const char* Scheme : Schemes) QDesktopServices::setUrlHandler(QString::fromLatin1(Scheme), this, "Open");
}

TUrlCatcher::~TUrlCatcher() {
    for (const char* Scheme : Schemes) QDesktopServices::unsetUrlHandler(QString::fromLatin1(Scheme));
}

void TUrlCatcher::Open(const QUrl& Url) { Urls << Url; }
