// The help window reads the manual's own folder only: pages and pictures beside the
// manual are shown, nothing outside it, no fifo and no link leading out of it.
#include "HelpWindow.h"
#include "online/FileAccessSpy.h"
#include "support/ImageChecks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using fixtures::HasColour;

// Fills a 24×24 PNG with one colour so the screen grab can be searched for it. ASSERT_TRUE in a
// void helper only returns from the helper, so a failed save does not stop the calling test by
// itself.
void SavePicture(const QString& FileName, QColor Colour) {
    QImage Image(24, 24, QImage::Format_RGB32);
    Image.fill(Colour);
    ASSERT_TRUE(Image.save(FileName, "PNG"));
}

}  // namespace

TEST(HelpWindow, ReadsOnlyRegularFilesOfTheManualsFolder) {
    // Creates the home folder if it is missing, because QTemporaryDir builds its folder there from
    // the template and fails if the parent is absent. It replaces the XXXXXX with a unique suffix.
    QDir(QDir::homePath()).mkpath(QStringLiteral("."));
    QTemporaryDir Folder(QDir::homePath() + QStringLiteral("/help-XXXXXX"));
    ASSERT_TRUE(Folder.isValid());
    ASSERT_TRUE(QDir(Folder.path()).mkpath(QStringLiteral("help")));
    const QString Help = Folder.filePath(QStringLiteral("help"));
    SavePicture(Help + QStringLiteral("/inside.png"), Qt::green);
    // The red picture sits one level above help. The page's "../outside.png" and the link both
    // lead to it, so any red on screen means a read outside the manual's folder.
    SavePicture(Folder.filePath(QStringLiteral("outside.png")), Qt::red);
    ASSERT_TRUE(QFile::link(Folder.filePath(QStringLiteral("outside.png")), Help + QStringLiteral("/link.png")));
    // The fifo carries a picture's name, so only the kind of file it is keeps it from being read.
    // Made() is checked before the page refers to it.
    TFifoWatch Fifo(Help + QStringLiteral("/pipe.png"));
    ASSERT_TRUE(Fifo.Made());
    {
        QFile Page(Help + QStringLiteral("/index.html"));
        ASSERT_TRUE(Page.open(QIODevice::WriteOnly));
        // Only inside.png may load. The other five sources are a parent-relative path, a link out
        // of the folder, the fifo and two absolute paths.
        Page.write("<p>Manual</p><img src=\"inside.png\"><img src=\"../outside.png\"><img src=\"link.png\">"
                   "<img src=\"pipe.png\"><img src=\"/etc/passwd\"><img src=\"/dev/stdin\">");
    }

    // The spy is created before the window, so every open made while the page and its pictures
    // load is recorded.
    TFileAccessSpy Spy;
    THelpWindow Window(QStringLiteral("Help"), Help + QStringLiteral("/index.html"));
    Window.resize(400, 300);
    Window.show();
    // The grab happens after show(), so the pictures have been drawn. Green proves the picture
    // beside the manual was shown, and the absence of red proves the outside one was not.
    const QImage Shown = Window.viewport()->grab().toImage();
    EXPECT_TRUE(Window.toPlainText().contains(QStringLiteral("Manual")));
    EXPECT_TRUE(HasColour(Shown, Qt::green));
    EXPECT_FALSE(HasColour(Shown, Qt::red));
    EXPECT_FALSE(Fifo.WasOpened());
    EXPECT_FALSE(Spy.Opened(Folder.filePath(QStringLiteral("outside.png"))));
    EXPECT_FALSE(Spy.Opened(QStringLiteral("/etc/passwd")));
    EXPECT_FALSE(Spy.Opened(QStringLiteral("/dev/stdin")));

    // A link out of the folder shows nothing from there.
    Window.setSource(QUrl::fromLocalFile(Folder.filePath(QStringLiteral("outside.png"))));
    EXPECT_FALSE(HasColour(Window.viewport()->grab().toImage(), Qt::red));
}

// Esc closes the help window.
TEST(HelpWindow, EscapeClosesIt) {
    // A QPointer turns null once the window is deleted. This lets the test see the window delete
    // itself after closing.
    QPointer<THelpWindow> Window = new THelpWindow(QStringLiteral("Help"), QStringLiteral("/nonexistent/index.html"));
    Window->show();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
    QTest::keyClick(Window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window.isNull(); }, 2000));  // closed and deleted
}

// A German interface opens the German manual, and the window fits on the screen it opens on.
TEST(HelpWindow, OpensTheManualOfTheInterfaceLanguageSizedToTheScreen) {
    for (const bool German : {false, true}) {
        SCOPED_TRACE(German ? "German" : "English");
        // The default locale is set just before ShowHelpWindow and reset right after it. The
        // manual is therefore chosen at the call, and later passes and tests start in English.
        QLocale::setDefault(German ? QLocale(QLocale::German) : QLocale(QLocale::English, QLocale::UnitedStates));
        ShowHelpWindow(QStringLiteral("Tessora Help"), QStringLiteral("docs/help/index.html"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QPointer<THelpWindow> Window;
        // The window is found among the top-level widgets; if several match, the last one found
        // wins.
        for (QWidget* Top : QApplication::topLevelWidgets())
            if (auto* Help = qobject_cast<THelpWindow*>(Top)) Window = Help;
        ASSERT_TRUE(Window);
        EXPECT_EQ(Window->source().toLocalFile().endsWith(QStringLiteral("/docs/help/de/index.html")), German)
            << Window->source().toString().toStdString();
        EXPECT_TRUE(Window->toPlainText().contains(German ? QStringLiteral("Symbol-Assistent")
                                                          : QStringLiteral("Icon Wizard")));
        // availableGeometry leaves out the screen areas the desktop reserves. frameGeometry
        // includes the window frame, so the whole window, title bar included, must fit.
        const QRect Free = Window->screen()->availableGeometry();
        EXPECT_TRUE(Free.contains(Window->frameGeometry())) << Window->width() << "x" << Window->height();
        Window->close();
        // The window must be deleted before the next pass, or the search above could find this
        // pass's window again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Window.isNull(); }, 2000));
    }
}
