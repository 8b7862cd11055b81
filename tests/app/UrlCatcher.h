#pragma once
// Takes the place of the desktop for web and mail addresses during a test: every address
// that QDesktopServices::openUrl receives for these schemes is recorded instead of opened.
#include <QList>
#include <QObject>
#include <QUrl>

class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    TUrlCatcher();
    ~TUrlCatcher() override;
    QList<QUrl> Urls;
public slots:
    void Open(const QUrl& Url);
};
