/*
 * Unit tests of TBitmap, the engine's raster type, covering its pixel formats, default palettes,
 * size limits, resizing, format conversion, Draw, StretchDraw, FillRect, the transparent colour,
 * cloning and moving. Colours go in and out through SetPixel and GetPixel, while the two helpers
 * reach the raw 32-bit bytes through ScanLine because GetPixel reports no alpha. Several tests
 * read packed index bytes straight from ScanLine, so they also fix the bit and nibble order of the
 * indexed formats.
 */
#include "engine/Bitmap.h"
#include "engine/TessoraError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

// Every value from pfDevice to pfCustom, so the per-format tests also run the two formats that
// have no plain bit depth.
constexpr TPixelFormat AllFormats[] = {pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom};

// A 32-bit pixel is four bytes, so byte 4X+3 of row Y is its alpha, which GetPixel cannot show.
std::uint8_t Alpha32(const TBitmap& B, int X, int Y) { return B.ScanLine(Y)[4 * X + 3]; }

// Bytes go in blue, green, red, alpha order; the DrawSameFormat test confirms it, reading bytes
// 10, 20, 30 back as RGBToColor(30, 20, 10).
void SetBgra(TBitmap& B, int X, int Y, std::uint8_t Bl, std::uint8_t G, std::uint8_t R, std::uint8_t A) {
    std::uint8_t* P = B.ScanLine(Y) + 4 * X;
    P[0] = Bl, P[1] = G, P[2] = R, P[3] = A;
}

}  // namespace

// Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, a stride of 16 bytes; at 1 bit, 5 bits still take one word, 4 bytes.
TEST(Bitmap, NewPixelsAreWhiteInEveryFormatWithPaddedRows) {
    for (TPixelFormat F : AllFormats) {
        SCOPED_TRACE(PixelFormatName(F));
        TBitmap B(5, 3, F);
        EXPECT_EQ(B.PixelFormat(), F);
        EXPECT_EQ(B.RowStride() % 4, 0u);
        EXPECT_EQ(B.RowStride(), ((5u * StorageBitsPerPixel(F) + 31) / 32) * 4);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(B.GetPixel(x, y), clWhite);
        // Reads outside the bitmap, on either side, return black instead of failing.
        EXPECT_EQ(B.GetPixel(5, 0), clBlack) << "outside reads black";
        EXPECT_EQ(B.GetPixel(-1, 0), clBlack);
    }
    TBitmap B32(2, 1, pf32bit);
    // A new 32-bit pixel is white in colour but has alpha 0.
    EXPECT_EQ(Alpha32(B32, 1, 0), 0);
}

TEST(Bitmap, DefaultPalettesOfIndexedFormats) {
    // The one-bit palette puts black at index 0 and white at index 1, which the later one-bit byte
    // checks depend on.
    TBitmap Mono(1, 1, pf1bit);
    EXPECT_TRUE(Mono.Monochrome());
    EXPECT_EQ(Mono.Palette(), MonochromePalette());
    EXPECT_EQ(PaletteEntryColor(Mono.Palette()[0]), clBlack);
    EXPECT_EQ(PaletteEntryColor(Mono.Palette()[1]), clWhite);

    TBitmap Sixteen(1, 1, pf4bit);
    ASSERT_EQ(Sixteen.PaletteCount(), 16);
    // Entries are listed as red, green, blue and a spare byte.
    EXPECT_EQ(Sixteen.Palette()[3], (TPaletteEntry{128, 128, 0, 0}));
    EXPECT_EQ(Sixteen.Palette()[8], (TPaletteEntry{192, 192, 192, 0}));
    EXPECT_EQ(Sixteen.Palette()[13], (TPaletteEntry{255, 0, 255, 0}));

    // The halftone palette must hold 256 different colours, including pure black and white, and it
    // is the default palette of pf8bit.
    const TPalette& H = HalftonePalette256();
    ASSERT_EQ(H.size(), 256u);
    std::set<TColor> Distinct;
    for (const TPaletteEntry& E : H) Distinct.insert(PaletteEntryColor(E));
    EXPECT_EQ(Distinct.size(), 256u);
    EXPECT_TRUE(Distinct.count(clBlack));
    EXPECT_TRUE(Distinct.count(clWhite));
    EXPECT_EQ(TBitmap(1, 1, pf8bit).Palette(), H);

    // Formats of 15 bits and up carry no palette.
    for (TPixelFormat F : {pf15bit, pf16bit, pf24bit, pf32bit}) EXPECT_EQ(TBitmap(1, 1, F).PaletteCount(), 0);
}

// One side may reach 65535 and the area 16384 x 16384; 60000 x 60000 passes the side test but
// fails on area, and 16385 x 16384 fails only on area.
TEST(Bitmap, LimitsAreCheckedWithAClearMessage) {
    EXPECT_NO_THROW(CheckBitmapLimits(65535, 1));
    EXPECT_NO_THROW(CheckBitmapLimits(16384, 16384));
    EXPECT_NO_THROW(CheckBitmapLimits(0, 0));
    try {
        CheckBitmapLimits(60000, 60000);
        FAIL();
    } catch (const ETessoraError& E) {
        EXPECT_STREQ(E.what(), "Image: 60000 x 60000 pixels exceeds the supported size");
    }
    EXPECT_THROW(CheckBitmapLimits(65536, 1), ETessoraError);
    EXPECT_THROW(CheckBitmapLimits(16385, 16384), ETessoraError);
    EXPECT_THROW(CheckBitmapLimits(-1, 5, "Icon"), ETessoraError);
    // The constructor applies the same limits.
    EXPECT_THROW(TBitmap(70000, 1, pf24bit), ETessoraError);
    TBitmap B(2, 2, pf24bit);
    // SetSize checks before it changes anything, so the old 2 x 2 stays.
    EXPECT_THROW(B.SetSize(-3, 2), ETessoraError);
    EXPECT_EQ(B.Width(), 2) << "a refused size leaves the bitmap alone";
}

// Growing keeps the old pixels at the top left and fills the new area with white; shrinking to 1 x
// 1 keeps pixel (0, 0).
TEST(Bitmap, ResizeKeepsTopLeftPixelsAndAddsWhite) {
    for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(PixelFormatName(F));
        TBitmap B(3, 2, F);
        B.SetBrushColor(clBlack);
        B.FillRect({0, 0, 3, 2});
        B.SetSize(6, 4);
        EXPECT_EQ(B.GetPixel(2, 1), clBlack);
        EXPECT_EQ(B.GetPixel(3, 1), clWhite);
        EXPECT_EQ(B.GetPixel(0, 2), clWhite);
        B.SetWidth(1);
        B.SetHeight(1);
        EXPECT_EQ(B.Width(), 1);
        EXPECT_EQ(B.GetPixel(0, 0), clBlack);
    }
    // A reader's own palette stays, and new pixels take its nearest-to-white entry.
    TBitmap P(1, 1, pf8bit);
    // Index 1 (250, 250, 250) is nearer to white than index 0, so the new pixel gets 1.
    P.SetPalette({{0, 0, 0, 0}, {250, 250, 250, 0}});
    P.SetSize(2, 1);
    EXPECT_EQ(P.ScanLine(0)[1], 1);
}

// Each input goes to the nearer of the sixteen colours: (100, 0, 0) is 28 from (128, 0, 0) but 100
// from black, and (140, 140, 140) is 12 per channel from 128 but 52 from 192.
TEST(Bitmap, ConvertToSixteenColoursPicksTheNearestStandardColour) {
    struct Case {
        TColor In;
        TColor Out;
    };
    const Case Cases[] = {
        {RGBToColor(250, 10, 10), RGBToColor(255, 0, 0)},
        {RGBToColor(100, 0, 0), RGBToColor(128, 0, 0)},
        {RGBToColor(170, 170, 170), RGBToColor(192, 192, 192)},
        {RGBToColor(140, 140, 140), RGBToColor(128, 128, 128)},
        {RGBToColor(30, 30, 30), clBlack},
        {RGBToColor(0, 200, 220), RGBToColor(0, 255, 255)},
        {RGBToColor(240, 240, 240), clWhite},
    };
    // One pixel per case, all in row 0, converted together.
    TBitmap B(int(std::size(Cases)), 1, pf24bit);
    for (int i = 0; i < int(std::size(Cases)); ++i) B.SetPixel(i, 0, Cases[i].In);
    B.SetPixelFormat(pf4bit);
    EXPECT_EQ(B.Palette(), StandardPalette16());
    for (int i = 0; i < int(std::size(Cases)); ++i) EXPECT_EQ(B.GetPixel(i, 0), Cases[i].Out) << i;
}

// A fixed seed of 7 makes the 32768 random colours the same on every run.
TEST(Bitmap, ConvertToHalftoneIsTheTrueNearestEntry) {
    // Random colours cover many cache cells; every one must agree with a plain search.
    std::mt19937 Rng(7);
    TBitmap B(512, 64, pf24bit);
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x) B.SetPixel(x, y, Rng() & 0xFFFFFF);
    // SetPixelFormat changes B in place, so the clone keeps the 24-bit colours to compare against.
    const TBitmap Original = B.Clone();
    B.SetPixelFormat(pf8bit);
    EXPECT_EQ(B.Palette(), HalftonePalette256());
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x)
            ASSERT_EQ(B.ScanLine(y)[x], NearestPaletteIndex(HalftonePalette256(), Original.GetPixel(x, y)))
                << x << "," << y;
}

// (200, 30, 30) is equally near indexes 5 and 9 and gets 5, the first; (0, 0, 200) gets 0, the
// first of the blue repeats; (10, 255, 10) gets 200.
TEST(Bitmap, PixelsDrawnOntoAReaderPaletteTakeTheFirstNearestEntry) {
    TPalette P(256, TPaletteEntry{0, 0, 255, 0});  // mostly repeats of blue
    P[5] = {255, 0, 0, 0};
    P[9] = {255, 0, 0, 0};
    P[200] = {0, 250, 0, 0};
    TBitmap Target(3, 1, pf8bit);
    Target.SetPalette(P);
    TBitmap Source(3, 1, pf24bit);
    Source.SetPixel(0, 0, RGBToColor(200, 30, 30));
    Source.SetPixel(1, 0, RGBToColor(0, 0, 200));
    Source.SetPixel(2, 0, RGBToColor(10, 255, 10));
    Target.Draw(0, 0, Source);
    EXPECT_EQ(Target.ScanLine(0)[0], 5);
    EXPECT_EQ(Target.ScanLine(0)[1], 0);
    EXPECT_EQ(Target.ScanLine(0)[2], 200);
    // SetPixel on an indexed bitmap follows the same first-nearest rule as Draw.
    Target.SetPixel(1, 0, RGBToColor(255, 1, 1));
    EXPECT_EQ(Target.ScanLine(0)[1], 5);
}

// Each of the 256 greys must stay grey and land within 4 levels, with black and white exact.
TEST(Bitmap, GreysSurviveTheHalftoneWithinAFewLevels) {
    TBitmap B(256, 1, pf24bit);
    for (int g = 0; g < 256; ++g) B.SetPixel(g, 0, RGBToColor(g, g, g));
    B.SetPixelFormat(pf8bit);
    for (int g = 0; g < 256; ++g) {
        const TColor C = B.GetPixel(g, 0);
        EXPECT_EQ(ColorRed(C), ColorGreen(C)) << "grey stays grey";
        EXPECT_EQ(ColorRed(C), ColorBlue(C));
        EXPECT_LE(std::abs(int(ColorRed(C)) - g), 4) << g;
    }
    EXPECT_EQ(B.GetPixel(0, 0), clBlack);
    EXPECT_EQ(B.GetPixel(255, 0), clWhite);
}

TEST(Bitmap, WideningAndNarrowingTrueColour) {
    // Going from 8 bits up to 24 and 32 bits keeps the colour exactly and drops the palette.
    TBitmap B(2, 1, pf8bit);
    B.SetPixel(0, 0, RGBToColor(51, 102, 153));
    B.SetPixelFormat(pf24bit);
    EXPECT_EQ(B.PaletteCount(), 0);
    EXPECT_EQ(B.GetPixel(0, 0), RGBToColor(51, 102, 153));
    B.SetPixelFormat(pf32bit);
    EXPECT_EQ(B.GetPixel(0, 0), RGBToColor(51, 102, 153));
    EXPECT_EQ(Alpha32(B, 0, 0), 0) << "widening gives alpha 0";
    // Going from 32 down to 24 bits drops the alpha of 200 and keeps bytes 1, 2, 3 as blue, green,
    // red.
    SetBgra(B, 1, 0, 1, 2, 3, 200);
    B.SetPixelFormat(pf24bit);
    EXPECT_EQ(B.GetPixel(1, 0), RGBToColor(3, 2, 1));

    // 15 and 16 bits: the packed components round-trip and full intensity stays white.
    for (TPixelFormat F : {pf15bit, pf16bit}) {
        TBitmap P(2, 1, pf24bit);
        P.SetPixel(0, 0, RGBToColor(255, 255, 255));
        P.SetPixel(1, 0, RGBToColor(247, 0, 8));
        P.SetPixelFormat(F);
        EXPECT_EQ(P.GetPixel(0, 0), clWhite);
        EXPECT_EQ(P.GetPixel(1, 0), RGBToColor(247, 0, 8)) << PixelFormatName(F);
    }
}

// 127 grey falls below the threshold and 128 does not; red counts as dark and green as light by
// luma. The four bits are 0, 1, 0, 1, stored most significant first, so the high nibble is 0x50.
TEST(Bitmap, OneBitThresholdsAtMidGrey) {
    TBitmap B(4, 1, pf24bit);
    B.SetPixel(0, 0, RGBToColor(127, 127, 127));
    B.SetPixel(1, 0, RGBToColor(128, 128, 128));
    B.SetPixel(2, 0, RGBToColor(255, 0, 0));  // dark in luma
    B.SetPixel(3, 0, RGBToColor(0, 255, 0));  // light in luma
    TBitmap Mono(4, 1, pf1bit);
    Mono.Draw(0, 0, B);
    EXPECT_EQ(Mono.ScanLine(0)[0] & 0xF0, 0x50);
    // Converting the whole bitmap to pf1bit must give the same bits as drawing it into a one-bit
    // bitmap.
    B.SetPixelFormat(pf1bit);
    EXPECT_TRUE(B.Monochrome());
    EXPECT_EQ(B.ScanLine(0)[0] & 0xF0, 0x50);
}

// Drawing between two 32-bit bitmaps copies all four bytes, so the alpha of the source survives.
TEST(Bitmap, DrawSameFormatCopiesBytesIncludingAlpha) {
    TBitmap Src(2, 2, pf32bit);
    SetBgra(Src, 0, 0, 10, 20, 30, 128);
    SetBgra(Src, 1, 1, 40, 50, 60, 255);
    TBitmap Dst(3, 3, pf32bit);
    Dst.Draw(1, 1, Src);
    EXPECT_EQ(Alpha32(Dst, 1, 1), 128);
    EXPECT_EQ(Alpha32(Dst, 2, 2), 255);
    EXPECT_EQ(Dst.GetPixel(1, 1), RGBToColor(30, 20, 10));
    EXPECT_EQ(Dst.GetPixel(0, 0), clWhite) << "outside the drawn area untouched";

    // A round trip through 24 bits loses alpha: drawing 24-bit pixels into a 32-bit bitmap writes
    // alpha 0.
    TBitmap Dst24(2, 2, pf24bit);
    Dst24.Draw(0, 0, Src);
    TBitmap Back(2, 2, pf32bit);
    Back.Draw(0, 0, Dst24);
    EXPECT_EQ(Back.GetPixel(1, 1), RGBToColor(60, 50, 40));
    EXPECT_EQ(Alpha32(Back, 1, 1), 0) << "drawing another format into 32 bits gives alpha 0";
}

// Source pixel (x, y) holds red x and green y, so each result shows which source pixel landed
// there.
TEST(Bitmap, DrawClipsOnEverySide) {
    TBitmap Src(4, 4, pf24bit);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) Src.SetPixel(x, y, RGBToColor(std::uint8_t(x), std::uint8_t(y), 7));
    TBitmap Dst(3, 3, pf24bit);
    // At offset (-2, -1), target (0, 0) takes source (2, 1) and (1, 2) takes (3, 3); target column
    // 2 would need source column 4, which does not exist, so it stays white.
    Dst.Draw(-2, -1, Src);
    EXPECT_EQ(Dst.GetPixel(0, 0), RGBToColor(2, 1, 7));
    EXPECT_EQ(Dst.GetPixel(1, 2), RGBToColor(3, 3, 7));
    EXPECT_EQ(Dst.GetPixel(2, 0), clWhite);
    EXPECT_EQ(Dst.GetPixel(2, 2), clWhite);
    Dst.Draw(2, 2, Src);
    EXPECT_EQ(Dst.GetPixel(2, 2), RGBToColor(0, 0, 7));
    TBitmap Far(3, 3, pf24bit);
    // Both draws fall wholly outside; -2147483647 is a width away from overflowing int, so the
    // clipping must still come out empty.
    Far.Draw(100, -100, Src);
    Far.Draw(-2147483647, 0, Src);
    EXPECT_EQ(Far.GetPixel(0, 0), clWhite);
}

// The source holds indexes 9, 10 and 11 of the standard palette. Drawn at x = 1 beside a white
// pixel, which is index 15, the bytes become 0xF9 and 0xAB, high nibble first.
TEST(Bitmap, DrawIndexedKeepsIndexesOrMapsColours) {
    TBitmap Src(3, 1, pf4bit);
    for (int x = 0; x < 3; ++x) Src.SetPixel(x, 0, PaletteEntryColor(StandardPalette16()[std::size_t(x + 9)]));
    TBitmap Dst(5, 1, pf4bit);
    Dst.Draw(1, 0, Src);  // odd offset: nibbles move between bytes
    EXPECT_EQ(Dst.ScanLine(0)[0], 0xF9);
    EXPECT_EQ(Dst.ScanLine(0)[1], 0xAB);

    // Another palette in the same format: colours are kept, not indexes.
    TBitmap Custom(1, 1, pf8bit);
    // Its only entry is red, and it differs from the halftone palette of Half, so Draw maps red to
    // a halftone index and does not copy index 0.
    Custom.SetPalette({{255, 0, 0, 0}});
    Custom.ScanLine(0)[0] = 0;
    TBitmap Half(1, 1, pf8bit);
    Half.Draw(0, 0, Custom);
    EXPECT_EQ(Half.GetPixel(0, 0), RGBToColor(255, 0, 0));
}

// Scaling 2 x 2 up to 4 x 4 repeats each source pixel over a 2 x 2 block, with no blending.
TEST(Bitmap, StretchDrawIsNearestNeighbourAndClipped) {
    TBitmap Src(2, 2, pf24bit);
    Src.SetPixel(0, 0, RGBToColor(1, 0, 0));
    Src.SetPixel(1, 0, RGBToColor(2, 0, 0));
    Src.SetPixel(0, 1, RGBToColor(3, 0, 0));
    Src.SetPixel(1, 1, RGBToColor(4, 0, 0));
    TBitmap Dst(4, 4, pf24bit);
    Dst.StretchDraw({0, 0, 4, 4}, Src);
    const int Expected[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Dst.GetPixel(x, y), RGBToColor(std::uint8_t(Expected[y][x]), 0, 0));

    TBitmap Clip(3, 3, pf24bit);
    // The 4 x 4 target rectangle spans -2 to 1, so target (0, 0) is its local (2, 2), source pixel
    // (1, 1), value 4.
    Clip.StretchDraw({-2, -2, 2, 2}, Src);  // only the lower-right quarter lands
    EXPECT_EQ(Clip.GetPixel(0, 0), RGBToColor(4, 0, 0));
    EXPECT_EQ(Clip.GetPixel(2, 2), clWhite);

    TBitmap Shrunk(1, 1, pf32bit);
    Shrunk.StretchDraw({0, 0, 1, 1}, Src);
    // Shrinking to one pixel must take a source colour, not leave the white background.
    EXPECT_NE(Shrunk.GetPixel(0, 0), clWhite);
    Shrunk.StretchDraw({0, 0, 0, 5}, Src);  // empty target rectangle: nothing
}

// FillRect writes the brush colour with alpha 0 in a 32-bit bitmap, replacing the 255 set just
// before; rectangles are clipped on every side.
TEST(Bitmap, FillRectClipsAndUsesTheBrush) {
    TBitmap B(4, 4, pf32bit);
    SetBgra(B, 0, 0, 0, 0, 0, 255);
    B.SetBrushColor(RGBToColor(9, 8, 7));
    B.FillRect({-5, -5, 2, 2});
    EXPECT_EQ(B.GetPixel(1, 1), RGBToColor(9, 8, 7));
    EXPECT_EQ(Alpha32(B, 0, 0), 0);
    EXPECT_EQ(B.GetPixel(2, 2), clWhite);
    B.FillRect({3, 3, 100, 100});
    EXPECT_EQ(B.GetPixel(3, 3), RGBToColor(9, 8, 7));

    // Filling columns 1 to 8 of row 0 with black leaves only pixel 0 white, so the first byte is
    // 0x80 and bit 7 of the second byte, pixel 8, is 0; row 1 stays all white.
    TBitmap Mono(9, 2, pf1bit);
    Mono.SetBrushColor(clBlack);
    Mono.FillRect({1, 0, 9, 1});
    EXPECT_EQ(Mono.ScanLine(0)[0], 0x80);
    EXPECT_EQ(Mono.ScanLine(0)[1] & 0x80, 0);
    EXPECT_EQ(Mono.ScanLine(1)[0], 0xFF);
}

TEST(Bitmap, TransparentColourFollowsTheModel) {
    TBitmap B(2, 2, pf24bit);
    B.SetPixel(0, 1, RGBToColor(1, 2, 3));
    // With no colour declared, the bitmap's transparent colour is its bottom-left pixel with
    // TransparentColorMarker set.
    EXPECT_EQ(B.TransparentColor(), RGBToColor(1, 2, 3) | TransparentColorMarker) << "bottom-left pixel";
    B.SetTransparentColor(RGBToColor(9, 9, 9));
    EXPECT_TRUE(B.HasDeclaredTransparentColor());
    // A declared colour comes back as 9, 9, 9 in the low three bytes with 0x02 in the top byte.
    EXPECT_EQ(B.TransparentColor(), 0x02090909u);
    B.ClearTransparentColor();
    // The monochrome case reports white even though every pixel is black.
    TBitmap Mono(2, 2, pf1bit);
    Mono.SetBrushColor(clBlack);
    Mono.FillRect({0, 0, 2, 2});
    EXPECT_EQ(Mono.TransparentColor(), clWhite | TransparentColorMarker) << "monochrome: white";
}

TEST(Bitmap, PaletteAndMonochromeFlag) {
    TBitmap B(2, 1, pf1bit);
    // Replacing the palette of a one-bit bitmap keeps its indexes: the white pixel is index 1,
    // which now reads blue, and the flag turns off.
    B.SetPalette({{255, 0, 0, 0}, {0, 0, 255, 0}});
    EXPECT_FALSE(B.Monochrome());
    EXPECT_EQ(B.GetPixel(0, 0), RGBToColor(0, 0, 255)) << "indexes untouched";
    // SetMonochrome(true) restores the black and white palette and remaps each pixel by its
    // brightness, so the blue index 1 becomes black.
    B.SetMonochrome(true);
    EXPECT_EQ(B.Palette(), MonochromePalette());
    EXPECT_EQ(B.GetPixel(0, 0), clBlack) << "blue is dark";

    TBitmap Four(1, 1, pf4bit);
    // A palette longer than four bits can index is cut to 16 entries.
    Four.SetPalette(TPalette(300, TPaletteEntry{1, 2, 3, 0}));
    EXPECT_EQ(Four.PaletteCount(), 16) << "trimmed to what four bits can index";
    Four.SetPalette({});
    EXPECT_EQ(Four.GetPixel(0, 0), clBlack) << "an index without an entry reads black";
    Four.SetPixel(0, 0, clWhite);  // no entry to map to: no crash

    TBitmap True(1, 1, pf24bit);
    // A true-colour bitmap ignores a palette given to it.
    True.SetPalette(MonochromePalette());
    EXPECT_EQ(True.PaletteCount(), 0);
}

// Clone copies pixels, transparent colour and palette, so a change to C leaves B alone; a move
// leaves the source Empty.
TEST(Bitmap, CloneIsDeepAndMoveEmptiesTheSource) {
    TBitmap B(3, 2, pf8bit);
    B.SetTransparentColor(RGBToColor(1, 1, 1));
    B.SetPixel(1, 1, clBlack);
    TBitmap C = B.Clone();
    C.SetPixel(1, 1, clWhite);
    EXPECT_EQ(B.GetPixel(1, 1), clBlack);
    EXPECT_EQ(C.TransparentColor(), B.TransparentColor());
    EXPECT_EQ(C.Palette(), B.Palette());
    TBitmap M = std::move(B);
    EXPECT_EQ(M.GetPixel(1, 1), clBlack);
    EXPECT_TRUE(B.Empty());  // NOLINT(bugprone-use-after-move)
}

TEST(Bitmap, PixelFormatNames) {
    // Names are looked up by integer value 0 to 8, in the same order as AllFormats.
    const char* Names[] = {"pfDevice", "pf1bit",  "pf4bit",  "pf8bit",  "pf15bit",
                           "pf16bit",  "pf24bit", "pf32bit", "pfCustom"};
    for (int i = 0; i < 9; ++i) {
        std::string Name;
        PixelFormatName(i, Name);
        EXPECT_EQ(Name, Names[i]);
    }
    // An out-of-range value leaves the string it was given untouched.
    for (int Bad : {-1, 9, 255}) {
        std::string Name = "kept";
        PixelFormatName(Bad, Name);
        EXPECT_EQ(Name, "kept");
    }
    TBitmap B(1, 1, pf24bit);
    // Converting to an undefined format value throws instead of producing a bitmap.
    EXPECT_THROW(B.SetPixelFormat(TPixelFormat(12)), ETessoraError);
}
