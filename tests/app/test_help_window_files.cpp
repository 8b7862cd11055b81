// The help window reads the manual's own folder only: pages and pictures beside the
// manual are shown, nothing outside it, no fifo and no link leading out of it.
#include "HelpWindow.h"
#include "online/FileAccessSpy.h"
#include "support/ImageChecks.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using fixtures::HasColour;

void SavePicture(const QString& FileName, QColor Colour) {
    QImage Image(24, 24, QImage::Format_RGB32);
    Image.fill(Colour);
    ASSERT_TRUE(Image.save(FileName, "PNG"));
}

}  // namespace

TEST(HelpWindow, ReadsOnlyRegularFilesOfTheManualsFolder) {
    QDir(QDir::homePath()).mkpath(QStringLiteral("."));
    QTemporaryDir Folder(QDir::homePath() + QStringLiteral("/help-XXXXXX"));
    ASSERT_TRUE(Folder.isValid());
    ASSERT_TRUE(QDir(Folder.path()).mkpath(QStringLiteral("help")));
    const QString Help = Folder.filePath(QStringLiteral("help"));
    SavePicture(Help + QStringLiteral("/inside.png"), Qt::green);
    SavePicture(Folder.filePath(QStringLiteral("outside.png")), Qt::red);
    ASSERT_TRUE(QFile::link(Folder.filePath(QStringLiteral("outside.png")), Help + QStringLiteral("/link.png")));
    TFifoWatch Fifo(Help + QStringLiteral("/pipe.png"));
    ASSERT_TRUE(Fifo.Made());
    {
        QFile Page(Help + QStringLiteral("/index.html"));
        ASSERT_TRUE(Page.open(QIODevice::WriteOnly));
        Page.write("<p>Manual</p><img src=\"inside.png\"><img src=\"../outside.png\"><img src=\"link.png\">"
                   "<img src=\"pipe.png\"><img src=\"/etc/passwd\"><img src=\"/dev/stdin\">");
    }

    TFileAccessSpy Spy;
    THelpWindow Window(QStringLiteral("Help"), Help + QStringLiteral("/index.html"));
    Window.resize(400, 300);
    Window.show();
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
    QPointer<THelpWindow> Window = new THelpWindow(QStringLiteral("Help"), QStringLiteral("/nonexistent/index.html"));
    Window->show();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
    QTest::keyClick(Window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window.isNull(); }, 2000));  // closed and deleted
}
