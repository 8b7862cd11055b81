/*
 * Tests of TTessoraConverter and MakeIconImages, the engine that turns image files into Windows
 * icon files. Small source files are written with the fixture makers into a temporary folder per
 * test, runs are made through a converter whose report callback appends each report to FReports,
 * and the icons are read back with TDirectIcon. The tests cover output naming, depth lists and
 * target sizes, fitting a source into an icon box with its one-bit mask, transparency keys, the
 * monochrome and grey images, the order of reported stages, and how files are skipped, refused,
 * kept or stopped. The IconImagesTest cases check the pixels of the images themselves: hidden
 * pixels, shared masks, soft alpha, edge placement and linear-light averaging.
 */
#include "engine/clTessora.h"

#include "engine/PixelVisibility.h"
#include "engine/TessoraError.h"
#include "engine/kbsDirectIcon.h"
#include "engine/kbsQuickPixel.h"
#include "support/LibraryImageMakers.h"
#include "support/OwnFormatMakers.h"
#include "util/FileUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using TPixelFn = std::function<TColor(int X, int Y)>;  // colour value, top byte = alpha where used
using TBytes = std::vector<std::uint8_t>;

// The temporary stream is flushed and closed when this statement ends, so the file is complete
// before the caller reads it.
void WriteBytes(const fs::path& Path, const TBytes& Bytes) {
    std::ofstream(Path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

// The picture Pixel draws, for the fixture makers.
fixtures::TPicture PictureOf(int W, int H, const TPixelFn& Pixel) {
    fixtures::TPicture P;
    P.Width = W, P.Height = H;
    // Pixel is captured by copy, so the picture stays usable after the caller's function object is
    // gone; the top byte of the colour becomes the alpha.
    P.Pixel = [Pixel](int X, int Y) {
        const TColor C = Pixel(X, Y);
        return fixtures::TRgba{ColorRed(C), ColorGreen(C), ColorBlue(C), std::uint8_t(C >> 24)};
    };
    return P;
}

// A 24-bit uncompressed Windows bitmap file.
void WriteBmp24(const fs::path& Path, int W, int H, const TPixelFn& Pixel) {
    // The picture is encoded as a 24-bit DIB and wrapped in a BMP file.
    const fixtures::TPicture P = PictureOf(W, H, Pixel);
    WriteBytes(Path, fixtures::Bmp(P, fixtures::TrueColourDib(P, 24)));
}

// A 32-bit uncompressed Targa file with an alpha channel, rows stored top first.
void WriteTga32(const fs::path& Path, int W, int H, const TPixelFn& Pixel) {
    WriteBytes(Path, fixtures::Targa(PictureOf(W, H, Pixel), 2, 32, true));
}

// Pixels are written through TQuickPixel, so for a 32-bit bitmap the top byte of the colour
// arrives as alpha, which the alpha tests rely on.
TBitmap MakeBitmap(int W, int H, TPixelFormat Format, const TPixelFn& Pixel) {
    TBitmap Bitmap(W, H, Format);
    TQuickPixel Pixels(Bitmap);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) Pixels.SetColor(x, y, Pixel(x, y));
    return Bitmap;
}

TPixelFn Solid(TColor C) {
    return [C](int, int) { return C; };
}

// Transparent (1) / opaque (0) picture of a one-bit mask, one string per row.
std::vector<std::string> MaskRows(TBitmap& Mask) {
    // GetBit true means transparent, written '1'.
    TQuickPixel Bits(Mask);
    std::vector<std::string> Rows;
    for (int y = 0; y < Mask.Height(); ++y) {
        std::string Row;
        for (int x = 0; x < Mask.Width(); ++x) Row += Bits.GetBit(x, y) ? '1' : '0';
        Rows.push_back(Row);
    }
    return Rows;
}

// The hidden pixels of a source as mask rows ('1' hidden).
std::vector<std::string> HiddenRows(const TBitmap& Source, std::optional<TColor> Key) {
    // TPixelVisibility gives each row as alpha values under the key; only alpha 0 counts as
    // hidden.
    const TPixelVisibility Visibility(Source, Key);
    std::vector<std::uint8_t> Alpha(std::size_t(Source.Width()));
    std::vector<std::string> Rows;
    for (int y = 0; y < Source.Height(); ++y) {
        Visibility.Row(y, Alpha.data());
        std::string Row;
        for (const std::uint8_t A : Alpha) Row += A == 0 ? '1' : '0';
        Rows.push_back(Row);
    }
    return Rows;
}

// Mask rows of a W x H box with an opaque rectangle [L, R) x [T, B).
std::vector<std::string> BoxRows(int W, int H, int L, int T, int R, int B) {
    std::vector<std::string> Rows;
    for (int y = 0; y < H; ++y) {
        std::string Row;
        // Pixels inside [L, R) x [T, B) are '0' (opaque), the rest '1'.
        for (int x = 0; x < W; ++x) Row += (x >= L && x < R && y >= T && y < B) ? '0' : '1';
        Rows.push_back(Row);
    }
    return Rows;
}

// Settings of the fixtures: one 32 x 32 32-bit image, unfiltered, keyed on a colour they avoid.
struct TSettings : TConvertSettings {
    // Depths keep the TConvertSettings default; the single size and the fixed key make every run
    // small and predictable.
    TSettings() {
        Sizes = {{32, 32}};
        Transparency = {tmFixedColor, 0x00FF00FF};
        Filter = sfNONE;
    }
};

// The report fields the tests compare; the defaulted == lets EXPECT_EQ compare whole vectors, and
// << prints the stage by name when they differ.
struct TReport {
    std::string File;
    std::int32_t FileIndex, SizeIndex, DepthIndex, FileCount, SizeCount, DepthCount;
    std::uint8_t Stage;
    friend bool operator==(const TReport&, const TReport&) = default;
    friend std::ostream& operator<<(std::ostream& Out, const TReport& R) {
        return Out << ConvertStageName(R.Stage) << "(" << R.File << "," << R.FileIndex << "," << R.SizeIndex << ","
                   << R.DepthIndex << "," << R.FileCount << "," << R.SizeCount << "," << R.DepthCount << ")";
    }
};

}  // namespace

// These PrintTo overloads let gtest print skipped and output entries readably in failure messages.
void PrintTo(const TSkippedFile& F, std::ostream* Out) {
    *Out << "{" << F.FileName << ", kind " << int(F.Kind) << ", \"" << F.Reason << "\", " << F.OutputName << "}";
}
void PrintTo(const TOutputFile& F, std::ostream* Out) { *Out << "{" << F.SourceFile << " -> " << F.Name << "}"; }

namespace {

// Each test gets its own folder under the temporary directory, named after the test, removed
// before and after, so no test sees another's files or an earlier run's leftovers.
class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
        FDir = fs::temp_directory_path() / ("tessora_converter_" + std::string(Info->name()));
        fs::remove_all(FDir);
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }

    std::string Path(const std::string& Name) const { return (FDir / Name).string(); }

    // The report callback captures this, so the converter must not outlive the fixture; it copies
    // the reported fields because only those are compared.
    TTessoraConverter MakeConverter(const std::vector<std::string>& Files, const TSettings& S) {
        return TTessoraConverter(
            Files,
            [this](const TConvertReport& R) {
                FReports.push_back({R.FileName, R.FileIndex, R.SizeIndex, R.DepthIndex, R.FileCount, R.SizeCount,
                                    R.DepthCount, R.Stage});
            },
            S);
    }

    // The converter is destroyed when Run returns; tests that need its lists afterwards build
    // their own.
    void Run(const std::vector<std::string>& Files, const TSettings& S) {
        TTessoraConverter Converter = MakeConverter(Files, S);
        Converter.Run();
    }

    std::vector<std::uint8_t> Stages() const {
        std::vector<std::uint8_t> Result;
        for (const TReport& R : FReports) Result.push_back(R.Stage);
        return Result;
    }

    fs::path FDir;
    std::vector<TReport> FReports;
};

// The base is the output folder, or the source's own folder when none is given, joined to the file
// name without its last extension: "a.b.jpg" gives "a.b", "logo.tar.gz" gives "logo.tar", a dot in
// a folder name is left alone, and a trailing separator is not doubled.
TEST_F(ConverterTest, OutputNames) {
    struct TCase {
        std::string Folder, Source, Base;
    };
    const std::string S(1, PathSeparator());
    const std::vector<TCase> Cases = {
        {"", S + "pics" + S + "logo.png", S + "pics" + S + "logo"},
        {S + "out", S + "pics" + S + "a.b.jpg", S + "out" + S + "a.b"},
        {S + "out" + S, S + "pics" + S + "a.b.jpg", S + "out" + S + "a.b"},
        {"", S + "my.pics" + S + "noext", S + "my.pics" + S + "noext"},
        {S + "out", "logo.tar.gz", S + "out" + S + "logo.tar"},
    };
    for (const TCase& C : Cases) {
        TSettings Settings;
        Settings.OutputFolder = C.Folder;
        const std::vector<std::string> NoFiles;
        EXPECT_EQ(MakeConverter(NoFiles, Settings).GetOutputBase(C.Source), C.Base) << C.Folder << " " << C.Source;
    }
    // The suffix is width x height x a depth text: "32b" and "24b" for true colour, the colour
    // count for indexed depths, "grayscale", and nothing for As Is.
    EXPECT_EQ(TTessoraConverter::GetSizeSuffix(48, 48, dp32bit), "48x48x32b");
    EXPECT_EQ(TTessoraConverter::GetSizeSuffix(32, 16, dp24bit), "32x16x24b");
    EXPECT_EQ(TTessoraConverter::GetSizeSuffix(32, 32, dp8bit), "32x32x256");
    EXPECT_EQ(TTessoraConverter::GetSizeSuffix(16, 16, dpGray), "16x16xgrayscale");
    EXPECT_EQ(TTessoraConverter::GetSizeSuffix(24, 24, dp4bit), "24x24x16");
    EXPECT_EQ(TTessoraConverter::GetSizeSuffix(24, 24, dp1bit), "24x24x2");
    EXPECT_EQ(TTessoraConverter::GetSizeSuffix(24, 24, dpAsItIs), "24x24x");
    EXPECT_EQ(SeparateFileName("/p/logo", 48, 48, dp32bit), "/p/logo_48x48x32b.ico");
    EXPECT_EQ(OneFileName("/p/logo"), "/p/logo.ico");
}

// BaseOfSeparateName strips a suffix only when it has the full underscore_WxHxdepth form with a
// known depth text; "32" without the b, a missing part, a hyphen or no base at all gives nullopt.
// Only the last underscore splits, so "x_1_2x3x16" gives "x_1".
TEST(OutputNaming, BaseOfASuffixedNameReversesTheSuffix) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> Cases = {
        {"a_16x16x32b", "a"},
        {"a_16x16x256", "a"},
        {"/p/b.c_300x100xgrayscale", "/p/b.c"},
        {"a_1x2x2", "a"},
        {"a_24x24x", "a"},  // "As Is" has no depth text
        {"x_1_2x3x16", "x_1"},
        {"a_16x16x32", std::nullopt},
        {"a_16x16", std::nullopt},
        {"a_x16x24b", std::nullopt},
        {"16x16x24b", std::nullopt},
        {"a-16x16x24b", std::nullopt},
        {"plain", std::nullopt},
    };
    for (const auto& [Stem, Base] : Cases) EXPECT_EQ(BaseOfSeparateName(Stem), Base) << Stem;
    // Every name the run writes is recognised.
    for (TDstPixel D : {dp1bit, dp4bit, dpGray, dp8bit, dp24bit, dp32bit})
        EXPECT_EQ(BaseOfSeparateName("/o/n_" + GetSizeSuffix(7, 9, D)), "/o/n") << int(D);
}

// As Is follows the source: 1-bit and 16-bit sources give 24 bits, and 4, 8 and 32 bits stay. A
// duplicate collapses to one entry, and the list always comes out in the order 32, 24, 8, grey, 4,
// 1, whatever order the set was given in.
TEST_F(ConverterTest, DepthListsAndTargetSizes) {
    struct TCase {
        TDstPixels Depths;
        TPixelFormat Source;
        TPixelFormatArray Expected;
    };
    const std::vector<TCase> Cases = {
        {{dpAsItIs}, pf1bit, {dp24bit}},
        {{dpAsItIs}, pf32bit, {dp32bit}},
        {{dpAsItIs}, pf4bit, {dp4bit}},
        {{dpAsItIs}, pf8bit, {dp8bit}},
        {{dpAsItIs}, pf16bit, {dp24bit}},
        {{dpAsItIs, dp24bit}, pf24bit, {dp24bit}},
        {{dp1bit, dp8bit, dp32bit, dpGray, dp4bit, dp24bit},
         pf24bit,
         {dp32bit, dp24bit, dp8bit, dpGray, dp4bit, dp1bit}},
        {{}, pf24bit, {}},
    };
    const std::vector<std::string> NoFiles;
    for (const TCase& C : Cases) {
        TSettings S;
        S.Depths = C.Depths;
        const TBitmap Source(4, 4, C.Source);
        EXPECT_EQ(MakeConverter(NoFiles, S).GetDepthList(Source), C.Expected) << int(C.Depths.Bits());
    }
    // Monochrome and grey images are made from 24-bit pixels, not from their own formats.
    EXPECT_EQ(DstPixelToPixelFormat(dp1bit), pf24bit);
    EXPECT_EQ(DstPixelToPixelFormat(dpGray), pf24bit);
    EXPECT_EQ(DstPixelToPixelFormat(dp4bit), pf4bit);
    EXPECT_EQ(DstPixelToPixelFormat(dp8bit), pf8bit);
    EXPECT_EQ(DstPixelToPixelFormat(dp32bit), pf32bit);

    // A width of -1 takes the source's own size, whatever the height, and every side above 255 is
    // capped at 255, unless exactly 256 x 256 was asked for; a 256 x 256 source taken as is is
    // still capped. {0, -5} comes back as given.
    const TTessoraConverter C = MakeConverter(NoFiles, {});
    const TBitmap Large(1024, 768, pf24bit), Small(64, 40, pf24bit);
    EXPECT_EQ(C.GetTargetSize({-1, -1}, Large), (TSize{255, 255}));
    EXPECT_EQ(C.GetTargetSize({-1, 0}, Small), (TSize{64, 40}));
    EXPECT_EQ(C.GetTargetSize({300, 100}, Small), (TSize{255, 100}));
    // The large icon keeps its 256 sides; every other size above 255 is capped.
    EXPECT_EQ(C.GetTargetSize({256, 256}, Small), (TSize{256, 256}));
    EXPECT_EQ(C.GetTargetSize({256, 100}, Small), (TSize{255, 100}));
    EXPECT_EQ(C.GetTargetSize({-1, -1}, TBitmap(256, 256, pf24bit)), (TSize{255, 255}));
    EXPECT_EQ(C.GetTargetSize({0, -5}, Small), (TSize{0, -5}));
}

TEST_F(ConverterTest, FitGeometry) {
    struct TCase {
        int SrcW, SrcH, Box;
        bool Shrink, Zoom;
        std::vector<std::string> Mask;
    };
    // 100 x 50 at scale 0.32 is 32 x 16, centred in rows 8 to 23; an unscaled 10 x 10 sits at (16
    // - 10) / 2 = 3; a 40 x 10 source that zoom alone cannot fit is kept at full size, cropped to
    // the width and placed at row 11.
    const std::vector<TCase> Cases = {
        {100, 50, 32, true, false, BoxRows(32, 32, 0, 8, 32, 24)},  // shrunk to 32 x 16
        {10, 10, 16, false, true, BoxRows(16, 16, 0, 0, 16, 16)},   // zoomed to fill
        {10, 10, 16, true, false, BoxRows(16, 16, 3, 3, 13, 13)},   // centred, unscaled
        {40, 10, 32, false, true, BoxRows(32, 32, 0, 11, 32, 21)},  // too wide to zoom: cropped
        {15, 15, 32, true, true, BoxRows(32, 32, 0, 0, 32, 32)},    // zoom rounds 15 x 2.13 down to 32
    };
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckFit = [](const TCase& C, TStretchFilter Filter) {
        const TBitmap Source = MakeBitmap(C.SrcW, C.SrcH, pf24bit, Solid(RGBToColor(200, 100, 50)));
        TBitmap Fitted, FittedMask;
        // The arguments are source, key (none here), the two outputs, box width and height, image
        // format, shrink, zoom and filter; both filters must give the same geometry.
        TTessoraConverter::FitImage(Source, std::nullopt, Fitted, FittedMask, C.Box, C.Box, pf24bit, C.Shrink, C.Zoom,
                                    Filter);
        ASSERT_EQ(Fitted.Width(), C.Box);
        EXPECT_EQ(MaskRows(FittedMask), C.Mask);
        // Transparent pixels are black, covered ones keep the source colour.
        const std::vector<std::string> Rows = MaskRows(FittedMask);
        TQuickPixel Pixels(Fitted);
        for (int y = 0; y < C.Box; ++y)
            for (int x = 0; x < C.Box; ++x)
                ASSERT_EQ(Pixels.GetColor(x, y), Rows[y][x] == '1' ? clBlack : RGBToColor(200, 100, 50))
                    << x << "," << y;
    };
    for (const TCase& C : Cases)
        for (TStretchFilter Filter : {sfNONE, sfMitchell}) {
            SCOPED_TRACE(std::to_string(C.SrcW) + "x" + std::to_string(C.SrcH) + " into " + std::to_string(C.Box) +
                         ", filter " + std::to_string(int(Filter)));
            CheckFit(C, Filter);
        }
}

TEST_F(ConverterTest, PartlyTransparentMaskIsScaledWithTheImage) {
    // Left half keyed out; shrunk 4:1 into 16 x 16 it covers rows 4-11, its left half transparent.
    const TBitmap Source = MakeBitmap(64, 32, pf24bit, [](int X, int) { return X < 32 ? clWhite : clBlack; });
    for (TStretchFilter Filter : {sfNONE, sfBox, sfMitchell}) {
        TBitmap Fitted, FittedMask;
        TTessoraConverter::FitImage(Source, clWhite, Fitted, FittedMask, 16, 16, pf32bit, true, true, Filter);
        const std::vector<std::string> Rows = MaskRows(FittedMask);
        for (int y = 0; y < 16; ++y) {
            const bool Covered = y >= 4 && y < 12;
            EXPECT_EQ(Rows[y].substr(0, 7), "1111111") << y << " filter " << int(Filter);
            EXPECT_EQ(Rows[y].substr(9), Covered ? "0000000" : "1111111") << y << " filter " << int(Filter);
        }
    }
}

TEST_F(ConverterTest, UnscaledLargerSourceIsCroppedEvenly) {
    // 40 x 10 into 32 x 32 unscaled sits at (-4, 11): the icon's column 0 is source column 4.
    const TBitmap Source = MakeBitmap(40, 10, pf24bit, [](int X, int Y) { return RGBToColor(X, Y, 7); });
    TBitmap Fitted, FittedMask;
    TTessoraConverter::FitImage(Source, std::nullopt, Fitted, FittedMask, 32, 32, pf24bit, false, true, sfMitchell);
    TQuickPixel Pixels(Fitted);
    EXPECT_EQ(Pixels.GetColor(0, 11), RGBToColor(4, 0, 7));
    // Icon (31, 20) is source (31 + 4, 20 - 11) = (35, 9).
    EXPECT_EQ(Pixels.GetColor(31, 20), RGBToColor(35, 9, 7));
}

TEST_F(ConverterTest, AlphaOfA32BitSourceBecomesAllOrNothing) {
    // Alpha 0 in the top-left 4 x 4 corner, 128 elsewhere.
    const TBitmap Source = MakeBitmap(
        16, 16, pf32bit, [](int X, int Y) { return (X < 4 && Y < 4 ? 0u : 0x80000000u) | RGBToColor(10, 20, 30); });
    TBitmap Fitted, FittedMask;
    std::vector<std::string> Expected = BoxRows(16, 16, 0, 0, 16, 16);
    for (int y = 0; y < 4; ++y) Expected[y].replace(0, 4, "1111");
    EXPECT_EQ(HiddenRows(Source, clBlack), Expected);

    TTessoraConverter::FitImage(Source, clBlack, Fitted, FittedMask, 16, 16, pf32bit, true, true, sfMitchell);
    EXPECT_EQ(MaskRows(FittedMask), Expected);
    // A 32-bit image gets its alpha from the mask, and hidden pixels are 0 in all four bytes
    // (Windows draws an image whose alpha is all 0 by its mask and colours).
    TQuickPixel Pixels(Fitted);
    EXPECT_EQ(Pixels.GetRawColor(0, 0), 0u);
    EXPECT_EQ(Pixels.GetRawColor(3, 3), 0u);
    // The raw value is alpha, red, green, blue: alpha 0xFF, then 0x0A, 0x14, 0x1E for 10, 20, 30,
    // so the 128 of the source became 255.
    EXPECT_EQ(Pixels.GetRawColor(4, 0), 0xFF0A141Eu);
    EXPECT_EQ(Pixels.GetRawColor(15, 15), 0xFF0A141Eu);
}

TEST_F(ConverterTest, TransparentKeyByMode) {
    // The corners are (0, 0) white, (7, 0) grey, (0, 5) white and (7, 5) the odd colour (1, 2, 3),
    // so each corner mode reads a different pixel.
    TBitmap Source = MakeBitmap(8, 6, pf24bit, [](int X, int Y) {
        if (X == 0 && Y == 0) return clWhite;
        if (X == 7 && Y == 5) return RGBToColor(1, 2, 3);
        return X < 4 ? clWhite : RGBToColor(90, 90, 90);
    });
    const std::vector<std::string> NoFiles;
    auto Key = [&](TTransparencyMode Mode, TColor Fixed = clBlack) {
        TSettings S;
        S.Transparency = {Mode, Fixed};
        return MakeConverter(NoFiles, S).GetTransparentKey(Source);
    };
    EXPECT_EQ(Key(tmFixedColor, 0x123456), 0x123456u);
    EXPECT_EQ(Key(tmLeftTop), clWhite);
    EXPECT_EQ(Key(tmRightTop), RGBToColor(90, 90, 90));
    EXPECT_EQ(Key(tmLeftBottom), clWhite);
    EXPECT_EQ(Key(tmRightBottom), RGBToColor(1, 2, 3));
    // Undeclared: the bitmap model's colour with its marker, which matches no pixel.
    EXPECT_EQ(Key(tmAsIs), clWhite | TransparentColorMarker);
    // Declared by the reader: the plain colour, so those pixels really become transparent.
    Source.SetTransparentColor(RGBToColor(90, 90, 90));
    EXPECT_EQ(Key(tmAsIs), RGBToColor(90, 90, 90));

    // With the top-left key every white pixel becomes transparent and black in the icon.
    TBitmap Fitted, FittedMask;
    // Unscaled and unfiltered, the 8 x 6 source maps one to one, so the mask matches the white
    // pixels exactly.
    TTessoraConverter::FitImage(Source, clWhite, Fitted, FittedMask, 8, 6, pf24bit, false, false, sfNONE);
    TQuickPixel Mask(FittedMask), Pixels(Fitted);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool White = x < 4 && !(x == 7 && y == 5);
            EXPECT_EQ(Mask.GetBit(x, y), White) << x << "," << y;
            if (White) {
                EXPECT_EQ(Pixels.GetColor(x, y), clBlack);
            }
        }
}

TEST_F(ConverterTest, CornerKeyOfA16BitSourceMatchesItsOwnPixel) {
    // Packed components are widened the same way for the key and for the mask.
    TBitmap Source(3, 1, pf16bit);
    // The source is three 16-bit words written straight into the row.
    const std::uint16_t Words[] = {0x7BEF, 0x7BEF, 0xFFFF};  // 15, 31, 15 twice, then white
    std::memcpy(Source.ScanLine(0), Words, sizeof(Words));
    TSettings S;
    S.Transparency = {tmLeftTop, clBlack};
    const std::vector<std::string> NoFiles;
    // The key read from pixel 0 must match pixels 0 and 1, which hold the same word, and not the
    // white pixel 2.
    EXPECT_EQ(HiddenRows(Source, MakeConverter(NoFiles, S).GetTransparentKey(Source)), std::vector<std::string>{"110"});
}

TEST_F(ConverterTest, DeclaredTransparentColourOfAGifIsHonouredAsIs) {
    // An 8 x 4 GIF whose index 1 is declared transparent, used by columns 0 to 2 of every row.
    fixtures::TGifSpec Gif;
    Gif.ScreenWidth = Gif.Width = 8;
    Gif.ScreenHeight = Gif.Height = 4;
    Gif.TransparentIndex = 1;
    Gif.Palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    fixtures::Bytes Pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) Pixels.push_back(x < 3 ? 1 : 0);
    WriteBytes(FDir / "t.gif", fixtures::MakeGif(Gif, Pixels));
    TSettings S;
    // Size {-1, -1} keeps the source's 8 x 4, As Is keeps its 8 bits, and tmAsIs uses the GIF's
    // declared colour.
    S.Sizes = {{-1, -1}};
    S.Depths = {dpAsItIs};
    S.Transparency = {tmAsIs, clBlack};
    Run({Path("t.gif")}, S);

    TDirectIcon Icon;
    Icon.LoadFromFile(Path("t.ico"));
    ASSERT_EQ(Icon.ImageCount(), 1);
    EXPECT_EQ(Icon.DirEntry(0).wBitCount, 8);
    TBitmap Colour, Mask;
    Icon.ExtractImage(0, &Colour, nullptr, &Mask);
    EXPECT_EQ(MaskRows(Mask), std::vector<std::string>(4, "11100000"));
}

TEST_F(ConverterTest, MonochromeThresholdAndGreyLevels) {
    // The threshold lies between 150 and 151.
    const TBitmap Fitted = MakeBitmap(4, 1, pf24bit, [](int X, int) {
        const TColor Colors[] = {RGBToColor(150, 150, 150), RGBToColor(151, 151, 151), RGBToColor(255, 0, 0),
                                 RGBToColor(0, 255, 0)};
        return Colors[X];
    });
    TBitmap Mono;
    TTessoraConverter::MakeMonochrome(Fitted, Mono);
    ASSERT_EQ(Mono.PixelFormat(), pf1bit);
    TQuickPixel Bits(Mono);
    // Intensities 150, 151, 61 and 173.
    EXPECT_EQ(std::vector<bool>({Bits.GetBit(0, 0), Bits.GetBit(1, 0), Bits.GetBit(2, 0), Bits.GetBit(3, 0)}),
              std::vector<bool>({false, true, false, true}));

    TBitmap Grey;
    // The grey image is 8-bit and each pixel reads back with equal red, green and blue.
    TTessoraConverter::MakeGrayscale(Fitted, Grey);
    EXPECT_EQ(Grey.PixelFormat(), pf8bit);
    TQuickPixel Levels(Grey);
    for (int x = 0; x < 4; ++x) {
        const TColor C = Levels.GetColor(x, 0);
        EXPECT_TRUE(ColorRed(C) == ColorGreen(C) && ColorGreen(C) == ColorBlue(C)) << x << ": " << std::hex << C;
    }
}

// missing.bmp gets only sSTART with zero counts. good.bmp reports a start and end of image making
// for each of the 2 sizes x 2 depths, then its saves, then the single file and sEND with the
// counts reset to 0.
TEST_F(ConverterTest, StagesOfARunWithBothOutputs) {
    const std::string Missing = Path("missing.bmp"), Good = Path("good.bmp");
    WriteBmp24(Good, 20, 20, Solid(RGBToColor(10, 200, 30)));
    TSettings S;
    S.Sizes = {{32, 32}, {16, 16}};
    S.Depths = {dp32bit, dp8bit};
    S.SeparateFiles = true;
    Run({Missing, Good}, S);

    std::vector<TReport> Expected = {{Missing, 0, 0, 0, 2, 0, 0, sSTART}, {Good, 1, 0, 0, 2, 0, 0, sSTART}};
    for (int s = 0; s < 2; ++s)
        for (int d = 0; d < 2; ++d) {
            Expected.push_back({Good, 1, s, d, 2, 2, 2, sSTART_CREATEMAPS});
            Expected.push_back({Good, 1, s, d, 2, 2, 2, sEND_CREATEMAPS});
        }
    // A 32-bit image has a fit and mask of its own, and so has the depth after it: four masks.
    for (int k = 0; k < 4; ++k) {
        // Save reports carry the save's running number in SizeIndex and the number of masks in
        // DepthIndex.
        Expected.push_back({Good, 1, k, 4, 2, 2, 2, sSTART_SAVE});
        Expected.push_back({Good, 1, k, 4, 2, 2, 2, sEND_SAVE});
    }
    Expected.push_back({Good, 1, 0, 0, 2, 2, 2, sSTART_SAVESINGLE});
    Expected.push_back({Good, 1, 0, 0, 2, 2, 2, sEND_SAVESINGLE});
    Expected.push_back({Good, 1, 0, 0, 2, 0, 0, sEND});
    EXPECT_EQ(FReports, Expected);
    for (const char* Name :
         {"good.ico", "good_32x32x32b.ico", "good_32x32x256.ico", "good_16x16x32b.ico", "good_16x16x256.ico"})
        EXPECT_TRUE(fs::exists(FDir / Name)) << Name;
}

TEST_F(ConverterTest, DepthsBelow32BitsShareOneFitAndMask) {
    // Three depths below 32 bits: each save report carries 1 in DepthIndex, a single mask for all
    // three images.
    WriteBmp24(Path("s.bmp"), 10, 10, Solid(RGBToColor(0, 128, 0)));
    TSettings S;
    S.Depths = {dp24bit, dp8bit, dp4bit};
    S.SeparateFiles = true;
    Run({Path("s.bmp")}, S);
    std::vector<std::int32_t> MaskCounts;
    for (const TReport& R : FReports)
        if (R.Stage == sSTART_SAVE) MaskCounts.push_back(R.DepthIndex);
    EXPECT_EQ(MaskCounts, (std::vector<std::int32_t>{1, 1, 1}));
}

// Images come size by size, depth by depth within each size. Each 32-bit image and the depth after
// it get a mask of their own, while depths below 32 bits share one, and the callback runs twice
// per image.
TEST(IconImages, ImagesInIconOrderWithTheMasksTheyShare) {
    const TBitmap Source = MakeBitmap(10, 10, pf24bit, Solid(clWhite));
    struct TCase {
        TDstPixels Depths;
        TSizeArray Sizes;
        std::vector<TDstPixel> ImageDepths;
        std::vector<int> MaskIndex;
        std::vector<int> Sides;
    };
    const std::vector<TCase> Cases = {
        {{dp32bit, dp8bit}, {{16, 16}, {32, 32}}, {dp32bit, dp8bit, dp32bit, dp8bit}, {0, 1, 2, 3}, {16, 16, 32, 32}},
        {{dp24bit, dp8bit, dp4bit}, {{16, 16}}, {dp24bit, dp8bit, dp4bit}, {0, 0, 0}, {16, 16, 16}},
        {{}, {{16, 16}}, {}, {}, {}},
    };
    for (const TCase& C : Cases) {
        TConvertSettings S;
        S.Depths = C.Depths;
        S.Sizes = C.Sizes;
        std::vector<std::string> Steps;
        const TIconImages Made =
            MakeIconImages(Source, S, [&](std::int32_t Si, std::int32_t Di, std::int32_t Dc, TConvertStage Stage) {
                Steps.push_back(std::to_string(Si) + std::to_string(Di) + std::to_string(Dc) + ConvertStageName(Stage));
            });
        EXPECT_EQ(Made.ImageDepths, C.ImageDepths) << int(C.Depths.Bits());
        EXPECT_EQ(Made.MaskIndex, C.MaskIndex) << int(C.Depths.Bits());
        std::vector<int> Sides;
        for (const TBitmap& Image : Made.Images) Sides.push_back(Image.Width());
        EXPECT_EQ(Sides, C.Sides) << int(C.Depths.Bits());
        EXPECT_EQ(Steps.size(), 2 * C.ImageDepths.size()) << int(C.Depths.Bits());
    }
}

TEST_F(ConverterTest, StopEndsTheRunAfterTheFileBeingConverted) {
    WriteBmp24(Path("a.bmp"), 4, 4, Solid(clWhite));
    WriteBmp24(Path("b.bmp"), 4, 4, Solid(clWhite));
    const std::vector<std::string> Files = {Path("a.bmp"), Path("b.bmp")};
    TTessoraConverter* Running = nullptr;
    std::vector<std::uint8_t> Seen;
    // The callback needs the converter, so Running is set only after construction and before Run.
    TTessoraConverter Converter(
        Files,
        [&](const TConvertReport& R) {
            Seen.push_back(R.Stage);
            if (R.Stage == sSTART_CREATEMAPS) Running->RequestStop();  // a click during the first file
        },
        TSettings());
    Running = &Converter;
    Converter.Run();
    // The stop is honoured between files: a.ico is finished and written, the run still ends with
    // sEND, and b.bmp is never started.
    EXPECT_TRUE(Converter.Stopped());
    EXPECT_EQ(Converter.FilesDone(), 1);
    EXPECT_EQ(Seen.back(), sEND);
    EXPECT_TRUE(fs::exists(FDir / "a.ico"));
    EXPECT_FALSE(fs::exists(FDir / "b.ico"));
}

TEST_F(ConverterTest, UnreadableSourcesAreSkippedQuietly) {
    WriteBytes(FDir / "broken.bmp", {'B', 'M', 1, 2, 3});
    WriteBytes(FDir / "notes.txt", {'h', 'i'});
    WriteBmp24(Path("ok.bmp"), 4, 4, Solid(clWhite));
    fs::create_directory(FDir / "folder.bmp");
    // loop.bmp is a symbolic link to itself.
    fs::create_symlink("loop.bmp", FDir / "loop.bmp");
    const std::vector<std::string> Files = {Path("broken.bmp"), Path("nothere.png"), Path("notes.txt"),
                                            Path("folder.bmp"), Path("loop.bmp"),    Path("ok.bmp")};
    TTessoraConverter Converter = MakeConverter(Files, {});
    Converter.Run();
    // Paths that are not files (missing, a folder, a link loop) get only sSTART.
    const std::vector<std::uint8_t> All = Stages();
    // broken.bmp and notes.txt report sSTART and sEND, the three paths that are no file report
    // only sSTART, and ok.bmp reports six stages: start, its image pair, the single-save pair and
    // end.
    ASSERT_EQ(All.size(), 2u + 1u + 2u + 1u + 1u + 6u);
    EXPECT_EQ(std::vector<std::uint8_t>(All.begin(), All.begin() + 7),
              (std::vector<std::uint8_t>{sSTART, sEND, sSTART, sSTART, sEND, sSTART, sSTART}));
    // Each with its reason: the reader's message, or why the path is no file.
    const std::vector<TSkippedFile> Expected = {
        {Files[0], skUnreadable, "Bitmap: a length of 10 runs past the end of the file.", ""},
        {Files[1], skMissing, "No such file.", ""},
        {Files[2], skUnreadable, "Unsupported file format", ""},
        {Files[3], skUnreadable, "This is a folder, not an image file.", ""},
        {Files[4], skUnreadable, "Too many levels of symbolic links.", ""},
    };
    // ok.bmp is converted and does not appear in the list.
    EXPECT_EQ(Converter.SkippedFiles(), Expected);
    EXPECT_FALSE(fs::exists(FDir / "broken.ico"));
    EXPECT_FALSE(fs::exists(FDir / "notes.ico"));
    EXPECT_TRUE(fs::exists(FDir / "ok.ico"));
}

TEST_F(ConverterTest, SourcesAboveThePixelLimitAreRefusedBeforeTheyAreDecoded) {
    // 54 bytes that declare a 16384 x 16384 RLE8 bitmap (268 megapixels) and hold nothing more.
    std::vector<std::uint8_t> Bomb = {'B', 'M', 54,   0, 0, 0, 0,    0, 0, 0, 54, 0, 0, 0, 40, 0, 0,
                                      0,   0,   0x40, 0, 0, 0, 0x40, 0, 0, 1, 0,  8, 0, 1, 0,  0, 0};
    // The bytes listed are padded with zeros to 54 in all, and no pixel data follows.
    Bomb.resize(54, 0);
    WriteBytes(FDir / "bomb.bmp", Bomb);
    WriteBmp24(Path("photo.bmp"), 1100, 1000, Solid(clWhite));  // 1.1 megapixels
    const std::vector<std::string> Files = {Path("bomb.bmp"), Path("photo.bmp")};
    TSettings S;
    TTessoraConverter Default = MakeConverter(Files, S);
    Default.Run();
    ASSERT_EQ(Default.SkippedFiles().size(), 1u);
    // The default limit is 128 megapixels, so only the bomb is refused and the 1.1-megapixel photo
    // is converted.
    EXPECT_THAT(Default.SkippedFiles()[0].Reason,
                ::testing::EndsWith("The image is 268 megapixels; the limit is 128 (see --max-pixels)"));
    EXPECT_TRUE(fs::exists(FDir / "photo.ico"));

    // At a limit of 1,000,000 pixels the same photo is refused, and the message shows the limit as
    // 1.
    S.MaxSourcePixels = 1'000'000;
    TTessoraConverter Strict = MakeConverter({Path("photo.bmp")}, S);
    Strict.Run();
    ASSERT_EQ(Strict.SkippedFiles().size(), 1u);
    EXPECT_THAT(Strict.SkippedFiles()[0].Reason,
                ::testing::EndsWith("The image is 1.1 megapixels; the limit is 1 (see --max-pixels)"));
}

TEST_F(ConverterTest, OverwriteOffKeepsExistingFilesAndSkipsRepeatedNames) {
    // A 64 x 64 source with "As Is" and 64 gives the same separate name twice.
    WriteBmp24(Path("pic.bmp"), 64, 64, Solid(RGBToColor(1, 2, 3)));
    WriteBytes(FDir / "pic.ico", {'o', 'l', 'd'});
    TSettings S;
    S.Sizes = {{-1, -1}, {64, 64}};
    S.SeparateFiles = true;
    S.Overwrite = false;
    Run({Path("pic.bmp")}, S);
    // pic.ico already exists, so no single-file save happens. The second separate save repeats the
    // first's name, so it starts but has no sEND_SAVE.
    EXPECT_EQ(Stages(), (std::vector<std::uint8_t>{sSTART, sSTART_CREATEMAPS, sEND_CREATEMAPS, sSTART_CREATEMAPS,
                                                   sEND_CREATEMAPS, sSTART_SAVE, sEND_SAVE, sSTART_SAVE, sEND}));
    // The old 3-byte file is untouched.
    EXPECT_EQ(fs::file_size(FDir / "pic.ico"), 3u);
    EXPECT_TRUE(fs::exists(FDir / "pic_64x64x32b.ico"));
    // The existing file is named as kept; the run's own repeated name is not.
    const std::vector<std::string> Files = {Path("pic.bmp")};
    TTessoraConverter Again = MakeConverter(Files, S);
    // The separate file is removed so that the second run writes it again, while pic.ico stays.
    fs::remove(FDir / "pic_64x64x32b.ico");
    Again.Run();
    EXPECT_EQ(Again.KeptFiles(), (std::vector<TOutputFile>{{Path("pic.bmp"), Path("pic.ico")}}));
    EXPECT_EQ(Again.WrittenFiles(), (std::vector<TOutputFile>{{Path("pic.bmp"), Path("pic_64x64x32b.ico")}}));
}

TEST_F(ConverterTest, NoSourceOfTheRunIsWrittenOver) {
    WriteBmp24(Path("logo.bmp"), 20, 20, Solid(RGBToColor(200, 10, 10)));
    TSettings S;
    S.Sizes = {{48, 48}};
    Run({Path("logo.bmp")}, S);
    const auto FirstSize = fs::file_size(FDir / "logo.ico");
    fs::create_directory(FDir / "out");
    // out/logo.ico is a link to the icon just written.
    fs::create_symlink("../logo.ico", FDir / "out/logo.ico");

    struct TCase {
        const char* What;
        std::vector<std::string> Files;
        std::string OutputFolder;
        std::vector<TSkippedFile> Skipped;
    };
    const std::string Icon = Path("logo.ico"), Picture = Path("logo.bmp"), Linked = Path("out/logo.ico");
    const auto Refused = [](const std::string& Source, const std::string& Output) {
        return TSkippedFile{Source, skOutputIsSource,
                            "The icon file \"" + Output + "\" was not written: it is a source of this run.", Output};
    };
    // The order matters: the last case writes through the link into logo.ico, while the earlier
    // ones compare its size with FirstSize.
    const std::vector<TCase> Cases = {
        {"an icon next to itself", {Icon}, "", {Refused(Icon, Icon)}},
        {"a picture whose icon is queued", {Picture, Icon}, "", {Refused(Picture, Icon), Refused(Icon, Icon)}},
        {"through a link to a queued icon", {Icon}, Path("out"), {Refused(Icon, Linked)}},
        {"through a link to no source", {Picture}, Path("out"), {}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        // Every case asks for 16 x 16, so a written icon differs from the 48 x 48 one.
        S.Sizes = {{16, 16}};
        S.Overwrite = true;
        S.OutputFolder = C.OutputFolder;
        TTessoraConverter Converter = MakeConverter(C.Files, S);
        Converter.Run();
        EXPECT_EQ(Converter.SkippedFiles(), C.Skipped);
        if (!C.Skipped.empty()) {
            EXPECT_EQ(fs::file_size(FDir / "logo.ico"), FirstSize);
        }
    }
    // A link to a file that is no source is written through, as any replaced icon.
    TDirectIcon Written;
    // After the last case logo.ico holds the 16 x 16 image written through the link.
    Written.LoadFromFile(Icon);
    ASSERT_EQ(Written.ImageCount(), 1);
    EXPECT_EQ(Written.DirEntry(0).bWidth, 16);
}

TEST_F(ConverterTest, ConvertersSharingAMemoryGateTakeTurnsWithLargeImages) {
    WriteBmp24(Path("a.bmp"), 64, 64, Solid(clWhite));
    // Any image whose charge exceeds 1024 bytes needs the large-image turn.
    TDecodeMemoryGate Gate(1024);  // every image of this file counts as large
    const std::vector<std::string> Files = {Path("a.bmp")};
    TTessoraConverter Converter = MakeConverter(Files, {});
    Converter.SetMemoryGate(&Gate);
    // Another file holds the large-image turn.
    std::optional<TDecodeScope> Other(std::in_place, &Gate);
    // Charge on this thread, while Other is open, puts 2048 bytes on it, above the gate's 1024, so
    // Other takes the large-image turn.
    TDecodeScope::Charge(2048);
    ASSERT_TRUE(Other->HoldsLargeTurn());

    std::thread Worker([&] { Converter.Run(); });
    while (Gate.Waiting() == 0) std::this_thread::yield();
    EXPECT_FALSE(fs::exists(FDir / "a.ico"));
    // Releasing Other hands the turn over, and the worker finishes.
    Other.reset();
    Worker.join();
    EXPECT_TRUE(fs::exists(FDir / "a.ico"));
}

TEST_F(ConverterTest, ASizeThatCannotBeMadeIsLeftOutWithANote) {
    WriteBmp24(Path("a.bmp"), 8, 8, Solid(clWhite));
    TSettings S;
    // Sizes with a side of 0 are left out with a note, leaving one size.
    S.Sizes = {{0, 0}, {16, 16}, {24, 0}};
    const std::vector<std::string> Files = {Path("a.bmp")};
    TTessoraConverter Converter = MakeConverter(Files, S);
    std::vector<std::string> Notes;
    Converter.SetOnNote([&](const std::string& Note) { Notes.push_back(Note); });
    Converter.Run();
    EXPECT_EQ(Notes, (std::vector<std::string>{
                         "The icon size 0x0 was left out: each side must be at least 1 pixel.",
                         "The icon size 24x0 was left out: each side must be at least 1 pixel.",
                     }));
    // FReports[1] is the first image report; it counts the one remaining size, not three.
    EXPECT_EQ(FReports[1], (TReport{Path("a.bmp"), 0, 0, 0, 1, 1, 1, sSTART_CREATEMAPS}));
    TDirectIcon Icon;
    Icon.LoadFromFile(Path("a.ico"));
    ASSERT_EQ(Icon.ImageCount(), 1);
    EXPECT_EQ(Icon.DirEntry(0).bWidth, 16);
}

TEST_F(ConverterTest, EmptyDepthSetWritesAnEmptyIcon) {
    WriteBmp24(Path("a.bmp"), 8, 8, Solid(clWhite));
    TSettings S;
    S.Depths = {};
    S.SeparateFiles = true;
    Run({Path("a.bmp")}, S);
    std::ifstream In(FDir / "a.ico", std::ios::binary);
    const TBytes Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    // An icon header with an image count of 0: reserved 0, type 1, count 0, each as two
    // little-endian bytes.
    EXPECT_EQ(Bytes, (TBytes{0, 0, 1, 0, 0, 0}));
    // With no depths there are no separate saves and no image making, but the single file is still
    // written.
    EXPECT_EQ(Stages(), (std::vector<std::uint8_t>{sSTART, sSTART_SAVESINGLE, sEND_SAVESINGLE, sEND}));
}

TEST_F(ConverterTest, WrittenIconHoldsTheImagesInOrderWithSharedMasks) {
    // Alpha 0 in a 2-pixel frame: every depth of a size gets the same AND mask.
    WriteTga32(Path("src.tga"), 16, 16, [](int X, int Y) {
        const bool Frame = X < 2 || Y < 2 || X >= 14 || Y >= 14;
        return (Frame ? 0u : 0xFF000000u) | RGBToColor(255, 0, 0);
    });
    TSettings S;
    S.Sizes = {{16, 16}, {24, 24}};
    S.Depths = {dp32bit, dp24bit, dp8bit, dp4bit, dp1bit};
    S.OutputFolder = Path("out/icons");  // created on demand
    // Without zoom the 16 x 16 source is not enlarged for the 24 x 24 size; it is centred at
    // offset (24 - 16) / 2 = 4.
    S.ZoomToFit = false;
    Run({Path("src.tga")}, S);

    TDirectIcon Icon;
    Icon.LoadFromFile(Path("out/icons/src.ico"));
    // 2 sizes x 5 depths, size by size in the order 32, 24, 8, 4, 1 bits.
    ASSERT_EQ(Icon.ImageCount(), 10);
    const std::vector<int> Bits = {32, 24, 8, 4, 1};
    for (int k = 0; k < 10; ++k) {
        const int Side = k < 5 ? 16 : 24;
        EXPECT_EQ(Icon.DirEntry(k).bWidth, Side) << k;
        EXPECT_EQ(Icon.DirEntry(k).wBitCount, Bits[std::size_t(k % 5)]) << k;
        TBitmap Colour, Mask;
        Icon.ExtractImage(k, &Colour, nullptr, &Mask);
        const int Offset = (Side - 16) / 2;
        EXPECT_EQ(MaskRows(Mask), BoxRows(Side, Side, Offset + 2, Offset + 2, Offset + 14, Offset + 14)) << k;
        TQuickPixel Pixels(Colour);
        const TColor Inside = Pixels.GetColor(Side / 2, Side / 2) & 0x00FFFFFF;
        EXPECT_EQ(Inside, k % 5 == 4 ? clBlack : RGBToColor(255, 0, 0)) << k;  // pure red is dark: black
        // Transparent pixels: black below 32 bits, alpha 0 at 32 bits.
        if (k % 5 == 0)
            EXPECT_EQ(Pixels.GetRawColor(0, 0) >> 24, 0u) << k;
        else
            EXPECT_EQ(Pixels.GetColor(0, 0), clBlack) << k;
    }
}

TEST_F(ConverterTest, AnErrorEndsTheRunAndLeavesNoPartialFile) {
    WriteBmp24(Path("one.bmp"), 8, 8, Solid(clWhite));
    WriteBmp24(Path("two.bmp"), 8, 8, Solid(clWhite));
    WriteBytes(FDir / "blocker", {'x'});
    TSettings S;
    // A file stands where the output folder should be, so creating the folder fails.
    S.OutputFolder = Path("blocker");  // a file, not a folder
    EXPECT_THROW(Run({Path("one.bmp"), Path("two.bmp")}, S), ETessoraError);
    // The error is thrown at the first write: the stages stop at sSTART_SAVESINGLE and two.bmp is
    // never started.
    EXPECT_EQ(Stages(), (std::vector<std::uint8_t>{sSTART, sSTART_CREATEMAPS, sEND_CREATEMAPS, sSTART_SAVESINGLE}));

    // Only sizes that cannot be made: nothing to do.
    S.Sizes = {{0, 16}};
    S.OutputFolder.clear();
    FReports.clear();
    // With no size that can be made, the run throws before any report, and no icon file appears.
    EXPECT_THROW(Run({Path("one.bmp")}, S), ETessoraError);
    EXPECT_TRUE(FReports.empty());
    EXPECT_FALSE(fs::exists(FDir / "one.ico"));
}

// What Windows, desktops and old readers draw: hidden pixels, honest bit counts, soft edges.

TEST(IconImagesTest, AllTransparent32BitImageIsZeroInEveryByte) {
    // One opaque pixel keyed by its own corner colour: nothing is visible, and an image whose
    // alpha is all 0 is drawn by Windows through its mask and colours.
    const TBitmap Source = MakeBitmap(1, 1, pf24bit, Solid(RGBToColor(30, 160, 90)));
    // The single pixel is both the key and the whole source, so every pixel of the 32 x 32 image
    // is hidden and must be 0 in all four bytes.
    TConvertSettings S;
    S.Sizes = {{32, 32}};
    S.Depths = {dp32bit};
    S.Transparency = {tmLeftTop, clBlack};
    TIconImages Icon = MakeIconImages(Source, S);
    ASSERT_EQ(Icon.Images.size(), 1u);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(TQuickPixel(Icon.Images[0]).GetRawColor(x, y), 0u) << x << "," << y;
}

TEST(IconImagesTest, HiddenColoursDoNotBleedIntoVisibleEdges) {
    // A red disc on hidden pixels whose colour differs: the visible pixels of the icons must
    // not depend on it, whether alpha or a key colour hides them.
    const auto Disc = [](TColor Hidden, bool Alpha) {
        // A 64 x 64 red disc of radius 26; outside it, the Hidden colour, with alpha 0 when Alpha
        // is set.
        return MakeBitmap(64, 64, Alpha ? pf32bit : pf24bit, [=](int X, int Y) {
            const bool Inside = (X - 31.5) * (X - 31.5) + (Y - 31.5) * (Y - 31.5) < 26.0 * 26.0;
            if (Inside) return RGBToColor(220, 20, 20) | (Alpha ? 0xFF000000u : 0u);
            return Hidden;
        });
    };
    const struct {
        const char* Name;
        TColor HiddenA, HiddenB;
        bool Alpha;
        TTransparencyMode Mode;
    } Cases[] = {
        {"alpha 0, blue or red underneath", RGBToColor(0, 0, 255), RGBToColor(220, 20, 20), true, tmAsIs},
        {"key colour magenta or cyan", RGBToColor(255, 0, 255), RGBToColor(0, 255, 255), false, tmLeftTop},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TConvertSettings S;
        S.Sizes = {{16, 16}, {24, 24}};
        S.Depths = {dp32bit, dp24bit};
        S.Transparency = {Case.Mode, clBlack};
        TIconImages A = MakeIconImages(Disc(Case.HiddenA, Case.Alpha), S);
        TIconImages B = MakeIconImages(Disc(Case.HiddenB, Case.Alpha), S);
        EXPECT_EQ(A.Images.size(), B.Images.size());
        // Masks and every pixel, hidden or visible, must match between the two sources.
        for (std::size_t k = 0; k < std::min(A.Images.size(), B.Images.size()); ++k) {
            EXPECT_EQ(MaskRows(A.Masks[std::size_t(A.MaskIndex[k])]), MaskRows(B.Masks[std::size_t(B.MaskIndex[k])]));
            TQuickPixel PA(A.Images[k]), PB(B.Images[k]);
            int Differences = 0;
            for (int y = 0; y < A.Images[k].Height(); ++y)
                for (int x = 0; x < A.Images[k].Width(); ++x) Differences += PA.GetColor(x, y) != PB.GetColor(x, y);
            EXPECT_EQ(Differences, 0) << "image " << k;
        }
    }
}

TEST(IconImagesTest, MonochromeAndGreyImagesAreOneAndEightBitWithTheSamePixels) {
    const TBitmap Source = MakeBitmap(40, 40, pf24bit, [](int X, int Y) { return RGBToColor(X * 6, Y * 6, 90); });
    TConvertSettings S;
    S.Sizes = {{32, 32}};
    S.Depths = {dpGray, dp1bit, dp24bit};
    S.Transparency = {tmNone, clBlack};
    TIconImages Icon = MakeIconImages(Source, S);
    // The list order is 24 bits, grey, then 1 bit, so Images[1] is grey and Images[2] is
    // monochrome.
    ASSERT_EQ(Icon.Images.size(), 3u);  // 24 bits, grey, black and white
    TBitmap& Grey = Icon.Images[1];
    TBitmap& Mono = Icon.Images[2];
    EXPECT_EQ(Grey.PixelFormat(), pf8bit);
    ASSERT_EQ(Grey.Palette().size(), 256u);
    // The grey palette is the ramp from (0, 0, 0) to (255, 255, 255), one step per index.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(PaletteEntryColor(Grey.Palette()[std::size_t(i)]), RGBToColor(i, i, i));
    EXPECT_EQ(Mono.PixelFormat(), pf1bit);
    EXPECT_EQ(Mono.Palette(), (TPalette{{0, 0, 0, 0}, {255, 255, 255, 0}}));

    // The pixels are those of the earlier 24-bit coding: halftone greys, black and white.
    TBitmap Fitted, FittedMask, OldGrey, OldMono;
    // The same fit is made by hand and passed through MakeGrayscale and MakeMonochrome, widened
    // back to 24 bits for comparison.
    TTessoraConverter::FitImage(Source, std::nullopt, Fitted, FittedMask, 32, 32, pf24bit, true, true, sfMitchell);
    TTessoraConverter::MakeGrayscale(Fitted, OldGrey);
    OldGrey.SetPixelFormat(pf24bit);
    TTessoraConverter::MakeMonochrome(Fitted, OldMono);
    OldMono.SetPixelFormat(pf24bit);
    TQuickPixel G(Grey), M(Mono), OG(OldGrey), OM(OldMono);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            ASSERT_EQ(G.GetColor(x, y), OG.GetColor(x, y)) << x << "," << y;
            ASSERT_EQ(M.GetColor(x, y), OM.GetColor(x, y)) << x << "," << y;
        }
}

TEST(IconImagesTest, SoftAlphaIsKeptOnlyWithTheOption) {
    // Alpha falls from 255 on the left to 0 on the right.
    const TBitmap Source =
        MakeBitmap(64, 8, pf32bit, [](int X, int) { return TColor(255 - X * 4) << 24 | RGBToColor(0, 90, 200); });
    TConvertSettings S;
    S.Sizes = {{32, 32}};
    S.Depths = {dp32bit, dp8bit};
    S.Transparency = {tmAsIs, clBlack};
    for (const bool Soft : {false, true}) {
        SCOPED_TRACE(Soft ? "soft" : "hard");
        S.SoftAlpha = Soft;
        TIconImages Icon = MakeIconImages(Source, S);
        // Images[0] is the 32-bit image; its mask is found through MaskIndex.
        TQuickPixel Image(Icon.Images[0]), Mask(Icon.Masks[std::size_t(Icon.MaskIndex[0])]);
        int Partial = 0, Disagreements = 0, HiddenNotZero = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const unsigned Alpha = Image.GetRawColor(x, y) >> 24;
                Partial += Alpha != 0 && Alpha != 255;
                // In both modes a pixel is masked exactly when its alpha is below 128, and every
                // alpha-0 pixel is 0 in all four bytes.
                Disagreements += Mask.GetBit(x, y) != (Alpha < 128);
                HiddenNotZero += Alpha == 0 && Image.GetRawColor(x, y) != 0u;
            }
        EXPECT_EQ(Disagreements, 0);
        EXPECT_EQ(HiddenNotZero, 0);
        // Only the soft mode keeps many alphas strictly between 0 and 255.
        EXPECT_EQ(Partial > 100, Soft) << Partial << " partly transparent pixels";
    }
    // The other depths do not change with the option.
    S.SoftAlpha = false;
    TIconImages Hard = MakeIconImages(Source, S);
    S.SoftAlpha = true;
    TIconImages Soft = MakeIconImages(Source, S);
    // Images[1] is the 8-bit image, which must be the same in both modes.
    TQuickPixel H(Hard.Images[1]), W(Soft.Images[1]);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(H.GetColor(x, y), W.GetColor(x, y));
}

TEST(IconImagesTest, PixelEdgesMapOntoPixelEdges) {
    // A ruler: black up to 1/8 of the width, white after. At 16 px the edge lies exactly between
    // columns 1 and 2, so those two are mirror images of each other and column 0 stays black.
    const TBitmap Ruler = MakeBitmap(128, 32, pf24bit, [](int X, int) { return X < 16 ? clBlack : clWhite; });
    TConvertSettings S;
    S.Sizes = {{16, 16}};
    S.Depths = {dp24bit};
    S.Transparency = {tmNone, clBlack};
    for (TStretchFilter Filter : {sfBox, sfTriangle, sfMitchell, sfLanczos3}) {
        SCOPED_TRACE("filter " + std::to_string(int(Filter)));
        S.Filter = Filter;
        const TIconImages Icon = MakeIconImages(Ruler, S);
        const TBitmap& Image = Icon.Images[0];
        const int Row = 8;  // the 128 x 32 ruler becomes 16 x 4 in rows 6 to 9
        // Left and right should add up to full white, 255, within one level, since the edge sits
        // halfway between them.
        const int Left = ColorRed(Image.GetPixel(1, Row)), Right = ColorRed(Image.GetPixel(2, Row));
        EXPECT_LE(ColorRed(Image.GetPixel(0, Row)), 1);
        EXPECT_LE(std::abs(Left + Right - 255), 1) << Left << " and " << Right;
        EXPECT_GE(ColorRed(Image.GetPixel(4, Row)), 254);
    }
}

TEST(IconImagesTest, LinearLightAveragesLightNotLevels) {
    // A one-pixel checkerboard of black and white is half the light of white: level 188 in
    // sRGB, where averaging the levels gives 128.
    const TBitmap Board = MakeBitmap(64, 64, pf24bit, [](int X, int Y) { return (X + Y) % 2 ? clWhite : clBlack; });
    TConvertSettings S;
    // Each icon pixel averages an 8 x 8 block of the board, half black and half white.
    S.Sizes = {{8, 8}};
    S.Depths = {dp24bit};
    S.Transparency = {tmNone, clBlack};
    for (const bool Linear : {false, true}) {
        SCOPED_TRACE(Linear ? "linear light" : "sRGB levels");
        S.LinearLight = Linear;
        const TIconImages Icon = MakeIconImages(Board, S);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_NEAR(ColorGreen(Icon.Images[0].GetPixel(x, y)), Linear ? 188 : 128, 1);
    }
}

}  // namespace
