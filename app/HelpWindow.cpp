/*
 * Opens the program's HTML manual in a text browser window that deletes itself on close, and
 * brings an already open help window to the front instead of opening a second one. Every resource
 * request is confined to the canonical folder of the first file. The browser's loadResource passes
 * each request to its TRichTextDocument, whose callback is ReadResource. ShowHelpWindow first
 * looks for an open window by title; otherwise it builds the file name from the program folder,
 * prefers the interface-language copy and fits the new window on its screen.
 */
#include "HelpWindow.h"

#include "ScreenPlacement.h"
#include "online/RichText.h"
#include "util/FileUtils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QShortcut>
#include <QUrl>

namespace {
// Keeps the title the window was asked for, because the constructor may replace the visible title
// with the manual's own.
const char* const HelpTitleProperty = "helpTitle";
}  // namespace

THelpWindow::THelpWindow(const QString& Title, const QString& FileName, QWidget* Parent) : QTextBrowser(Parent) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Title);
    setProperty(HelpTitleProperty, Title);
    setOpenExternalLinks(true);
    resize(900, 700);
    auto* Escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(Escape, &QShortcut::activated, this, &QWidget::close);
    const QFileInfo Info(FileName);
    // Every resource must lie below this folder; canonicalPath is empty when the folder does not
    // exist, and ReadResource then refuses everything.
    FRoot = Info.absoluteDir().canonicalPath();
    FDocument = new TRichTextDocument(this, [this](int Type, const QUrl& Name) { return ReadResource(Type, Name); });
    setDocument(FDocument);
    if (Info.isFile() && Info.isReadable()) {
        setSource(QUrl::fromLocalFile(Info.absoluteFilePath()));
        // A manual in the interface language has its title in that language.
        if (!documentTitle().trimmed().isEmpty()) setWindowTitle(documentTitle().trimmed());
    } else {
        setHtml(QStringLiteral("<h2>%1</h2><p>The help file <b>%2</b> could not be found.</p>")
                    .arg(Title.toHtmlEscaped(), QDir::toNativeSeparators(FileName).toHtmlEscaped()));
    }
}

QVariant THelpWindow::loadResource(int Type, const QUrl& Name) { return FDocument->Load(Type, Name); }

QVariant THelpWindow::ReadResource(int Type, const QUrl& Name) const {
    const QUrl Url = source().resolved(Name);
    if (!Url.isLocalFile() || FRoot.isEmpty()) return {};
    // Checked before opening: a fifo or device would block the window in open().
    const QFileInfo Info(Url.toLocalFile());
    const QString Path = Info.canonicalFilePath();
    // The canonical path resolves links and "..", so a name leading out of the manual's folder
    // fails the prefix test; a missing file has an empty canonical path and fails it as well.
    if (!Path.startsWith(FRoot + QLatin1Char('/')) || !Info.isFile() || Info.size() > MaxResourceSize) return {};
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly)) return {};
    // Reads at most the limit even if the file grew after the size check.
    const QByteArray Bytes = File.read(MaxResourceSize);
    if (Type == QTextDocument::ImageResource) return DecodeWebImage(Bytes, 4096);
    return QString::fromUtf8(Bytes);
}

namespace {

QWidget* FindTopLevelWindow(const QString& Title) {
    const QWidgetList Windows = QApplication::topLevelWidgets();
    for (QWidget* Window : Windows)
        if (Window->isWindow() && (Window->windowTitle() == Title || Window->property(HelpTitleProperty) == Title))
            return Window;
    return nullptr;
}

// The manual in the interface language when there is one: docs/help/de/index.html beside
// docs/help/index.html.
QString ManualInInterfaceLanguage(const QString& FileName) {
    // For a locale named de_DE this gives de, so /app/docs/help/index.html is looked for as
    // /app/docs/help/de/index.html.
    const QString Language = QLocale().name().section(QLatin1Char('_'), 0, 0);
    const QFileInfo Info(FileName);
    const QString Translated = Info.absolutePath() + QLatin1Char('/') + Language + QLatin1Char('/') + Info.fileName();
    return !Language.isEmpty() && QFileInfo(Translated).isFile() ? Translated : FileName;
}

// The window's size, or less on a small screen, centred on the screen it opens on.
void FitOnScreen(QWidget* Window) {
    const QScreen* Screen = Window->screen() ? Window->screen() : QGuiApplication::primaryScreen();
    if (!Screen) return;
    const QRect Free = Screen->availableGeometry();
    // Example: 900x700 on a 1280x720 free area is bounded to 1088x612 and becomes 900x612.
    Window->resize(Window->size().boundedTo(Free.size() * 0.85));
    Window->move(CentredWithin(Window->size(), Free.center(), Free).topLeft());
}

}  // namespace

void ShowHelpWindow(const QString& Title, const QString& RelativePath) {
    if (QWidget* Window = FindTopLevelWindow(Title)) {
        // Drops a minimized state so the window actually appears, and adds maximized.
        Window->setWindowState((Window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        Window->show();
        Window->raise();
        Window->activateWindow();
        return;
    }
    const QString FileName =
        QDir::cleanPath(QDir::fromNativeSeparators(QString::fromStdString(GetAppFolder()) + RelativePath));
    auto* Window = new THelpWindow(Title, ManualInInterfaceLanguage(FileName));
    FitOnScreen(Window);
    Window->show();
}

void ShowManual() { ShowHelpWindow(QStringLiteral("Tessora Help"), QStringLiteral("docs/help/index.html")); }
