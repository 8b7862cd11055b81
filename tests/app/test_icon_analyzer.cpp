/*
 * These tests drive the icon analyser page with icon files built in memory by the icon writer and
 * then read its widgets back by object name. A fixture makes a fresh page for each test and writes
 * the bytes into a temporary folder. It collects warnings through the page's warning box, so no
 * dialog opens. Broken files come from a good file whose directory fields are patched in place,
 * little-endian. The fixed sizes and depths of the built images let size labels such as "(16 x 16
 * x 4 bit)" and "1 / 3" be expected exactly.
 */
#include "IconAnalyzerPage.h"
#include "IconImageView.h"
#include "QtTestMain.h"
#include "SpokenLabels.h"
#include "engine/ImageWriters.h"
#include "engine/Stream.h"
#include "engine/kbsDirectIcon.h"
#include "engine/kbsIcon.h"
#include "online/FileAccessSpy.h"

#include <QAbstractButton>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;

// Paints the whole bitmap with the brush colour, so every pixel has the given colour at the given
// depth.
TBitmap SolidImage(int Side, TPixelFormat Format, TColor Colour) {
    TBitmap Image(Side, Side, Format);
    Image.SetBrushColor(Colour);
    Image.FillRect(TRect{0, 0, Side, Side});
    return Image;
}

// Transparent in the top-left pixel only.
TBitmap CornerMask(int Side) {
    // In an icon mask a set (white) bit marks a transparent pixel. Only pixel (0,0) is white, so
    // only the top-left corner is transparent.
    TBitmap Mask(Side, Side, pf1bit);
    Mask.SetMonochrome(true);
    Mask.SetBrushColor(clBlack);
    Mask.FillRect(TRect{0, 0, Side, Side});
    Mask.SetPixel(0, 0, clWhite);
    return Mask;
}

// 16x16 at 4 bits, 32x32 at 8 bits, 48x48 at 24 bits, as the icon writer makes them.
TBytes ThreeImageIcon() {
    // The bitmaps are static, so they are built once and reused by every call. Each call still
    // writes a fresh stream.
    static const TBitmap A = SolidImage(16, pf4bit, RGBToColor(255, 0, 0)), B = SolidImage(32, pf8bit, clWhite),
                         C = SolidImage(48, pf24bit, RGBToColor(0, 0, 255));
    static const TBitmap MA = CornerMask(16), MB = CornerMask(32), MC = CornerMask(48);
    TMemoryStream Stream;
    EXPECT_TRUE(WriteIcons({&A, &B, &C}, {&MA, &MB, &MC}, {0, 1, 2}, 3, Stream));
    return Stream.Bytes();
}

// 48 and 16 pixels at 32 bits, clear and black where the mask is set, larger first.
TBytes GoodIcon() {
    // The fourth byte of each 32-bit pixel is set to 255, making every pixel opaque black. The
    // all-black masks mark no pixel transparent, so no colour hides under transparency and the
    // problem list finds nothing.
    TBitmap Large = SolidImage(48, pf32bit, clBlack), Small = SolidImage(16, pf32bit, clBlack);
    TBitmap LargeMask = SolidImage(48, pf1bit, clBlack), SmallMask = SolidImage(16, pf1bit, clBlack);
    for (TBitmap* Image : {&Large, &Small})
        for (int y = 0; y < Image->Height(); ++y)
            for (int x = 0; x < Image->Width(); ++x) Image->ScanLine(y)[4 * x + 3] = 255;
    TMemoryStream Stream;
    EXPECT_TRUE(WriteIcons({&Large, &Small}, {&LargeMask, &SmallMask}, {0, 1}, 2, Stream));
    return Stream.Bytes();
}

// Writes V little-endian through at(), which throws rather than writing past the end. For example,
// 1000000 is 0xF4240 and becomes the bytes 40 42 0F 00.
void PutU32(TBytes& B, std::size_t At, std::uint32_t V) {
    for (int i = 0; i < 4; ++i) B.at(At + std::size_t(i)) = std::uint8_t(V >> (8 * i));
}
// Reads the little-endian value that PutU32 writes, so patched fields can be located from the
// file's own offsets.
std::size_t GetU32(const TBytes& B, std::size_t At) {
    return std::size_t(B.at(At)) | std::size_t(B.at(At + 1)) << 8 | std::size_t(B.at(At + 2)) << 16 |
           std::size_t(B.at(At + 3)) << 24;
}
// An icon file starts with a 6-byte header followed by 16-byte directory entries. Entry 0 starts
// at byte 6, entry 1 at 22 and entry 2 at 38.
std::size_t EntryAt(int n) { return 6 + 16 * std::size_t(n); }

class IconAnalyzerTest : public ::testing::Test {
protected:
    // The warning box appends each text to Warnings instead of showing a dialog. Tests can then
    // count warnings and clear them between files.
    void SetUp() override {
        Page = std::make_unique<TIconAnalyzerPage>();
        Page->resize(640, 420);
        Page->SetWarningBox([this](QWidget*, const QString& Text) { Warnings << Text; });
    }
    // The path is taken before QFile is destroyed. Its destructor closes and flushes the file
    // before the caller gets control, so the page reads complete bytes.
    QString Write(const QString& Name, const TBytes& Bytes) {
        QFile File(Dir.filePath(Name));
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(reinterpret_cast<const char*>(Bytes.data()), qint64(Bytes.size()));
        return File.fileName();
    }
    // Uses EXPECT rather than ASSERT, so a missing child is reported by name without ending the
    // test.
    template <typename T = QWidget> T* Find(const char* Name) const {
        T* Child = Page->findChild<T*>(QString::fromLatin1(Name));
        EXPECT_NE(Child, nullptr) << Name;
        return Child;
    }
    void Click(const char* Button) { Find<QAbstractButton>(Button)->click(); }
    QString Position() const { return Find<QLineEdit>("cxTextEdit1")->text(); }
    QString SizeLabel() const { return Find<QLabel>("cxLabel11")->text(); }
    QString Report() const { return Find<QPlainTextEdit>("cxMemo1")->toPlainText(); }
    QImage Shown(const char* View) const { return Find<TIconImageView>(View)->Image(); }

    QTemporaryDir Dir;
    std::unique_ptr<TIconAnalyzerPage> Page;
    QStringList Warnings;
};

// Taken for markup, this name would make the label load "pic" from the working folder.
TEST_F(IconAnalyzerTest, AFileNameThatLooksLikeMarkupIsShownAsItIs) {
    // The destructor restores the previous working folder even when an ASSERT leaves the test
    // early, because the test moves the working folder into the temporary one.
    struct TWorkingFolder {
        const QString Previous = QDir::currentPath();
        ~TWorkingFolder() { QDir::setCurrent(Previous); }
    } Restore;
    ASSERT_TRUE(QDir::setCurrent(Dir.path()));
    // If the label took the file name for rich text, it would try to load "pic" relative to the
    // working folder and open the fifo, and the watch would record that.
    TFifoWatch Fifo(Dir.filePath(QStringLiteral("pic")));
    ASSERT_TRUE(Fifo.Made());
    Page->show();
    Page->AnalyzeIcon(Write(QStringLiteral("<img src=pic>.ico"), ThreeImageIcon()));
    // grab() paints the page, so any image load started by the label happens before the fifo is
    // checked.
    Page->grab();
    EXPECT_FALSE(Fifo.WasOpened());
    EXPECT_EQ(Find<QLabel>("FileNameLabel")->text(), QStringLiteral("<img src=pic>.ico"));
}

// The size line and the file name are heard as shown, not only as their fixed names.
TEST_F(IconAnalyzerTest, AScreenReaderHearsTheShownSizeAndFile) {
    Page->show();
    Page->AnalyzeIcon(Write(QStringLiteral("three.ico"), ThreeImageIcon()));
    EXPECT_EQ(SizeLabel(), QStringLiteral("(16 x 16 x 4 bit)"));
    EXPECT_EQ(UnspokenLabels(Page.get()), "");
}

TEST_F(IconAnalyzerTest, ShowsTheReportAndImageZeroWithItsMask) {
    Page->AnalyzeIcon(Write(QStringLiteral("three.ico"), ThreeImageIcon()));
    EXPECT_TRUE(Warnings.isEmpty());
    EXPECT_TRUE(Report().startsWith(QStringLiteral("Icons in file : 3\n\n[ICON HEADER]\n")));
    EXPECT_TRUE(Report().contains(QStringLiteral("\n** ICON #2\n")));
    EXPECT_TRUE(Find<QPlainTextEdit>("cxMemo1")->isReadOnly());
    // The report's columns line up: every glyph it uses has one advance (what the font calls
    // itself varies: Noto Sans Mono reports no fixed pitch).
    const QFontMetrics Metrics(Find<QPlainTextEdit>("cxMemo1")->font());
    // Each glyph the report uses must advance as far as 'M'. This checks how the font actually
    // draws, not whether it calls itself fixed-pitch.
    for (const QChar Glyph : QStringLiteral("Wi.:# 0123456789abcdefxX[]"))
        EXPECT_EQ(Metrics.horizontalAdvance(Glyph), Metrics.horizontalAdvance(QLatin1Char('M'))) << Glyph.toLatin1();
    EXPECT_EQ(Position(), QStringLiteral("1 / 3"));
    EXPECT_EQ(SizeLabel(), QStringLiteral("(16 x 16 x 4 bit)"));

    const QImage Colour = Shown("cxImage5"), Mask = Shown("cxImage4");
    ASSERT_EQ(Colour.size(), QSize(16, 16));
    EXPECT_EQ(Colour.pixel(5, 5), qRgb(255, 0, 0));
    ASSERT_EQ(Mask.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(Mask.pixel(0, 0)), 0);  // transparent: the checkerboard shows
    EXPECT_EQ(Mask.pixel(1, 0), qRgb(0, 0, 0));
    // Small images are enlarged by a whole factor, never blurred to an odd size.
    const QRect Drawn = Find<TIconImageView>("cxImage5")->ImageRect();
    EXPECT_GT(Drawn.width(), 16);
    EXPECT_EQ(Drawn.width() % 16, 0);
    EXPECT_FALSE(Shown("cxImage3").isNull());  // the file as the desktop draws it
}

TEST_F(IconAnalyzerTest, SteppingKeepsToTheImagesOfTheFile) {
    Page->AnalyzeIcon(Write(QStringLiteral("three.ico"), ThreeImageIcon()));
    // Each row starts where the previous row left off. The rows show that button 4 goes to the
    // first image, 5 to the previous, 6 to the next and 7 to the last, and that stepping stops at
    // both ends.
    const struct {
        const char* Button;
        const char* Position;
        const char* Label;
    } Steps[] = {{"JvBitmapButton5", "1 / 3", "(16 x 16 x 4 bit)"},  // previous on the first: nothing
                 {"JvBitmapButton6", "2 / 3", "(32 x 32 x 8 bit)"},  {"JvBitmapButton6", "3 / 3", "(48 x 48 x 24 bit)"},
                 {"JvBitmapButton6", "3 / 3", "(48 x 48 x 24 bit)"},  // next on the last: nothing
                 {"JvBitmapButton4", "1 / 3", "(16 x 16 x 4 bit)"},  {"JvBitmapButton7", "3 / 3", "(48 x 48 x 24 bit)"},
                 {"JvBitmapButton5", "2 / 3", "(32 x 32 x 8 bit)"}};
    for (const auto& Step : Steps) {
        Click(Step.Button);
        EXPECT_EQ(Position(), QString::fromLatin1(Step.Position)) << Step.Button;
        EXPECT_EQ(SizeLabel(), QString::fromLatin1(Step.Label)) << Step.Button;
    }
    // The last step left image 2 of 3, which is the 32×32 one.
    EXPECT_EQ(Shown("cxImage5").size(), QSize(32, 32));

    auto* Field = Find<QLineEdit>("cxTextEdit1");
    // The view is cleared first, so the later size check passes only if Enter draws the current
    // image again.
    Find<TIconImageView>("cxImage5")->Clear();
    QKeyEvent Enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Field, &Enter);
    EXPECT_EQ(Shown("cxImage5").size(), QSize(32, 32));  // Enter shows the current image again
    EXPECT_TRUE(Field->isReadOnly());
}

TEST_F(IconAnalyzerTest, OnlyIcoFilesAreAnalysedWhateverTheLetterCase) {
    const TBytes Bytes = ThreeImageIcon();
    // The same valid bytes are refused under a .png name and accepted as ICON.ICO. The check goes
    // by extension and ignores letter case, not content.
    Page->AnalyzeIcon(Write(QStringLiteral("image.png"), Bytes));
    EXPECT_EQ(Page->Analysis(), nullptr);
    EXPECT_TRUE(Report().isEmpty());
    Page->AnalyzeIcon(Write(QStringLiteral("ICON.ICO"), Bytes));
    ASSERT_NE(Page->Analysis(), nullptr);
    EXPECT_EQ(Position(), QStringLiteral("1 / 3"));
}

TEST_F(IconAnalyzerTest, BrokenFilesWarnAndLeaveNothingOfThePreviousFile) {
    const TBytes Good = ThreeImageIcon();
    TBytes ShortDirectory = Good;
    // 6 + 16 + 8 = 30 bytes: the header, all of entry 0 and half of entry 1, while the header
    // still counts three images.
    ShortDirectory.resize(6 + 16 + 8);  // the second entry is cut
    TBytes PastEnd = Good;
    // Bytes 12 to 15 of an entry hold the image's offset in the file. 1000000 is far beyond the
    // few kilobytes written.
    PutU32(PastEnd, EntryAt(1) + 12, 1000000);  // image 1 lies beyond the end
    TBytes Huge = Good;
    // Entry 0's offset field says where image 0's bitmap header starts. That header begins with
    // its 4-byte size, so the width sits 4 bytes further on. 0x7fffffff is the largest positive
    // 32-bit signed value.
    PutU32(Huge, GetU32(Good, EntryAt(0) + 12) + 4, 0x7fffffff);  // biWidth of image 0
    const struct {
        const char* Name;
        TBytes Bytes;
        int Readable;  // images whose entry and bitmap header were read
        bool Warns;
    } Cases[] = {{"short.ico", ShortDirectory, 0, true},
                 {"pastend.ico", PastEnd, 1, true},
                 {"huge.ico", Huge, 3, true},
                 {"empty.ico", TBytes{0, 0, 1, 0, 0, 0}, 0, false},
                 {"tiny.ico", TBytes{0, 0, 1}, 0, true}};
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckRow = [&](const auto& Case) {
        // Each row first loads the good file and steps to its last image. Any position, picture or
        // report left over from it would then show if the broken file did not replace everything.
        Page->AnalyzeIcon(Write(QStringLiteral("good.ico"), Good));
        Click("JvBitmapButton7");
        Warnings.clear();
        Page->AnalyzeIcon(Write(QString::fromLatin1(Case.Name), Case.Bytes));
        EXPECT_EQ(!Warnings.isEmpty(), Case.Warns);
        ASSERT_NE(Page->Analysis(), nullptr);
        EXPECT_EQ(Page->Analysis()->ImageCount(), Case.Readable);
        // Report sections are numbered from 0. With three readable images "** ICON #3" must be
        // absent, and with none even "** ICON #0" must be.
        EXPECT_FALSE(Report().contains(QStringLiteral("** ICON #%1").arg(Case.Readable)));
        // Last and then next on the new file. With no readable image every field must stay empty.
        // Otherwise both stop on the last readable image, for example "1 / 1" for pastend.
        Click("JvBitmapButton7");
        Click("JvBitmapButton6");
        if (Case.Readable == 0) {
            EXPECT_TRUE(Position().isEmpty());
            EXPECT_TRUE(SizeLabel().isEmpty());
            EXPECT_TRUE(Shown("cxImage5").isNull());
            EXPECT_TRUE(Shown("cxImage4").isNull());
            EXPECT_TRUE(Shown("cxImage3").isNull());
        } else {
            EXPECT_EQ(Position(), QStringLiteral("%1 / %1").arg(Case.Readable));
        }
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CheckRow(Case);
    }
    // The huge bitmap of image 0 fails to show, with its reason, and shows nothing.
    Warnings.clear();
    // Loaded alone, huge.ico tries to show image 0 and fails with exactly one warning. Stepping on
    // reaches image 1, whose header is intact and which is 32×32.
    Page->AnalyzeIcon(Write(QStringLiteral("huge.ico"), Huge));
    EXPECT_EQ(Warnings.size(), 1);
    EXPECT_TRUE(Shown("cxImage5").isNull());
    Click("JvBitmapButton6");
    EXPECT_EQ(Shown("cxImage5").size(), QSize(32, 32));
}

TEST_F(IconAnalyzerTest, ListsTheProblemsAndTheImageWindowsPicks) {
    // Small images first and colour under the transparent corners: readers' troubles.
    Page->AnalyzeIcon(Write(QStringLiteral("three.ico"), ThreeImageIcon()));
    auto* Problems = Find<QListWidget>("ProblemsList");
    QStringList Texts;
    // Collects every problem text, so the check below can print the whole list on failure.
    for (int i = 0; i < Problems->count(); ++i) Texts << Problems->item(i)->text();
    EXPECT_TRUE(Texts.contains(QStringLiteral("Icon #0: 1 fully transparent pixels carry colour, which shows against "
                                              "the background or at the edges when it is scaled")))
        << Texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Texts.last().startsWith(QStringLiteral("Icon #2: "))) << Texts.last().toStdString();
    // Choosing a problem shows its image.
    emit Problems->itemActivated(Problems->item(Problems->count() - 1));
    EXPECT_EQ(Position(), QStringLiteral("3 / 3"));

    auto* Table = Find<QTreeWidget>("PickTable");
    // Ten rows of pixel sizes. Column 2 covers a 32-bit display; row 1 is 20 px, which only the
    // 16×16 image can serve by enlarging.
    ASSERT_EQ(Table->topLevelItemCount(), 10);
    ASSERT_EQ(Table->columnCount(), 3);
    EXPECT_EQ(Table->headerItem()->text(2), QStringLiteral("32-bit display"));
    const auto Cell = [&](int Row, int Column) { return Table->topLevelItem(Row)->text(Column); };
    EXPECT_EQ(Cell(1, 0), QStringLiteral("20 px"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("#0: 16×16, 4 bit (enlarged)"));
    // 24 is as near to 16 as to 32: the depth nearer the display's decides.
    EXPECT_EQ(Cell(2, 1), QStringLiteral("#1: 32×32, 8 bit"));
    EXPECT_EQ(Cell(9, 2), QStringLiteral("#2: 48×48, 24 bit (enlarged)"));

    // A broken file: the load error heads the list; a file with no images has no table.
    Page->AnalyzeIcon(Write(QStringLiteral("good.ico"), GoodIcon()));
    ASSERT_EQ(Problems->count(), 1);
    EXPECT_EQ(Problems->item(0)->text(), QStringLiteral("No problems found."));
    TBytes PastEnd = ThreeImageIcon();
    PutU32(PastEnd, EntryAt(1) + 12, 1000000);
    Page->AnalyzeIcon(Write(QStringLiteral("pastend.ico"), PastEnd));
    ASSERT_GE(Problems->count(), 1);
    EXPECT_TRUE(Problems->item(0)->text().contains(QStringLiteral("lies beyond the end of the file")));
    // A header that counts zero images: no pick table rows, and the only problem text says there
    // are no images.
    Page->AnalyzeIcon(Write(QStringLiteral("empty.ico"), TBytes{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(Table->topLevelItemCount(), 0);
    ASSERT_EQ(Problems->count(), 1);
    EXPECT_EQ(Problems->item(0)->text(), QStringLiteral("the file holds no images."));
}

TEST_F(IconAnalyzerTest, PngEntriesAreShownWithTheirOwnSize) {
    // Pixels are stored blue, green, red, alpha. Hence 200,100,50 reads back as qRgb(50,100,200).
    // The left ten columns have alpha 0 and the right ten are opaque.
    TBitmap Image(20, 20, pf32bit);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            std::uint8_t* P = Image.ScanLine(y) + 4 * x;
            P[0] = 200, P[1] = 100, P[2] = 50, P[3] = x < 10 ? 0 : 255;
        }
    const TBytes Png = EncodePng(Image);
    TBytes Bytes = ThreeImageIcon();
    // Entry 2 is pointed at the PNG appended after the current end. Its width and height bytes
    // become 20, its size field becomes the PNG length and its offset becomes the old file length,
    // which is where insert places the PNG.
    Bytes[EntryAt(2)] = 20;
    Bytes[EntryAt(2) + 1] = 20;
    PutU32(Bytes, EntryAt(2) + 8, std::uint32_t(Png.size()));
    PutU32(Bytes, EntryAt(2) + 12, std::uint32_t(Bytes.size()));
    Bytes.insert(Bytes.end(), Png.begin(), Png.end());
    Page->AnalyzeIcon(Write(QStringLiteral("png.ico"), Bytes));
    // Goes to the last image, the one entry 2 now points at.
    Click("JvBitmapButton7");
    EXPECT_TRUE(Warnings.isEmpty());
    EXPECT_EQ(SizeLabel(), QStringLiteral("(20 x 20 x 32 bit, PNG)"));
    const QImage Colour = Shown("cxImage5");
    ASSERT_EQ(Colour.size(), QSize(20, 20));
    EXPECT_EQ(qAlpha(Colour.pixel(2, 2)), 0);
    EXPECT_EQ(Colour.pixel(15, 2), qRgb(50, 100, 200));
    // The mask view shows the PNG's transparent left half as transparent too.
    EXPECT_EQ(qAlpha(Shown("cxImage4").pixel(2, 2)), 0);
}

TEST_F(IconAnalyzerTest, DroppingAnIconFileOnThePageAnalysesIt) {
    const QString File = Write(QStringLiteral("dropped.ico"), ThreeImageIcon());
    QMimeData Data;
    // The first URL names a text file that was never written. The page must pass over it and
    // analyse the .ico that follows.
    Data.setUrls({QUrl::fromLocalFile(Dir.filePath(QStringLiteral("notes.txt"))), QUrl::fromLocalFile(File)});
    QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Page.get(), &Enter);
    EXPECT_TRUE(Enter.isAccepted());
    QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Page.get(), &Drop);
    // Lets any work the drop queued run before the analysis is checked.
    QCoreApplication::processEvents();
    ASSERT_NE(Page->Analysis(), nullptr);
    EXPECT_EQ(QString::fromStdString(Page->Analysis()->FileName()), File);
    EXPECT_EQ(Position(), QStringLiteral("1 / 3"));
}

}  // namespace
