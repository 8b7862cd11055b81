#include "HelpWindow.h"

#include "util/FileUtils.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

THelpWindow::THelpWindow(const QString& Title, const QString& FileName, QWidget* Parent) : QTextBrowser(Parent) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Title);
    setOpenExternalLinks(true);
    resize(900, 700);
    const QFileInfo Info(FileName);
    if (Info.isFile() && Info.isReadable()) {
        setSource(QUrl::fromLocalFile(Info.absoluteFilePath()));
    } else {
        setHtml(QStringLiteral("<h2>%1</h2><p>The help file <b>%2</b> could not be found.</p>")
                    .arg(Title.toHtmlEscaped(), QDir::toNativeSeparators(FileName).toHtmlEscaped()));
    }
}

namespace {

QWidget* FindTopLevelWindow(const QString& Title) {
    const QWidgetList Windows = QApplication::topLevelWidgets();
    for (QWidget* Window : Windows)
        if (Window->isWindow() && Window->windowTitle() == Title) return Window;
    return nullptr;
}

}  // namespace

void ShowHelpWindow(const QString& Title, const QString& RelativePath) {
    if (QWidget* Window = FindTopLevelWindow(Title)) {
        Window->setWindowState((Window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        Window->show();
        Window->raise();
        Window->activateWindow();
        return;
    }
    const QString FileName =
        QDir::cleanPath(QDir::fromNativeSeparators(QString::fromStdString(GetAppFolder()) + RelativePath));
    auto* Window = new THelpWindow(Title, FileName);
    Window->show();
}
