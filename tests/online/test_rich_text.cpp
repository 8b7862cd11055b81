// Rich text of the program: what survives from a language text, and that no document
// (ad view, label, hint) reaches the file system through an image name.
#include "FileAccessSpy.h"
#include "online/RichText.h"
#include "support/ImageChecks.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Encodes a Side×Side square of Colour in Format through an in-memory QBuffer, so the tests get
// real file bytes without touching the disk.
QByteArray Picture(const char* Format, QColor Colour, int Side = 16) {
    QImage Image(Side, Side, QImage::Format_RGB32);
    Image.fill(Colour);
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, Format);
    return Bytes;
}

using fixtures::HasColour;

}  // namespace

// Each row pairs an input with exactly what FilterRichText must return. Tags come out lowercased
// with quoted attributes, and links survive only for http(s). Any tag that can name an image, a
// background or a stylesheet is dropped, while its text is kept. The spaced and slashed img, the
// img inside a title value and the entity-encoded url expect tags to be parsed, not matched as
// substrings.
TEST(RichText, LanguageTextsKeepOnlyHarmlessMarkup) {
    const struct {
        const char* Text;
        const char* Kept;
    } Cases[] = {
        {"<b>Bold</b> <I>it</I> <u>u</u><BR>next", "<b>Bold</b> <i>it</i> <u>u</u><br>next"},
        {"<font color=\"red\" size=4 onclick=x>F</font>", "<font color=\"red\" size=\"4\">F</font>"},
        {"<a href=\"https://kestrelbay.example/x\">Site</a>", "<a href=\"https://kestrelbay.example/x\">Site</a>"},
        {"<a href=\"file:///etc/passwd\">Local</a>", "Local"},
        {"<a href=\"javascript:x()\">Script</a>", "Script"},
        {"Picture<img src=\"/etc/passwd\">here", "Picturehere"},
        {"< img src=x>Spaced", "Spaced"},
        {"<IMG/src=x>Slash", "Slash"},
        {"<b title=\"<img src=x>\">T</b>", "<b>T</b>"},
        {"<span style=\"color:red\">S</span>", "<span style=\"color:red\">S</span>"},
        {"<span style=\"background-image:url(/etc/passwd)\">S</span>", "<span>S</span>"},
        {"<span style=\"background-image:&#117;rl(/x)\">S</span>", "<span>S</span>"},
        {"<table background=\"/etc/passwd\"><tr><td>Cell</td></tr></table>", "Cell"},
        {"<p style=\"background-image:url(/x)\">Para</p>", "Para"},
        {"<!-- <img src=x> -->After", "After"},
        {"<link rel=stylesheet href=/etc/passwd><style>@import '/x';</style>Styled", "@import '/x';Styled"},
        {"Open <b unfinished", "Open "},
        {"Plain text & more", "Plain text & more"},
    };
    for (const auto& Case : Cases) {
        // The trace names the input, so a failing row shows up among the eighteen.
        SCOPED_TRACE(Case.Text);
        // The comparison is exact, so any change in serialisation (case, quoting) fails the row
        // even when the output is still harmless.
        EXPECT_EQ(FilterRichText(QString::fromUtf8(Case.Text)), QString::fromUtf8(Case.Kept));
    }
    // What survives still renders as markup.
    QTextDocument Document;
    // Feeding the output back through setHtml checks that it is still read as HTML and not escaped
    // as text.
    Document.setHtml(FilterRichText(QStringLiteral("<b>Bold</b> <a href=\"http://x.example/\">Link</a>")));
    const QTextBlock Block = Document.begin();
    // The first fragment of the first block is "Bold", so its format must be bold.
    EXPECT_TRUE(Block.begin().fragment().charFormat().font().bold());
    bool Linked = false;
    // The link sits in a later fragment than the bold text, so every fragment is searched and one
    // match is enough.
    for (auto Fragment = Block.begin(); !Fragment.atEnd(); ++Fragment)
        Linked |= Fragment.fragment().charFormat().anchorHref() == QLatin1String("http://x.example/");
    EXPECT_TRUE(Linked);
}

// The bound passed is 64. The 16-pixel PNG and JPEG decode, while BMP, SVG and empty input give a
// null image.
TEST(RichText, OnlyPngJpegAndGifAreDecodedWithinTheSideBound) {
    EXPECT_FALSE(DecodeWebImage(Picture("PNG", Qt::red), 64).isNull());
    EXPECT_FALSE(DecodeWebImage(Picture("JPEG", Qt::red), 64).isNull());
    // One red pixel; Qt writes no GIF.
    const QByteArray Gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00"
                         "\x00\x02\x02\x44\x01\x00;",
                         35);
    // Reading a pixel, not just checking for non-null, shows that the GIF data was really decoded.
    EXPECT_EQ(DecodeWebImage(Gif, 64).pixelColor(0, 0), QColor(Qt::red));
    // 65 is the smallest side above the bound of 64.
    EXPECT_TRUE(DecodeWebImage(Picture("PNG", Qt::red, 65), 64).isNull());
    EXPECT_TRUE(DecodeWebImage(Picture("BMP", Qt::red), 64).isNull());
    EXPECT_TRUE(DecodeWebImage("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>", 64).isNull());
    EXPECT_TRUE(DecodeWebImage(QByteArray(), 64).isNull());
}

// Labels keep Qt's own document, whose default loader reads any path or file: address
// itself: text from outside reaches them filtered, and then opens nothing.
TEST(RichText, LabelsNeverOpenAnImageNamedInTheirText) {
    // mkpath creates the home directory if it is missing, so the QTemporaryDir below can be made
    // inside it.
    QDir(QDir::homePath()).mkpath(QStringLiteral("."));
    QTemporaryDir Folder(QDir::homePath() + QStringLiteral("/richtext-XXXXXX"));
    ASSERT_TRUE(Folder.isValid());
    const QString HomePicture = Folder.filePath(QStringLiteral("home.png"));
    {
        // The picture is written and closed in its own block, before any spy is running, so a real
        // readable file backs the names below.
        QFile File(HomePicture);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Picture("PNG", Qt::red));
    }
    TFifoWatch Fifo(Folder.filePath(QStringLiteral("label.fifo")));
    ASSERT_TRUE(Fifo.Made());
    {
        // This block checks the spy itself: a plain open of the picture must be recorded, or the
        // negative checks at the end would prove nothing.
        TFileAccessSpy Probe;  // the spy sees what Qt opens
        QFile File(HomePicture);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        ASSERT_TRUE(Probe.Opened(HomePicture));
    }
    // The text names the picture by path, by file: URL and by bare name, along with the fifo,
    // system files, a table background and a CSS url, so several routes to loading an image are
    // tried at once.
    const QString Outside =
        QStringLiteral("<p>Names: <img src=\"%1\"><img src=\"%2\"><img src=\"/etc/passwd\"><img src=\"/dev/stdin\">"
                       "<img src=\"file://%1\"><img src=\"home.png\"><table background=\"file://%2\"><tr><td>x</td>"
                       "</tr></table><span style=\"background-image:url(%1)\">y</span></p>")
            .arg(HomePicture, Fifo.Path());
    // The spy starts only now, so the earlier opens of the picture are not counted.
    TFileAccessSpy Spy;
    QLabel Label(FilterRichText(Outside));
    Label.resize(400, 80);
    // Showing and grabbing force layout and painting, which is where the label's document would
    // resolve images.
    Label.show();
    EXPECT_FALSE(HasColour(Label.grab().toImage(), Qt::red));
    EXPECT_FALSE(Fifo.WasOpened());
    // Filtering every opened path for "home.png" catches the picture under any spelling.
    EXPECT_EQ(Spy.OpenedPaths().filter(QStringLiteral("home.png")), QStringList());
    EXPECT_FALSE(Spy.Opened(QStringLiteral("/etc/passwd")));
    EXPECT_FALSE(Spy.Opened(QStringLiteral("/dev/stdin")));
}

TEST(RichText, TheProgramsOwnDocumentsAnswerEveryImageThemselves) {
    const QByteArray Green = Picture("PNG", Qt::green);
    TRichTextDocument Document;
    // Asks the document for an image resource by name and unpacks the QVariant; an invalid variant
    // yields a null QImage.
    const auto Image = [&Document](const QString& Name) {
        return Document.resource(QTextDocument::ImageResource, QUrl(Name)).value<QImage>();
    };
    EXPECT_EQ(Image(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(Green.toBase64())).pixelColor(0, 0),
              QColor(Qt::green));
    // Padding with DataUrlLimit zero bytes makes this data URL larger than the limit, whatever the
    // PNG's own size.
    const QByteArray Big = Picture("PNG", Qt::green, 400) + QByteArray(DataUrlLimit, '\0');
    // Every name here must come back as the same RefusedImage() value, not as a loaded picture.
    for (const QString& Name : {QStringLiteral("/etc/passwd"), QStringLiteral("file:///etc/passwd"),
                                QStringLiteral("passwd"), QStringLiteral("/dev/stdin"),
                                QStringLiteral("data:image/png;base64,") + QString::fromLatin1(Big.toBase64())}) {
        // Only the first 60 characters are traced, because the base64 name is very long.
        SCOPED_TRACE(Name.left(60).toStdString());
        EXPECT_EQ(Image(Name), RefusedImage());
    }
    // A stylesheet named by a file URL resolves to an empty string, so nothing is read from disk.
    EXPECT_EQ(
        Document.resource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("file:///etc/passwd"))).toString(),
        QString());
}
