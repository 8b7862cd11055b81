/*
 * Tests for TDirectIcon, which loads icon files, reports their structure line by line, and
 * extracts images and masks from them. Each case writes a file in memory with WriteIcons,
 * sometimes patches or truncates little-endian fields at known offsets, then loads the bytes and
 * checks BuildIconReport, ExtractImage or the ETessoraError text. Some damage is caught by
 * LoadFromBytes and some only by ExtractImage, so the failure helpers split the two. The report's
 * "Calc" block compares each entry's stored size with a size computed from its headers, and
 * several cases check those figures with worked numbers.
 */
#include "engine/kbsDirectIcon.h"

#include "engine/ImageWriters.h"
#include "engine/TessoraError.h"
#include "engine/kbsIcon.h"
#include "support/OwnFormatMakers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

using TBytes = std::vector<std::uint8_t>;

// An image whose bytes follow a pattern that differs per row and column, so that a row
// read from the wrong place or a lost padding byte shows up.
TBitmap PatternImage(int Width, int Height, TPixelFormat Format) {
    TBitmap Image(Width, Height, Format);
    // The seed mixes width and height so images of different sizes get different bytes. For
    // example, 16 x 16 gives seed 512, so row 0 starts 0, 37, 74 after the uint8 cut.
    const unsigned Seed = unsigned(Width * 31 + Height);
    for (int y = 0; y < Height; ++y) {
        std::uint8_t* Row = Image.ScanLine(y);
        // Fills the whole RowStride, padding included, so a round trip must also keep bytes past
        // the last pixel. Each byte steps by 37 along a row and by 101 from row to row.
        for (std::size_t i = 0; i < Image.RowStride(); ++i) Row[i] = std::uint8_t(Seed + i * 37 + unsigned(y) * 101);
    }
    return Image;
}

// White marks pixels where (x + y) is a multiple of Step, so Step 2 gives a checkerboard and
// larger steps give sparser diagonals.
TBitmap PatternMask(int Width, int Height, int Step) {
    TBitmap Mask(Width, Height, pf1bit);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) Mask.SetPixel(x, y, (x + y) % Step == 0 ? clWhite : clBlack);
    return Mask;
}

TBytes WriteFile(const std::vector<const TBitmap*>& Images, const std::vector<const TBitmap*>& Masks,
                 const std::vector<int>& MaskIndex) {
    TMemoryStream Stream;
    // The directory count passed is always the number of images. A failed write is recorded as a
    // test failure, but the stream's bytes are still returned.
    EXPECT_TRUE(WriteIcons(Images, Masks, MaskIndex, std::uint16_t(Images.size()), Stream));
    return Stream.Bytes();
}

// Little-endian writers and reader for patching file fields. The at() calls throw
// std::out_of_range rather than write past a truncated buffer.
void PutU16(TBytes& B, std::size_t At, std::uint16_t V) {
    B.at(At) = std::uint8_t(V);
    B.at(At + 1) = std::uint8_t(V >> 8);
}
void PutU32(TBytes& B, std::size_t At, std::uint32_t V) {
    for (int i = 0; i < 4; ++i) B.at(At + std::size_t(i)) = std::uint8_t(V >> (8 * i));
}
std::uint32_t GetU32(const TBytes& B, std::size_t At) {
    return std::uint32_t(B.at(At)) | std::uint32_t(B.at(At + 1)) << 8 | std::uint32_t(B.at(At + 2)) << 16 |
           std::uint32_t(B.at(At + 3)) << 24;
}

// Offsets inside a file written by WriteIcons.
std::size_t EntryAt(int n) { return 6 + 16 * std::size_t(n); }
// Directory entries follow the 6-byte file header at 16 bytes each, and the image offset is the
// u32 at +12. Entry 0's offset therefore sits at byte 18, and with one entry the image starts at
// 22.
std::size_t ImageOffset(const TBytes& B, int n) { return GetU32(B, EntryAt(n) + 12); }

// Checks size, format and palette first, so that a mismatch there stops before thousands of
// per-pixel failures. ASSERT only returns from this helper, not from the calling test.
void ExpectSamePixels(const TBitmap& Expected, const TBitmap& Actual, const std::string& What) {
    SCOPED_TRACE(What);
    ASSERT_EQ(Expected.Width(), Actual.Width());
    ASSERT_EQ(Expected.Height(), Actual.Height());
    ASSERT_EQ(Expected.PixelFormat(), Actual.PixelFormat());
    EXPECT_EQ(Expected.Palette(), Actual.Palette());
    for (int y = 0; y < Expected.Height(); ++y) {
        for (int x = 0; x < Expected.Width(); ++x)
            ASSERT_EQ(Expected.GetPixel(x, y), Actual.GetPixel(x, y)) << "pixel " << x << "," << y;
        // For 32-bit images the raw 4 * Width bytes of each row are also compared, because
        // GetPixel does not carry alpha.
        if (Expected.PixelFormat() == pf32bit) {  // alpha is not part of GetPixel
            ASSERT_TRUE(
                std::equal(Expected.ScanLine(y), Expected.ScanLine(y) + 4 * Expected.Width(), Actual.ScanLine(y)))
                << "row " << y;
        }
    }
}

// Value written after the first line of the block that starts with Label, from the line
// index From on.
std::string ValueAfter(const std::vector<std::string>& Lines, const std::string& Label, std::size_t From = 0) {
    // rfind(Label, 0) == 0 is a starts-with test. Only the first matching line at or after From is
    // used, which is why callers pass a block start to reach the right image.
    for (std::size_t i = From; i < Lines.size(); ++i)
        if (Lines[i].rfind(Label, 0) == 0) return Lines[i].substr(Label.size());
    // A missing label records a failure and returns an empty string, so the caller's comparison
    // fails too, with the label named.
    ADD_FAILURE() << "no line starts with \"" << Label << "\"";
    return {};
}

// Needs an exact whole-line match. If the header is missing, Lines.size() is returned, so a
// ValueAfter search from there finds nothing and fails visibly.
std::size_t BlockStart(const std::vector<std::string>& Lines, const std::string& Header) {
    const auto It = std::find(Lines.begin(), Lines.end(), Header);
    EXPECT_NE(It, Lines.end()) << Header;
    return std::size_t(It - Lines.begin());
}

// Turns a load failure into its message, or "(loaded)" when none is thrown, so HasSubstr prints
// something readable either way. Only ETessoraError is caught; any other exception fails the test.
std::string LoadFailure(const TBytes& Bytes) {
    TDirectIcon Icon;
    try {
        Icon.LoadFromBytes(Bytes);
    } catch (const ETessoraError& E) {
        return E.what();
    }
    return "(loaded)";
}

std::string ExtractFailure(const TBytes& Bytes, int Index = 0) {
    TDirectIcon Icon;
    // The load must succeed here, outside the try, so that a damage case meant for extraction
    // cannot pass by failing earlier.
    Icon.LoadFromBytes(Bytes);
    TBitmap Colour, Mask;
    try {
        // A mask target is passed so that the mask rows are decoded as well as the colour rows.
        Icon.ExtractImage(Index, &Colour, nullptr, &Mask);
    } catch (const ETessoraError& E) {
        return E.what();
    }
    return "(extracted)";
}

}  // namespace

// Worked figures for a 16 x 16 4-bit entry. Bytes in Res 296 = 40 header + 64 palette (16 x 4) +
// 128 colour rows (16 x 8) + 64 mask rows (16 rows padded to 4 bytes). Calculated 264 = 40 + 4 x
// 16 + 256 x 4 / 8 + 256 / 8, counting the mask without row padding. Calculated Pos 286 = offset
// 22 + 264. Current File Pos 62 = 22 + 40.
TEST(DirectIconReport, OneImageReportLineByLine) {
    const TBitmap Image = PatternImage(16, 16, pf4bit);
    const TBitmap Mask = PatternMask(16, 16, 2);
    TDirectIcon Icon;
    Icon.LoadFromBytes(WriteFile({&Image}, {&Mask}, {0}));
    // The report frames each image's title with a line of 26 asterisks.
    const std::string Stars(26, '*');
    const std::vector<std::string> Expected = {"Icons in file : 1",
                                               "",
                                               "[ICON HEADER]",
                                               "idReserved : 0",
                                               "idType : 1",
                                               "idCount : 1",
                                               "",
                                               "",
                                               Stars,
                                               "** ICON #0",
                                               Stars,
                                               " ",
                                               "[Icon #0 DirEntry]",
                                               "Icon number   : 0",
                                               "Width         : 16",
                                               "Height        : 16",
                                               "Color Count   : 16",
                                               "Reserved      : 0",
                                               "Planes        : 1",
                                               "Bit Count     : 4",
                                               "Bytes in Res  : 296",
                                               "Image OffSet  : 22",
                                               " ",
                                               " ",
                                               "[Icon #0 BitMapInfo]",
                                               "Size           : 40",
                                               "Width          : 16",
                                               "Height x 2     : 32",
                                               "Planes         : 1",
                                               "Pixel Bit Count: 4",
                                               "Compression    : 0",
                                               "Size Image     : 192",
                                               "PPM x          : 0",
                                               "PPM y          : 0",
                                               "Colors used    : 16",
                                               "Important Clrs : 0",
                                               " ",
                                               " ",
                                               "[Icon #0 Calc]",
                                               "Bytes in Res  :  296",
                                               "Calculated    :  264",
                                               "No following Icon",
                                               "Calculated Pos :  286",
                                               "Current File Pos : 62",
                                               " "};
    EXPECT_EQ(Expected, BuildIconReport(Icon));
}

TEST(DirectIconReport, CalculationAgainstBytesInResource) {
    const TBitmap Four32 = PatternImage(32, 32, pf4bit);
    const TBitmap Four16 = PatternImage(16, 16, pf4bit);
    TBitmap Eight32 = PatternImage(32, 32, pf8bit);
    Eight32.SetPalette(HalftonePalette256());
    ASSERT_EQ(256, Eight32.PaletteCount());
    const TBitmap Mask32 = PatternMask(32, 32, 3), Mask16 = PatternMask(16, 16, 3);
    const TBytes Bytes = WriteFile({&Four32, &Four16, &Eight32}, {&Mask32, &Mask16}, {0, 1, 0});
    TDirectIcon Icon;
    Icon.LoadFromBytes(Bytes);
    const auto Lines = BuildIconReport(Icon);

    struct TCase {
        int n;
        const char* BytesInRes;
        const char* Calculated;
    };
    // 32 x 32 4-bit: 40 + 64 + 512 + 128 = 744 both ways, because 32-pixel rows need no padding.
    // 16 x 16 differs by the 32 bytes of mask padding. 8-bit: 40 + 1024 palette + 1024 + 128 =
    // 2216 stored, but Calculated is 1192, which adds no palette term because the directory's
    // colour count byte is 0 for 256 colours.
    for (const TCase& C : {TCase{0, "744", "744"}, TCase{1, "296", "264"}, TCase{2, "2216", "1192"}}) {
        SCOPED_TRACE(C.n);
        const std::size_t At = BlockStart(Lines, "[Icon #" + std::to_string(C.n) + " Calc]");
        EXPECT_EQ(C.BytesInRes, ValueAfter(Lines, "Bytes in Res  :  ", At));
        EXPECT_EQ(C.Calculated, ValueAfter(Lines, "Calculated    :  ", At));
        // Read right after loading: the end of the last bitmap header, for every image.
        EXPECT_EQ(std::to_string(ImageOffset(Bytes, 2) + 40), ValueAfter(Lines, "Current File Pos : ", At));
    }
    const std::size_t First = BlockStart(Lines, "[Icon #0 Calc]");
    // For image 0 the calculated end matches the next entry's offset exactly, since the 32-wide
    // entry has no padding gap.
    EXPECT_EQ(ValueAfter(Lines, "Pos Next Icon  :  ", First), ValueAfter(Lines, "Calculated Pos :  ", First));
    EXPECT_EQ(std::to_string(ImageOffset(Bytes, 1)), ValueAfter(Lines, "Pos Next Icon  :  ", First));
    const std::size_t Last = BlockStart(Lines, "[Icon #2 Calc]");
    // Only the last entry lacks a successor. Its line is the fourth in its Calc block, after the
    // two size lines and a blank-free pair.
    EXPECT_EQ("No following Icon", Lines[Last + 3]);
    EXPECT_EQ(1, std::count(Lines.begin(), Lines.end(), "No following Icon"));
}

TEST(DirectIconReport, CalculationWrapsAroundIn32Bits) {
    TIconDirEntry E;
    E.bWidth = 255;
    E.bHeight = 255;
    E.bColorCount = 255;
    TBitmapInfoHeader B;
    B.biSize = 0xFFFFFFFFu;
    B.biBitCount = 0xFFFF;
    // The calculation is biSize + 4 x colour count + w x h x bits / 8 + w x h / 8, with 255 x 255
    // = 65025. With biSize 0xFFFFFFFF the 64-bit sum exceeds 32 bits, and the function must return
    // it cut to uint32.
    const std::uint64_t Exact = 0xFFFFFFFFull + 4 * 255 + 65025ull * 0xFFFF / 8 + 65025 / 8;
    EXPECT_EQ(std::uint32_t(Exact), CalculatedIconBytes(E, B));
}

TEST(DirectIconReport, NoImagesGivesHeaderLinesOnly) {
    TDirectIcon Icon;
    // Six header bytes: reserved 0, type 1, count 0.
    Icon.LoadFromBytes({0, 0, 1, 0, 0, 0});
    EXPECT_EQ(0, Icon.ImageCount());
    const std::vector<std::string> Expected = {"Icons in file : 0", "", "[ICON HEADER]", "idReserved : 0", "idType : 1",
                                               "idCount : 0",       ""};
    EXPECT_EQ(Expected, BuildIconReport(Icon));
    TBitmap Colour;
    // With no images there is no image 0 to fall back on, so extraction throws rather than
    // substituting, and so does the entry report.
    EXPECT_THROW(Icon.ExtractImage(0, &Colour), ETessoraError);
    std::vector<std::string> Lines;
    EXPECT_THROW(Icon.AddDirEntryReport(Lines, 0), ETessoraError);
}

TEST(DirectIconExtract, MultiImageFileReadsBackImageByImage) {
    TBitmap Mono = PatternImage(16, 16, pf1bit);
    Mono.SetPalette({{10, 20, 30, 0}, {200, 210, 220, 0}});
    // Odd sizes check padding: 33 pixels at 4 bits are 132 bits, so 17 bytes padded to 20. The
    // mask's 33 bits are 5 bytes padded to 8.
    const TBitmap Odd4 = PatternImage(33, 33, pf4bit);  // rows of 17 + 3 bytes, mask rows of 5 + 3
    TBitmap Eight = PatternImage(32, 32, pf8bit);
    Eight.SetPalette(HalftonePalette256());
    // 24-bit rows of 20 pixels are 60 bytes, already a multiple of 4; the height of 17 checks odd
    // row counts.
    const TBitmap True24 = PatternImage(20, 17, pf24bit);
    const TBitmap True32 = PatternImage(24, 24, pf32bit);
    const TBitmap MaskA = PatternMask(16, 16, 2), MaskB = PatternMask(33, 33, 5), MaskC = PatternMask(32, 32, 3),
                  MaskD = PatternMask(20, 17, 4), MaskE = PatternMask(24, 24, 7);
    const std::vector<const TBitmap*> Images = {&Mono, &Odd4, &Eight, &True24, &True32};
    const std::vector<const TBitmap*> Masks = {&MaskA, &MaskB, &MaskC, &MaskD, &MaskE};
    TDirectIcon Icon;
    Icon.LoadFromBytes(WriteFile(Images, Masks, {0, 1, 2, 3, 4}));
    ASSERT_EQ(5, Icon.ImageCount());

    for (int n = 0; n < 5; ++n) {
        TBitmap Colour, Mask;
        Icon.ExtractImage(n, &Colour, nullptr, &Mask);
        ExpectSamePixels(*Images[std::size_t(n)], Colour, "image " + std::to_string(n));
        ExpectSamePixels(*Masks[std::size_t(n)], Mask, "mask " + std::to_string(n));
        // Every mask comes back as a one-bit image, whatever the colour format.
        EXPECT_TRUE(Mask.Monochrome());
    }

    TBitmap Colour, Mask;
    TGraphic Graphic;
    // Number 99 is out of range and maps to image 0, and a TGraphic target receives an icon kind
    // with that image and its mask.
    Icon.ExtractImage(99, &Colour, &Graphic, &Mask);  // out of range: image 0
    ExpectSamePixels(Mono, Colour, "out-of-range number");
    EXPECT_EQ(TGraphic::TKind::Icon, Graphic.Kind);
    ExpectSamePixels(Mono, Graphic.Image, "icon object image");
    ExpectSamePixels(MaskA, Graphic.Mask, "icon object mask");
    // Extraction fills IconInfo as an icon with a zero hotspot.
    EXPECT_TRUE(Icon.IconInfo().fIcon);
    EXPECT_EQ(0u, Icon.IconInfo().xHotspot);
}

TEST(DirectIconExtract, SixteenBitPixelsAreFiveFiveFive) {
    const TBitmap Image(2, 2, pf16bit);
    const TBitmap Mask = PatternMask(2, 2, 2);
    TBytes Bytes = WriteFile({&Image}, {&Mask}, {0});
    // Two 16-bit pixels make 4 bytes, so rows need no padding. The first four bytes are the bottom
    // row, y = 1.
    const std::size_t Pixels = ImageOffset(Bytes, 0) + 40;  // bottom row first, 4 bytes a row
    // In 5-5-5 form red is bits 10-14, green 5-9 and blue 0-4, and a full 5-bit channel must map
    // to 255. 0x7FFF sets all three and reads as white.
    PutU16(Bytes, Pixels + 0, 0x7C00);
    PutU16(Bytes, Pixels + 2, 0x03E0);
    PutU16(Bytes, Pixels + 4, 0x001F);
    PutU16(Bytes, Pixels + 6, 0x7FFF);
    TDirectIcon Icon;
    Icon.LoadFromBytes(Bytes);
    TBitmap Colour;
    Icon.ExtractImage(0, &Colour);
    ASSERT_EQ(pf16bit, Colour.PixelFormat());
    EXPECT_EQ(RGBToColor(255, 0, 0), Colour.GetPixel(0, 1));
    EXPECT_EQ(RGBToColor(0, 255, 0), Colour.GetPixel(1, 1));
    EXPECT_EQ(RGBToColor(0, 0, 255), Colour.GetPixel(0, 0));
    EXPECT_EQ(clWhite, Colour.GetPixel(1, 0));
}

TEST(DirectIconExtract, ZeroDirectoryWidthOrHeightGivesEmptyImage) {
    const TBitmap Image = PatternImage(16, 16, pf24bit);
    const TBitmap Mask = PatternMask(16, 16, 2);
    const TBytes Good = WriteFile({&Image}, {&Mask}, {0});
    for (const std::size_t Field : {std::size_t(0), std::size_t(1)}) {
        TBytes Bytes = Good;
        // Field 0 is the directory width byte and field 1 the height byte.
        Bytes[EntryAt(0) + Field] = 0;
        TDirectIcon Icon;
        Icon.LoadFromBytes(Bytes);
        TBitmap Colour, ColourMask;
        // A zero directory dimension yields an empty colour image and an empty mask rather than an
        // exception.
        Icon.ExtractImage(0, &Colour, nullptr, &ColourMask);
        EXPECT_TRUE(Colour.Empty()) << Field;
        EXPECT_TRUE(ColourMask.Empty()) << Field;
    }
}

TEST(DirectIconExtract, DirectoryWiderThanBitmapHeaderStaysInsideTheBitmap) {
    const TBitmap Image = PatternImage(16, 16, pf24bit);
    const TBitmap Mask = PatternMask(16, 16, 3);
    TBytes Bytes = WriteFile({&Image}, {&Mask}, {0});
    // biWidth sits at +4 in the bitmap header. Only the first five columns of each row must match,
    // which holds only if rows are still stepped through at the file's 16-pixel stride.
    PutU32(Bytes, ImageOffset(Bytes, 0) + 4, 5);  // biWidth 5, rows still read 16 pixels wide
    TDirectIcon Icon;
    Icon.LoadFromBytes(Bytes);
    TBitmap Colour, ReadMask;
    Icon.ExtractImage(0, &Colour, nullptr, &ReadMask);
    ASSERT_EQ(5, Colour.Width());
    ASSERT_EQ(5, ReadMask.Width());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 5; ++x) {
            ASSERT_EQ(Image.GetPixel(x, y), Colour.GetPixel(x, y)) << x << "," << y;
            ASSERT_EQ(Mask.GetPixel(x, y), ReadMask.GetPixel(x, y)) << x << "," << y;
        }
}

TEST(DirectIconExtract, MaskCutShortKeepsRowsReadAndLeavesTheRestTransparent) {
    const TBitmap Image = PatternImage(8, 4, pf24bit);
    // An all-black mask makes every pixel opaque, so any row the reader fills in itself shows as
    // white, meaning transparent.
    TBitmap Opaque(8, 4, pf1bit);
    Opaque.SetBrushColor(clBlack);
    Opaque.FillRect({0, 0, 8, 4});
    TBytes Bytes = WriteFile({&Image}, {&Opaque}, {0});
    // Mask rows are 1 data byte + 3 padding, bottom row first: the top row is gone and the
    // next one keeps its data byte but loses its padding.
    Bytes.resize(Bytes.size() - 4 - 3);
    // The 8 x 4 24-bit colour rows (24 bytes each) are all still in the file; only mask bytes were
    // removed.
    TDirectIcon Icon;
    Icon.LoadFromBytes(Bytes);
    TBitmap Colour, Read;
    Icon.ExtractImage(0, &Colour, nullptr, &Read);
    ExpectSamePixels(Image, Colour, "colour");
    // Rows 1 to 3 were read and stay black. Row 0, the top row stored last, was lost and reads as
    // white.
    for (int y = 0; y < 4; ++y) EXPECT_EQ(y >= 1 ? clBlack : clWhite, Read.GetPixel(0, y)) << "row " << y;
}

TEST(DirectIconLoad, FileNameAndStateAfterFailure) {
    const TBitmap Image = PatternImage(16, 16, pf8bit);
    const TBitmap Mask = PatternMask(16, 16, 2);
    const TBytes Bytes = WriteFile({&Image}, {&Mask}, {0});
    // A per-process folder keeps concurrent runs from sharing files.
    const auto Dir = std::filesystem::u8path(::testing::TempDir()) / ("direct-icon-load-" + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
    const std::string Path = (Dir / "sample.ico").string();
    TMemoryStream(Bytes).SaveToFile(Path);

    TDirectIcon Icon;
    Icon.LoadFromFile(Path);
    // FileName keeps the path exactly as given, and a file load reports the same as loading its
    // bytes directly.
    EXPECT_EQ(Path, Icon.FileName());
    TDirectIcon FromBytes;
    FromBytes.LoadFromBytes(Bytes);
    EXPECT_EQ(BuildIconReport(FromBytes), BuildIconReport(Icon));

    // A failed load clears the earlier state: no header and no images remain from the previous
    // file.
    EXPECT_THROW(Icon.LoadFromFile((Dir / "missing.ico").string()), ETessoraError);
    EXPECT_EQ(nullptr, Icon.Header());
    EXPECT_EQ(0, Icon.ImageCount());
    Icon.LoadFromFile(Path);
    try {  // a folder (or a device) is never read as a stream of bytes
        Icon.LoadFromFile(Dir.string());
        FAIL() << "a folder loaded";
    } catch (const ETessoraError& E) {
        // The folder is refused with its own message rather than being read.
        EXPECT_THAT(E.what(), HasSubstr("is not a regular file"));
    }
    EXPECT_EQ(nullptr, Icon.Header());
    EXPECT_EQ(0, Icon.ImageCount());
    // After a failure the report has no lines at all, not even the header lines an empty directory
    // gives.
    EXPECT_TRUE(BuildIconReport(Icon).empty());
    std::filesystem::remove_all(Dir);
}

TEST(DirectIconLoad, OffsetPastEndKeepsOnlyImagesFullyRead) {
    const TBitmap Image = PatternImage(16, 16, pf4bit);
    const TBitmap Mask = PatternMask(16, 16, 2);
    TBytes Bytes = WriteFile({&Image, &Image, &Image}, {&Mask}, {0, 0, 0});
    // Entry 1's offset points past the end, while entries 0 and 2 stay intact.
    PutU32(Bytes, EntryAt(1) + 12, 91234);
    TDirectIcon Icon;
    try {
        Icon.LoadFromBytes(Bytes);
        FAIL() << "loaded";
    } catch (const ETessoraError& E) {
        EXPECT_EQ("Icon #1: image offset 91234 lies beyond the end of the file (" + std::to_string(Bytes.size()) +
                      " bytes)",
                  std::string(E.what()));
    }
    // Entry 0 was read before entry 1 failed and is kept, while nothing at or after the bad entry
    // is.
    ASSERT_EQ(1, Icon.ImageCount());
    const auto Lines = BuildIconReport(Icon);
    // The header's count of 3 is still reported, even though only one image block is produced.
    EXPECT_EQ("Icons in file : 3", Lines.front());
    EXPECT_EQ(1, std::count(Lines.begin(), Lines.end(), "** ICON #0"));
    EXPECT_EQ(0, std::count(Lines.begin(), Lines.end(), "** ICON #1"));
    EXPECT_EQ("91234", ValueAfter(Lines, "Pos Next Icon  :  "));
    // With three entries the directory ends at 6 + 48 = 54, where image 0 starts, so the position
    // is 94, the end of its bitmap header.
    EXPECT_EQ(std::to_string(EntryAt(3) + 40), ValueAfter(Lines, "Current File Pos : "));
    TBitmap Colour;
    Icon.ExtractImage(0, &Colour);
    ExpectSamePixels(Image, Colour, "image read before the failure");
}

TEST(DirectIconLoad, HostileFilesFailWithMessage) {
    const TBitmap Image = PatternImage(16, 16, pf4bit);
    const TBitmap Mask = PatternMask(16, 16, 2);
    const TBytes Good = WriteFile({&Image}, {&Mask}, {0});
    // Bitmap header fields patched below: width +4, height +8, bit count +14, compression +16,
    // colours used +32.
    const std::size_t Header = ImageOffset(Good, 0);  // 22
    const std::string Size = "(" + std::to_string(Good.size()) + " bytes)";

    struct TCase {
        const char* Name;
        std::function<void(TBytes&)> Damage;
        // True means LoadFromBytes already rejects the file; false means loading succeeds and
        // ExtractImage must fail.
        bool FailsOnLoad;
        std::string Message;
    };
    const std::vector<TCase> Cases = {
        {"truncated header", [](TBytes& B) { B.resize(4); }, true,
         "The file is too short for an icon header (4 bytes)"},
        {"directory past end",
         [](TBytes& B) {
             // Three entries need 6 + 48 = 54 bytes, more than the 40 kept.
             PutU16(B, 4, 3);
             B.resize(40);
         },
         true, "The icon directory of 3 entries ends beyond the end of the file (40 bytes)"},
        {"huge count", [](TBytes& B) { PutU16(B, 4, 0xFFFF); }, true, "The icon directory of 65535 entries"},
        {"offset past end", [](TBytes& B) { PutU32(B, EntryAt(0) + 12, 0xFFFFFFF0u); }, true,
         "Icon #0: image offset 4294967280 lies beyond the end of the file " + Size},
        {"bitmap header cut off", [&](TBytes& B) { PutU32(B, EntryAt(0) + 12, std::uint32_t(B.size() - 10)); }, true,
         "Icon #0: the bitmap header at offset " + std::to_string(Good.size() - 10) + " is cut off"},
        {"huge width", [&](TBytes& B) { PutU32(B, Header + 4, 100000); }, false,
         "Icon #0: a bitmap of 100000 x 32 (width x height of image and mask) is not a valid icon size"},
        {"negative width", [&](TBytes& B) { PutU32(B, Header + 4, 0xFFFFFFF0u); }, false, "a bitmap of -16 x 32"},
        {"zero height", [&](TBytes& B) { PutU32(B, Header + 8, 0); }, false, "a bitmap of 16 x 0"},
        {"bit count 7", [&](TBytes& B) { PutU16(B, Header + 14, 7); }, false,
         "Icon #0: a bit count of 7 is not supported"},
        {"compressed", [&](TBytes& B) { PutU32(B, Header + 16, 2); }, false, "Icon #0: compression 2 is not supported"},
        {"header size too small", [&](TBytes& B) { PutU32(B, Header, 12); }, false,
         "Icon #0: header size 12 is not that of a bitmap header"},
        {"header size past end", [&](TBytes& B) { PutU32(B, Header, 0x7FFFFFFF); }, false,
         "Icon #0: the image data at offset " + std::to_string(Header + 0x7FFFFFFFull) + " lies beyond"},
        {"palette past end", [&](TBytes& B) { PutU32(B, Header + 32, 0x40000000); }, false,
         "Icon #0: the palette of 1073741824 entries runs past the end of the file " + Size},
        {"colour rows cut", [&](TBytes& B) { B.resize(Header + 40 + 64 + 100); }, false,
         "Icon #0: the colour rows run past the end of the file (" + std::to_string(Header + 204) + " bytes)"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TBytes Bytes = Good;
        // Every case starts from a fresh copy of the good file, so damages never add up.
        C.Damage(Bytes);
        if (C.FailsOnLoad) {
            EXPECT_THAT(LoadFailure(Bytes), HasSubstr(C.Message));
        } else {
            EXPECT_THAT(ExtractFailure(Bytes), HasSubstr(C.Message));
        }
    }
}

TEST(DirectIconLoad, BrokenPngEntryIsReportedAsSuchAndFailsCleanly) {
    const TBitmap Image = PatternImage(16, 16, pf32bit);
    const TBitmap Mask = PatternMask(16, 16, 2);
    TBytes Bytes = WriteFile({&Image}, {&Mask}, {0});
    const std::size_t At = ImageOffset(Bytes, 0);
    const std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Only the first eight bytes of the bitmap header become the PNG signature; the rest is left
    // as it was.
    std::copy(std::begin(Signature), std::end(Signature), Bytes.begin() + std::ptrdiff_t(At));
    TDirectIcon Icon;
    Icon.LoadFromBytes(Bytes);
    const auto Lines = BuildIconReport(Icon);
    const std::size_t Block = BlockStart(Lines, "[Icon #0 PNG]");
    // Loading still succeeds; the report labels the entry as a PNG lacking its IHDR chunk and
    // gives no bitmap block for it.
    EXPECT_EQ("PNG stream without an IHDR chunk", ValueAfter(Lines, "Format         : ", Block));
    EXPECT_EQ(Lines.end(), std::find(Lines.begin(), Lines.end(), "[Icon #0 BitMapInfo]"));
    TBitmap Colour;
    try {
        Icon.ExtractImage(0, &Colour);
        FAIL() << "a broken PNG entry decoded";
    } catch (const ETessoraError& E) {
        // Decoding fails, and the message is prefixed with the entry number.
        EXPECT_THAT(E.what(), ::testing::StartsWith("Icon #0: "));
    }
}

// 256 x 256 entries have 0 in the directory's size bytes; the report takes their size from
// the bitmap header or the PNG stream, so its calculated figures match the file.
TEST(DirectIconReport, LargeEntriesReportTheirRealSizeAsBitmapOrPngStream) {
    TBitmap Large32 = PatternImage(256, 256, pf32bit);
    const TBitmap LargeMask = PatternMask(256, 256, 5);
    const TBitmap Small = PatternImage(16, 16, pf4bit), SmallMask = PatternMask(16, 16, 3);
    struct TCase {
        const TBitmap* Large;
        const TBitmap* Mask;
        bool Png;
        const char* ColourType;
        const char* PixelBits;
    };
    // The same 256 x 256 32-bit image is written once as a bitmap entry and once as a PNG stream,
    // each with a small 4-bit second entry.
    for (const TCase& C :
         {TCase{&Large32, &LargeMask, false, "", "32"}, TCase{&Large32, &LargeMask, true, "6 (RGBA)", "32"}}) {
        SCOPED_TRACE(std::string(C.PixelBits) + (C.Png ? " PNG" : " bitmap"));
        TMemoryStream Stream;
        ASSERT_TRUE(
            WriteIcons({C.Large, &Small}, {C.Mask, &SmallMask}, {0, 1}, 2, Stream, {}, TIconWriteOptions{C.Png}));
        TBytes Bytes = Stream.Bytes();
        TDirectIcon Icon;
        Icon.LoadFromBytes(Bytes);
        auto Lines = BuildIconReport(Icon);
        const std::size_t Calc = BlockStart(Lines, "[Icon #0 Calc]");
        // Even though the directory's size bytes are 0 for these entries, the calculated figures
        // must match the stored size and the next entry's position.
        EXPECT_EQ(ValueAfter(Lines, "Bytes in Res  :  ", Calc), ValueAfter(Lines, "Calculated    :  ", Calc));
        EXPECT_EQ(ValueAfter(Lines, "Pos Next Icon  :  ", Calc), ValueAfter(Lines, "Calculated Pos :  ", Calc));
        if (!C.Png) {
            EXPECT_EQ(nullptr, Icon.PngInfo(0));
            EXPECT_EQ("270376", ValueAfter(Lines, "Calculated    :  ", Calc));  // 40 + 256*256*4 + 256*32
            continue;
        }
        ASSERT_NE(nullptr, Icon.PngInfo(0));
        const std::size_t Block = BlockStart(Lines, "[Icon #0 PNG]");
        EXPECT_EQ("PNG stream", ValueAfter(Lines, "Format         : ", Block));
        EXPECT_EQ("256", ValueAfter(Lines, "Width          : ", Block));
        EXPECT_EQ("256", ValueAfter(Lines, "Height         : ", Block));
        EXPECT_EQ(C.ColourType, ValueAfter(Lines, "Color Type     : ", Block));
        EXPECT_EQ(C.PixelBits, ValueAfter(Lines, "Pixel Bit Count: ", Block));
        // The stream length reported for a complete PNG equals the bytes-in-resource field at +8
        // of its directory entry.
        EXPECT_EQ(std::to_string(GetU32(Bytes, EntryAt(0) + 8)), ValueAfter(Lines, "Stream Bytes   : ", Block));
        EXPECT_EQ(Lines.end(), std::find(Lines.begin(), Lines.end(), "[Icon #0 BitMapInfo]"));
        // Only the PNG entry drops its bitmap block; the small bitmap entry keeps one.
        EXPECT_NE(Lines.end(), std::find(Lines.begin(), Lines.end(), "[Icon #1 BitMapInfo]"));

        // A stream cut short (its IEND lost) counts its whole chunks and says what is missing.
        Bytes.resize(ImageOffset(Bytes, 1));  // drops the bitmap after it too
        // The directory count drops to 1 to match the removal of the second image.
        PutU16(Bytes, 4, 1);
        // Removing 6 bytes cuts into the 12-byte IEND chunk (length, type, CRC), so no complete
        // IEND remains in the file.
        Bytes.resize(Bytes.size() - 6);
        Icon.LoadFromBytes(Bytes);
        Lines = BuildIconReport(Icon);
        const std::string Length = ValueAfter(Lines, "Stream Bytes   : ");
        EXPECT_THAT(Length, HasSubstr(" (no IEND chunk within the file)"));
        // The reported length counts only whole chunks, so it falls below the size still stored in
        // the directory.
        EXPECT_LT(std::stoul(Length), GetU32(Bytes, EntryAt(0) + 8));
    }
}

// Tessora writes only RGBA PNG entries; other writers' palette entries are reported as they are.
TEST(DirectIconReport, APalettePngEntryIsReportedWithItsColourType) {
    TBitmap Large8 = PatternImage(256, 256, pf8bit);
    Large8.SetPalette(HalftonePalette256());
    TDirectIcon Icon;
    // The fixture wraps one PNG stream of a palette image as a 256 x 256 entry.
    Icon.LoadFromBytes(fixtures::Ico({EncodePng(Large8)}, 256, 256));
    ASSERT_NE(nullptr, Icon.PngInfo(0));
    const auto Lines = BuildIconReport(Icon);
    const std::size_t Block = BlockStart(Lines, "[Icon #0 PNG]");
    // Colour type 3 is reported with the PNG's 8-bit depth as its bit count.
    EXPECT_EQ("3 (palette)", ValueAfter(Lines, "Color Type     : ", Block));
    EXPECT_EQ("8", ValueAfter(Lines, "Pixel Bit Count: ", Block));
}

TEST(DirectIconExtract, PngEntryDecodesWithMaskFromAlpha) {
    TBitmap Image = PatternImage(16, 16, pf32bit);
    // Alpha 0 on every pixel where (x + y) is a multiple of 3, and 255 elsewhere.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) Image.ScanLine(y)[4 * x + 3] = (x + y) % 3 == 0 ? 0 : 255;
    const TBytes Png = EncodePng(Image);
    const TBitmap Small = PatternImage(4, 4, pf24bit), SmallMask = PatternMask(4, 4, 2);
    // Both entries start as copies of the same small bitmap, so the file is valid before entry 1
    // is repointed.
    TBytes Bytes = WriteFile({&Small, &Small}, {&SmallMask}, {0, 0});
    // Image 1 becomes the PNG, stored at the end of the file.
    Bytes[EntryAt(1)] = 16;
    // The width and height bytes are set to 16 and the size to the PNG's length. The offset is set
    // to the current file length, where the PNG is then appended.
    Bytes[EntryAt(1) + 1] = 16;
    PutU32(Bytes, EntryAt(1) + 8, std::uint32_t(Png.size()));
    PutU32(Bytes, EntryAt(1) + 12, std::uint32_t(Bytes.size()));
    Bytes.insert(Bytes.end(), Png.begin(), Png.end());

    TDirectIcon Icon;
    Icon.LoadFromBytes(Bytes);
    TBitmap Colour, Mask;
    Icon.ExtractImage(1, &Colour, nullptr, &Mask);
    ExpectSamePixels(Image, Colour, "PNG image");
    ASSERT_EQ(16, Mask.Width());
    ASSERT_EQ(16, Mask.Height());
    // Transparent pixels, those with alpha 0, must become white mask pixels and opaque ones black.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ((x + y) % 3 == 0 ? clWhite : clBlack, Mask.GetPixel(x, y)) << x << "," << y;

    // The directory now claims one byte past the end of the file; loading still succeeds and
    // extraction must fail with the size named.
    PutU32(Bytes, EntryAt(1) + 8, std::uint32_t(Png.size() + 1));  // one byte more than the file holds
    EXPECT_THAT(ExtractFailure(Bytes, 1),
                HasSubstr("Icon #1: the PNG data of " + std::to_string(Png.size() + 1) + " bytes at offset"));
}

TEST(DirectIconFileName, OnlyIconAndCursorExtensionsAreAnalysed) {
    // Accepted names end in ".ico" or ".cur" in any letter case.
    for (const char* Name : {"ICON.ICO", "dir/a.ico", "x.Ico", "arrow.CUR"}) EXPECT_TRUE(IsIconFileName(Name)) << Name;
    // The suffix must end the whole name after a dot: a later extension, a bare "ico", a ".ico"
    // folder inside a path, ".cursor" and the empty name are all refused.
    for (const char* Name : {"image.png", "a.ico.png", "ico", "folder.ico/file", "a.cursor", ""})
        EXPECT_FALSE(IsIconFileName(Name)) << Name;
}
