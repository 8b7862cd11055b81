#include "ShellOpen.h"

#include "EngineMessages.h"
#include "util/UtilMessages.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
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

bool ShellOpen(const QString& Target, const QString& Parameters, const QString& Folder) {
    if (Target.trimmed().isEmpty()) return false;
    if (LooksLikeAddress(Target)) {
        const QUrl Url(Target);
        return IsOpenableAddress(Url) && QDesktopServices::openUrl(Url);
    }
    const QFileInfo Info(QDir::fromNativeSeparators(Target));
    if (IsProgram(Info)) {
        const QString WorkingFolder = Folder.isEmpty() ? Info.absolutePath() : Folder;
        if (QProcess::startDetached(Info.absoluteFilePath(), QProcess::splitCommand(Parameters), WorkingFolder))
            return true;
        // Not runnable after all (say a document with the executable bit): open it instead.
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Info.absoluteFilePath()));
}

namespace {

// A mailto: address or a local path as a person would copy it.
QString CopyableAddress(const QString& Target) {
    const QUrl Url(Target);
    if (LooksLikeAddress(Target) && Url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
        return Url.path();  // the address, without subject and body
    if (LooksLikeAddress(Target)) return Target;
    return QDir::toNativeSeparators(Target);
}

void ShowCopyableText(QWidget* Parent, const QString& Text) {
    QMessageBox Box(QMessageBox::Information, QStringLiteral("Tessora"), Text, QMessageBox::Ok, Parent);
    Box.setTextFormat(Qt::PlainText);
    Box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Box.exec();
}

TOpenFailureBox& FailureBox() {
    static TOpenFailureBox Box = ShowCopyableText;
    return Box;
}

}  // namespace

void SetOpenFailureBox(TOpenFailureBox Box) { FailureBox() = Box ? std::move(Box) : ShowCopyableText; }

void ShellOpenOrShow(QWidget* Parent, const QString& Target) {
    if (ShellOpen(Target)) return;
    FailureBox()(Parent, EngineText(MessageText(TUtilMsg::NothingOpensAddress)) + QStringLiteral("\n\n") +
                             CopyableAddress(Target));
}
