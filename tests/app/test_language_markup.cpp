// Texts from language files reach labels, hints and message boxes as rich text: what a
// file brings is reduced on load, so no text can make the window read a file.
#include "LanguageManager.h"
#include "online/FileAccessSpy.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// A real PNG and a FIFO are made in a temporary folder under the home directory. The language
// file's texts point at both of them and at /etc/passwd and /dev/stdin. The test then checks the
// reduced texts and that showing the result opens none of those paths.
TEST(LanguageMarkup, ImagesAndUnknownTagsAreDroppedOnLoadAndTheAllowedOnesKept) {
    // The home directory is created first if it does not exist; otherwise the QTemporaryDir below
    // it could not be made and isValid would fail.
    QDir(QDir::homePath()).mkpath(QStringLiteral("."));
    QTemporaryDir Folder(QDir::homePath() + QStringLiteral("/lng-XXXXXX"));
    ASSERT_TRUE(Folder.isValid());
    const QString HomePicture = Folder.filePath(QStringLiteral("home.png"));
    {
        QImage Image(16, 16, QImage::Format_RGB32);
        Image.fill(Qt::red);
        ASSERT_TRUE(Image.save(HomePicture, "PNG"));
    }
    TFifoWatch Fifo(Folder.filePath(QStringLiteral("lng.fifo")));
    ASSERT_TRUE(Fifo.Made());
    const QString File = Folder.filePath(QStringLiteral("evil.lng"));
    {
        QFile Out(File);
        ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
        Out.write(QStringLiteral("[Language]\nName=Evil\nID=1031\n[TForm]\n"
                                 "Label1.text=<b>Fett</b><img src=\"%1\"><img src=\"%2\"><IMG SRC=/etc/passwd>"
                                 "<img src=\"/dev/stdin\"><br>Ende\n"
                                 "Label1.hint=<font color=\"red\">Rot</font> <table background=\"%1\"><tr><td>T</td>"
                                 "</tr></table><a href=\"https://kestrelbay.example/\">Web</a>\n")
                      .arg(HomePicture, Fifo.Path())
                      .toUtf8());
    }
    TLanguage Language;
    ASSERT_TRUE(TLanguageManager::ReadLanguageFile(File, Language));
    const QString Text = Language.Texts[QStringLiteral("TForm")][QStringLiteral("Label1.text")];
    // All four image tags are gone, including the upper-case IMG with an unquoted source, while
    // <b> and <br> and the text between them stay.
    EXPECT_EQ(Text, QStringLiteral("<b>Fett</b><br>Ende"));
    // The table, row and cell tags are dropped but the cell text "T" stays. The font and link tags
    // survive with their attributes.
    EXPECT_EQ(Language.Texts[QStringLiteral("TForm")][QStringLiteral("Label1.hint")],
              QStringLiteral("<font color=\"red\">Rot</font> T<a href=\"https://kestrelbay.example/\">Web</a>"));

    // Shown as the window shows it, the text opens nothing.
    TFileAccessSpy Spy;
    QLabel Label(Text);
    Label.show();
    // grab() paints the label, so any file the rich-text renderer would load is touched before the
    // checks below.
    Label.grab();
    EXPECT_FALSE(Fifo.WasOpened());
    // Filtering the opened paths by the temporary folder catches an open of either home.png or the
    // FIFO.
    EXPECT_EQ(Spy.OpenedPaths().filter(Folder.path()), QStringList());
    EXPECT_FALSE(Spy.Opened(QStringLiteral("/etc/passwd")));
}
