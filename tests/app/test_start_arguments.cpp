/*
 * Tests how command-line arguments at start become queued files or a printed answer.
 * ParseStartArguments is checked on its own, resolving paths against a given folder. The main form
 * takes the parsed files with QueueStartFiles, but holds back any report of missing files until
 * ReportMissingStartFiles is given a window. The last test runs the built program in a child
 * process with no display, so --help and --version must answer before any window is made.
 */
#include "FileQueuePage.h"
#include "QtTestMain.h"
#include "StartArguments.h"
#include "fTessora.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(StartArguments, FilesOptionsAndTheirEnd) {
    // The first "-w" is taken as an option and is not in the list, while the "-w" after "--"
    // becomes the file /home/u/-w. "sub/../c.gif" is resolved to /home/u/c.gif.
    const TStartArguments Parsed =
        ParseStartArguments({"a.png", "-w", "/pics/b.svg", "--", "-w", "sub/../c.gif"}, QStringLiteral("/home/u"));
    EXPECT_EQ(Parsed.Files, (QStringList{"/home/u/a.png", "/pics/b.svg", "/home/u/-w", "/home/u/c.gif"}));
    EXPECT_FALSE(Parsed.Help);
    EXPECT_TRUE(Parsed.UnknownOption.isEmpty());
    EXPECT_TRUE(ParseStartArguments({"--help"}, {}).Help);
    EXPECT_TRUE(ParseStartArguments({"--version"}, {}).Version);
    // A following unknown option is still reported after a file has been given.
    EXPECT_EQ(ParseStartArguments({"x.png", "--frob"}, {}).UnknownOption, "--frob");
}

// What the desktop's "Open with" does: the files are in the queue, the queue is shown.
TEST(StartArguments, FilesGivenAtStartAreQueuedAndMissingOnesAreNamed) {
    QTemporaryDir Dir;
    const QString Picture = Dir.filePath(QStringLiteral("p.png"));
    // Opening for writing creates an empty file, so the path exists.
    QFile(Picture).open(QIODevice::WriteOnly);
    TTessoraMainForm Form;
    QStringList Boxes;
    Form.SetMessageBox([&](QWidget*, const QString& Text) { Boxes << Text; });
    // Only matching pictures from the folder are queued, in the order a.png then b.PNG. notes.txt
    // is left out.
    QDir(Dir.path()).mkdir(QStringLiteral("album"));  // a folder gives the pictures in it
    for (const char* Name : {"album/b.PNG", "album/a.png", "album/notes.txt"})
        QFile(Dir.filePath(QString::fromLatin1(Name))).open(QIODevice::WriteOnly);
    Form.QueueStartFiles({Picture, Dir.filePath(QStringLiteral("gone.png")), Dir.filePath(QStringLiteral("album"))});
    EXPECT_TRUE(Boxes.isEmpty());  // not before a window is up
    Form.ReportMissingStartFiles(&Form);
    ASSERT_EQ(Boxes.size(), 1);
    // Only the missing path is named, in native separators, at the end of the one message.
    EXPECT_TRUE(Boxes[0].endsWith(QDir::toNativeSeparators(Dir.filePath(QStringLiteral("gone.png")))));
    EXPECT_EQ(Form.QueuePage()->FileList(), (QStringList{Picture, Dir.filePath(QStringLiteral("album/a.png")),
                                                         Dir.filePath(QStringLiteral("album/b.PNG"))}));
    EXPECT_EQ(Form.findChild<QStackedWidget*>(QStringLiteral("cxPageControl4"))->currentWidget()->objectName(),
              "tsFileList");
}

// --help and --version answer on standard output without a window or a display.
TEST(StartArguments, HelpAndVersionPrintAndExit) {
    for (const char* Option : {"--help", "--version"}) {
        QProcess Program;
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        // With both display variables removed and xcb forced, reaching a GUI start would fail, so
        // exit code 0 shows the answer comes first.
        Environment.remove(QStringLiteral("DISPLAY"));
        Environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));  // would fail if started
        Program.setProcessEnvironment(Environment);
        Program.start(QStringLiteral(TESSORA_BIN_DIR "/tessora"), {QString::fromLatin1(Option)});
        ASSERT_TRUE(Program.waitForFinished(20000)) << Option;
        EXPECT_EQ(Program.exitCode(), 0) << Option;
        const QString Out = QString::fromLocal8Bit(Program.readAllStandardOutput());
        EXPECT_TRUE(Out.startsWith(std::string_view(Option) == "--help" ? QStringLiteral("Usage: tessora")
                                                                        : QStringLiteral("Tessora ")))
            << Out.toStdString();
    }
}

}  // namespace
