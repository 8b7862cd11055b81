#include "ShellOpen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

// Addresses handed to the desktop: only schemes that open a page, a mail or a file.
bool IsOpenableAddress(const QUrl& Url) {
    static const QStringList Schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                        QStringLiteral("mailto"), QStringLiteral("file")};
    return Url.isValid() && Schemes.contains(Url.scheme().toLower());
}

// A scheme of one letter is a Windows drive ("C:\..."), not an address.
bool LooksLikeAddress(const QString& Target) {
    const QUrl Url(Target);
    return Url.isValid() && Url.scheme().size() > 1 && !QFileInfo::exists(Target);
}

bool IsProgram(const QFileInfo& Info) { return Info.isFile() && Info.isExecutable(); }

}  // namespace

void ShellOpen(const QString& Target, const QString& Parameters, const QString& Folder) {
    if (Target.trimmed().isEmpty()) return;
    if (LooksLikeAddress(Target)) {
        const QUrl Url(Target);
        if (IsOpenableAddress(Url)) QDesktopServices::openUrl(Url);
        return;
    }
    const QFileInfo Info(QDir::fromNativeSeparators(Target));
    if (IsProgram(Info)) {
        const QString WorkingFolder = Folder.isEmpty() ? Info.absolutePath() : Folder;
        if (QProcess::startDetached(Info.absoluteFilePath(), QProcess::splitCommand(Parameters), WorkingFolder)) return;
        // Not runnable after all (say a document with the executable bit): open it instead.
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(Info.absoluteFilePath()));
}
