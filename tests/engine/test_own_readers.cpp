// The engine's own image readers, fed with tiny files written by the shared fixture makers
// and loaded through the format registry as the program loads them.
#include "engine/Bitmap.h"
#include "engine/Stream.h"
#include "engine/srGraphics.h"
#include "support/OwnFormatMakers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// ---- the test picture: 3 x 2 pixels (odd width shows row padding, two rows show order) ----

using namespace fixtures;

// The width is odd so rows need padding, and there are two rows so row order shows.
constexpr int W = 3, H = 2;

// Every pixel gets its own RGB value. Alpha comes from a row-major table that includes 255, 0 and
// mid values, so transparency handling is exercised.
TRgba Px(int X, int Y) {
    static const std::uint8_t Alphas[] = {255, 0, 128, 64, 200, 1};
    return {std::uint8_t(20 * X + 100 * Y + 5), std::uint8_t(200 - 30 * X - 50 * Y), std::uint8_t(7 * X + 60 * Y + 3),
            Alphas[Y * W + X]};
}
// Index of a pixel in an image of Bits bits per index.
unsigned Idx(int X, int Y, int Bits) { return unsigned(X + 2 * Y + 1) % (1u << Bits); }
// Gives each index a distinct colour; the fourth field is always 0.
TPaletteEntry Pal(unsigned I) { return {std::uint8_t(I * 16 + 1), std::uint8_t(250 - I * 9), std::uint8_t(I * 5), 0}; }
// Bundles the size and the pixel, index and palette generators for the fixture makers.
const TPicture Pic{W, H, Px, Idx, Pal};

TColor ColorOf(TRgba P) { return RGBToColor(P.R, P.G, P.B); }
// Keeps the top five bits and rescales them with 256 * v / 31, capped at 255. For example, 200
// gives 25 and then 206, while 255 gives 31, then 256, clamped to 255. Q6 does the same with six
// bits and 63.
std::uint8_t Q5(std::uint8_t V) { return std::uint8_t(std::min(255, 256 * (V >> 3) / 31)); }
std::uint8_t Q6(std::uint8_t V) { return std::uint8_t(std::min(255, 256 * (V >> 2) / 63)); }
// Packs five bits each of red, green and blue, with red highest; Word565 gives green six bits.
std::uint16_t Word555(TRgba P) { return std::uint16_t(((P.R >> 3) << 10) | ((P.G >> 3) << 5) | (P.B >> 3)); }
std::uint16_t Word565(TRgba P) { return std::uint16_t(((P.R >> 3) << 11) | ((P.G >> 2) << 5) | (P.B >> 3)); }
TColor Color555(TRgba P) { return RGBToColor(Q5(P.R), Q5(P.G), Q5(P.B)); }
TColor Color565(TRgba P) { return RGBToColor(Q5(P.R), Q6(P.G), Q5(P.B)); }
TColor Grey(std::uint8_t V) { return RGBToColor(V, V, V); }

// ---- loading -------------------------------------------------------------------------

struct TLoaded {
    bool Ok = false;
    std::unique_ptr<TGraphic> Graphic;
    std::string Error;
};
// Wraps the bytes in a memory stream and loads them through the registry by extension. The
// registry fills the graphic and the error message, as the program itself would.
TLoaded Load(const std::string& Ext, const TBytes& Bytes) {
    TLoaded L;
    TMemoryStream S(Bytes);
    L.Ok = LoadGraphicFromStream(S, Ext, L.Graphic, L.Error);
    return L;
}

std::uint8_t AlphaAt(const TBitmap& B, int X, int Y) { return B.ScanLine(Y)[4 * X + 3]; }

using TExpect = std::function<TColor(int, int)>;
// Unlike the library tests, the whole TColor is compared with no mask.
void ExpectPixels(const TBitmap& B, const TExpect& Expected) {
    ASSERT_EQ(B.Width(), W);
    ASSERT_EQ(B.Height(), H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(B.GetPixel(x, y), Expected(x, y)) << "pixel " << x << "," << y;
}
TExpect Indexed(int Bits) {
    return [Bits](int X, int Y) { return PaletteEntryColor(Pal(Idx(X, Y, Bits))); };
}
TExpect TrueColour() {
    return [](int X, int Y) { return ColorOf(Px(X, Y)); };
}

// Mask rows pack eight pixels per byte, most significant bit first; X = 2 is bit 5 of byte 0.
bool MaskBit(const TBitmap& M, int X, int Y) { return (M.ScanLine(Y)[X / 8] >> (7 - X % 8)) & 1; }

// Make builds the file only when its row runs. An empty Expected skips the pixel check, and
// CheckAlpha compares the fourth byte of each pixel with Px's alpha.
struct TCase {
    const char* Name;
    std::string Ext;
    std::function<TBytes()> Make;
    TPixelFormat Format;
    TExpect Expected;
    bool CheckAlpha = false;
};

}  // namespace

// ---- formats x depths -------------------------------------------------------------------

TEST(OwnReaders, DecodeEveryDepthOfEveryFormat) {
    // Grey cases store the red component as the grey value.
    const TExpect Grey8 = [](int X, int Y) { return Grey(Px(X, Y).R); };
    // The extensions vary (dib, vst, icb, win, vda, pcc, scr, pdd, bw, rgb, sgi) so that each
    // registered alias is shown to reach its reader.
    const std::vector<TCase> Cases = {
        {"bmp 1", "bmp", [] { return Bmp(Pic, IndexedDib(Pic, 1)); }, pf1bit, Indexed(1)},
        {"bmp 4", "bmp", [] { return Bmp(Pic, IndexedDib(Pic, 4)); }, pf4bit, Indexed(4)},
        {"bmp 8", "bmp", [] { return Bmp(Pic, IndexedDib(Pic, 8)); }, pf8bit, Indexed(8)},
        {"bmp 16 plain", "bmp", [] { return Bmp(Pic, Dib16(Pic, 0, {}, Word555)); }, pf15bit,
         [](int X, int Y) { return Color555(Px(X, Y)); }},
        {"bmp 16 5-6-5", "bmp",
         [] {
             // Compression 3 with masks F800/07E0/001F gives 5-6-5 words, read as pf16bit.
             return Bmp(Pic, Dib16(Pic, 3, {0xF800, 0x07E0, 0x001F, 0}, Word565));
         },
         pf16bit, [](int X, int Y) { return Color565(Px(X, Y)); }},
        {"bmp 24 bottom-up", "bmp", [] { return Bmp(Pic, TrueColourDib(Pic, 24)); }, pf24bit, TrueColour()},
        {"bmp 24 top-down", "dib", [] { return Bmp(Pic, TrueColourDib(Pic, 24, true)); }, pf24bit, TrueColour()},
        {"bmp 32 alpha", "bmp", [] { return Bmp(Pic, TrueColourDib(Pic, 32)); }, pf32bit, TrueColour(), true},
        {"bmp OS/2 core 8", "bmp",
         [] {
             TDibSpec S = IndexedDib(Pic, 8);
             // A 12-byte core header has three-byte palette entries and 16-bit dimensions, but the
             // same pixels must result.
             S.HeaderSize = 12;
             return Bmp(Pic, S);
         },
         pf8bit, Indexed(8)},
        {"bmp V5 32 masks", "bmp",
         [] {
             TDibSpec S = TrueColourDib(Pic, 32);
             // Compression 3 with explicit masks in a 124-byte header, including the alpha mask,
             // must keep alpha.
             S.HeaderSize = 124;
             S.Compression = 3;
             S.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
             return Bmp(Pic, S);
         },
         pf32bit, TrueColour(), true},
        {"dib without file header", "dib",
         [] {
             const TDibSpec S = TrueColourDib(Pic, 24);
             TWriter O;
             // The bare header, palette and raster come with no 14-byte file header in front.
             return O.Raw(DibHeaderAndPalette(Pic, S)).Raw(S.Raster).B;
         },
         pf24bit, TrueColour()},
        {"tga 8 mapped", "tga", [] { return Targa(Pic, 1, 8, false, Pic.Palette(256)); }, pf8bit, Indexed(8)},
        {"tga 8 mapped, map from 10", "vst", [] { return Targa(Pic, 1, 8, true, Pic.Palette(200), 10); }, pf8bit,
         Indexed(8)},
        {"tga 8 grey", "tga", [] { return Targa(Pic, 3, 8, false); }, pf8bit, Grey8},
        {"tga 16", "tga", [] { return Targa(Pic, 2, 16, false); }, pf15bit,
         [](int X, int Y) { return Color555(Px(X, Y)); }},
        {"tga 24 top-left", "tga", [] { return Targa(Pic, 2, 24, true); }, pf24bit, TrueColour()},
        {"tga 32", "icb", [] { return Targa(Pic, 2, 32, false); }, pf32bit, TrueColour(), true},
        {"tga rle 8 mapped", "tga", [] { return Targa(Pic, 9, 8, false, Pic.Palette(256)); }, pf8bit, Indexed(8)},
        {"tga rle 24", "tga", [] { return Targa(Pic, 10, 24, true); }, pf24bit, TrueColour()},
        {"tga rle 32", "win", [] { return Targa(Pic, 10, 32, false); }, pf32bit, TrueColour(), true},
        {"tga rle grey", "vda", [] { return Targa(Pic, 11, 8, false); }, pf8bit, Grey8},
        {"pcx 1", "pcx", [] { return Pcx(Pic, 1, 1, {}); }, pf1bit,
         [](int X, int Y) { return Idx(X, Y, 1) ? clWhite : clBlack; }},
        {"pcx 4 planes", "pcx", [] { return Pcx(Pic, 1, 4, Pic.Palette(16)); }, pf4bit, Indexed(4)},
        {"pcx 1 plane 4 bits", "pcc", [] { return Pcx(Pic, 4, 1, Pic.Palette(16)); }, pf4bit, Indexed(4)},
        {"pcx 8 palette at end", "pcx", [] { return WithPcxTrailer(Pcx(Pic, 8, 1, {}), Pic.Palette(256)); }, pf8bit,
         Indexed(8)},
        {"pcx 24", "scr", [] { return Pcx(Pic, 8, 3, {}); }, pf24bit, TrueColour()},
        {"pcx 24 raw", "pcx", [] { return Pcx(Pic, 8, 3, {}, false); }, pf24bit, TrueColour()},
        {"pcx 32", "pcx", [] { return Pcx(Pic, 8, 4, {}); }, pf32bit, TrueColour(), true},
        {"psd rgb raw", "psd", [] { return Psd(Pic, 3, 3, 8, false); }, pf24bit, TrueColour()},
        {"psd rgb alpha rle", "pdd", [] { return Psd(Pic, 3, 4, 8, true); }, pf32bit, TrueColour(), true},
        {"psd rgb 16", "psd", [] { return Psd(Pic, 3, 3, 16, true); }, pf24bit, TrueColour()},
        {"psd grey 16", "psd", [] { return Psd(Pic, 1, 1, 16, false); }, pf8bit, Grey8},
        {"psd indexed", "psd", [] { return Psd(Pic, 2, 1, 8, true); }, pf8bit, Indexed(8)},
        {"psd bitmap", "psd", [] { return Psd(Pic, 0, 1, 1, false); }, pf1bit,
         [](int X, int Y) { return Idx(X, Y, 1) ? clWhite : clBlack; }},
        {"sgi grey raw", "bw", [] { return Sgi(Pic, 1, 1, false); }, pf8bit, Grey8},
        {"sgi rgb raw", "rgb", [] { return Sgi(Pic, 3, 1, false); }, pf24bit, TrueColour()},
        {"sgi rgba rle", "rgba", [] { return Sgi(Pic, 4, 1, true); }, pf32bit, TrueColour(), true},
        {"sgi rgb 16 rle", "sgi", [] { return Sgi(Pic, 3, 2, true); }, pf24bit, TrueColour()},
    };
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckRow = [&](const TCase& C) {
        // ASSERT_TRUE stops only this row, so a format that fails to load does not hide the rows
        // after it.
        const TLoaded L = Load(C.Ext, C.Make());
        ASSERT_TRUE(L.Ok) << L.Error;
        const TBitmap& B = L.Graphic->Image;
        EXPECT_EQ(L.Graphic->Kind, TGraphic::TKind::Raster);
        EXPECT_EQ(B.PixelFormat(), C.Format);
        // Rows without an expected colour function skip the pixel check.
        if (C.Expected) ExpectPixels(B, C.Expected);
        if (C.CheckAlpha) {
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) EXPECT_EQ(AlphaAt(B, x, y), Px(x, y).A) << x << "," << y;
        }
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        CheckRow(C);
    }
}

// ---- details of single formats ---------------------------------------------------------------

TEST(OwnReaders, BitmapRunLengthCodesWithDeltaAndRunsPastTheRowEnd) {
    // RLE8, 3 x 2 bottom-up. Bottom row: an absolute run of 3 padded to a word, end of line.
    // Top row: delta to x = 1, a run of 5 that is cut at the row end, end of bitmap.
    TDibSpec S = IndexedDib(Pic, 8);
    // This is RLE8, traced bottom-up. Bytes 0,3 are an absolute run of 9, 4, 8 with one pad byte,
    // and 0,0 ends the line. Bytes 0,2,1,0 move right by one, and 5,7 would write five 7s but
    // stops at the row end. Finally 0,1 ends the bitmap and leaves top-left pixel 0.
    S.Compression = 1;
    S.Raster = {0, 3, 9, 4, 8, 0, 0, 0, 0, 2, 1, 0, 5, 7, 0, 1};
    TLoaded L = Load("rle", Bmp(Pic, S));
    ASSERT_TRUE(L.Ok) << L.Error;
    const TBitmap& B = L.Graphic->Image;
    ASSERT_EQ(B.PixelFormat(), pf8bit);
    const unsigned Expected[H][W] = {{0, 7, 7}, {9, 4, 8}};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(B.ScanLine(y)[x], Expected[y][x]) << x << "," << y;

    // RLE4: a run alternating two nibbles, and an absolute run of 3 nibbles padded to a word.
    S = IndexedDib(Pic, 4);
    S.Compression = 2;
    // This is RLE4. Run 3,0x12 alternates nibbles 1,2,1 in the bottom row, and 0,0 ends the line.
    // Absolute run 0,3 takes the nibbles 4, 5, 6 from 0x45 and 0x60, which already fill a word,
    // and 0,1 ends the bitmap.
    S.Raster = {3, 0x12, 0, 0, 0, 3, 0x45, 0x60, 0, 1};
    L = Load("bmp", Bmp(Pic, S));
    ASSERT_TRUE(L.Ok) << L.Error;
    const unsigned Expected4[H][W] = {{4, 5, 6}, {1, 2, 1}};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            EXPECT_EQ((L.Graphic->Image.ScanLine(y)[x / 2] >> (x % 2 ? 0 : 4)) & 15, Expected4[y][x]);
}

TEST(OwnReaders, BitmapAlphaAndUnusualMasks) {
    // 32 bits whose fourth bytes are all 0: an opaque picture, not an invisible one.
    TDibSpec S = TrueColourDib(Pic, 32);
    // Every pixel's fourth byte is 0, so nothing in the file marks any pixel as visible.
    S.Raster = DibRaster(Pic, 32, false, [](TWriter& O, int X, int Y) {
        BgrWriter(Pic)(O, X, Y);
        O.U8(0);
    });
    TLoaded L = Load("bmp", Bmp(Pic, S));
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf32bit);
    ExpectPixels(L.Graphic->Image, TrueColour());
    // Px gives pixel (1, 0) alpha 0, yet it must read as opaque 255, because an all-zero alpha
    // channel is treated as absent.
    EXPECT_EQ(AlphaAt(L.Graphic->Image, 1, 0), 255);

    // 4-4-4-4 masks with alpha: widened to 32 bits, each component scaled to 8 bits.
    S = Dib16(Pic, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, [](TRgba P) {
        return std::uint16_t(((P.A >> 4) << 12) | ((P.R >> 4) << 8) | ((P.G >> 4) << 4) | (P.B >> 4));
    });
    S.HeaderSize = 108;
    L = Load("bmp", Bmp(Pic, S));
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf32bit);
    const TRgba P = Px(2, 1);
    // Each 4-bit component times 17 reaches the full 8-bit range: 15 * 17 = 255.
    EXPECT_EQ(L.Graphic->Image.GetPixel(2, 1), RGBToColor((P.R >> 4) * 17, (P.G >> 4) * 17, (P.B >> 4) * 17));
    EXPECT_EQ(AlphaAt(L.Graphic->Image, 2, 1), (P.A >> 4) * 17);
}

TEST(OwnReaders, IndexesBeyondAShortPaletteReadInBounds) {
    TDibSpec S = IndexedDib(Pic, 8);
    S.Palette = Pic.Palette(2);  // indexes up to 6 are used
    const TLoaded L = Load("bmp", Bmp(Pic, S));
    ASSERT_TRUE(L.Ok) << L.Error;
    const TBitmap& B = L.Graphic->Image;
    // The palette is padded to 256 entries, so any 8-bit index stays in bounds.
    ASSERT_EQ(B.PaletteCount(), 256);
    EXPECT_EQ(B.GetPixel(0, 0), PaletteEntryColor(Pal(1)));
    EXPECT_EQ(B.GetPixel(2, 1), clBlack);  // index 6, past the file's palette
}

TEST(OwnReaders, TargaRunPacketAndRightToLeftOrder) {
    TWriter O;
    // This hand-built header has no ID and no colour map, and image type 10, which is run-length
    // true colour. It has a zero origin, width W, height H, 24 bits, and descriptor 0x20 for
    // top-left row order.
    O.U8(0).U8(0).U8(10).Zeros(5).U16LE(0).U16LE(0).U16LE(W).U16LE(H).U8(24).U8(0x20);
    // 0x85 is a run packet, high bit set, for 5 + 1 = 6 pixels. Its pixel is stored blue, green,
    // red, hence RGB (10, 20, 30).
    O.U8(0x85).U8(30).U8(20).U8(10);  // one run packet for all six pixels
    TLoaded L = Load("tga", O.B);
    ASSERT_TRUE(L.Ok) << L.Error;
    ExpectPixels(L.Graphic->Image, [](int, int) { return RGBToColor(10, 20, 30); });

    TBytes Mirrored = Targa(Pic, 2, 24, true);
    // Byte 17 is the descriptor; bit 0x10 stores pixels right to left, so each row must come back
    // mirrored.
    Mirrored[17] |= 0x10;
    L = Load("tga", Mirrored);
    ASSERT_TRUE(L.Ok) << L.Error;
    ExpectPixels(L.Graphic->Image, [](int X, int Y) { return ColorOf(Px(W - 1 - X, Y)); });
}

TEST(OwnReaders, PortableMapsPlainAndRaw) {
    // Plain bitmap: 1 is black, digits need no separating space.
    TLoaded L = Load("pbm", TWriter().Str("P1\n# comment\n3 2\n1 0 1\n011\n").B);
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf1bit);
    EXPECT_TRUE(L.Graphic->Image.Monochrome());
    const TColor Pbm[H][W] = {{clBlack, clWhite, clBlack}, {clWhite, clBlack, clBlack}};
    ExpectPixels(L.Graphic->Image, [&](int X, int Y) { return Pbm[Y][X]; });

    // The raw bitmap pads each 3-pixel row to a byte: 0xA0 is 101 and 0x60 is 011, the same
    // picture as the plain file.
    L = Load("pbm", TWriter().Str("P4 3 2\n").U8(0xA0).U8(0x60).B);
    ASSERT_TRUE(L.Ok) << L.Error;
    ExpectPixels(L.Graphic->Image, [&](int X, int Y) { return Pbm[Y][X]; });

    // Grey map with maximum value 15 and a comment inside the header: samples scaled.
    L = Load("pgm", TWriter().Str("P2 3 2 # size\n15\n0 15 5\n10 3 20\n").B);
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf8bit);
    const int Pgm[H][W] = {{0, 255, 85}, {170, 51, 255}};  // 20 is above the maximum: clamped
    ExpectPixels(L.Graphic->Image, [&](int X, int Y) { return Grey(std::uint8_t(Pgm[Y][X])); });

    // Raw 16-bit grey and pixel maps.
    TWriter G;
    // Raw 16-bit samples are big-endian with maximum 65535. R * 257 scales back to exactly R.
    G.Str("P5\n3 2\n65535\n");
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) G.U16BE(Px(x, y).R * 257);
    L = Load("pgm", G.B);
    ASSERT_TRUE(L.Ok) << L.Error;
    ExpectPixels(L.Graphic->Image, [](int X, int Y) { return Grey(Px(X, Y).R); });

    TWriter C, Plain;
    C.Str("P6 3 2 255\n");
    Plain.Str("P3 3 2 255\n");
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            C.U8(Px(x, y).R).U8(Px(x, y).G).U8(Px(x, y).B);
            Plain.Str(std::to_string(Px(x, y).R) + " " + std::to_string(Px(x, y).G) + " " + std::to_string(Px(x, y).B) +
                      "\n");
        }
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckPixmap = [&](const TBytes& Bytes) {
        L = Load("ppm", Bytes);
        ASSERT_TRUE(L.Ok) << L.Error;
        EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf24bit);
        ExpectPixels(L.Graphic->Image, TrueColour());
    };
    for (const TBytes& Bytes : {C.B, Plain.B}) {
        // Raw and plain pixel maps must decode to the same pixels.
        SCOPED_TRACE(Bytes == C.B ? "raw" : "plain");
        CheckPixmap(Bytes);
    }
}

TEST(OwnReaders, IconTakesTheLargestThenDeepestImageWithItsMask) {
    // A 1-bit and a 24-bit image of the same size, then a smaller 32-bit one: the 24-bit
    // image wins, its mask comes from the AND mask.
    TWriter SmallDib;  // 1 x 1
    // This hand-built 1 x 1 entry has a 40-byte header with height 2, counting colour rows and
    // mask rows, and 32 bits per pixel. One BGRA pixel follows, then one 4-byte mask row.
    SmallDib.U32LE(40).U32LE(1).U32LE(2).U16LE(1).U16LE(32).Zeros(24).Raw({1, 2, 3, 255}).Raw({0, 0, 0, 0});
    const TBytes File = Ico({IconDib(Pic, IndexedDib(Pic, 1), AndMask(Pic, 0, 0)),
                             IconDib(Pic, TrueColourDib(Pic, 24), AndMask(Pic, 2, 1)), SmallDib.B},
                            W, H);
    TLoaded L = Load("ico", File);
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Kind, TGraphic::TKind::Icon);
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf24bit);
    ExpectPixels(L.Graphic->Image, TrueColour());
    const TBitmap& M = L.Graphic->Mask;
    ASSERT_EQ(M.PixelFormat(), pf1bit);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(MaskBit(M, x, y), x == 2 && y == 1) << x << "," << y;

    // 32 bits with alpha: the alpha is kept and the mask follows alpha 0, whatever the AND
    // mask says; the PNG entry of the same size decodes the same way.
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckEntry = [&](const TBytes& Entry) {
        L = Load("ico", Ico({Entry}, W, H));
        ASSERT_TRUE(L.Ok) << L.Error;
        ASSERT_EQ(L.Graphic->Image.PixelFormat(), pf32bit);
        ExpectPixels(L.Graphic->Image, TrueColour());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                EXPECT_EQ(AlphaAt(L.Graphic->Image, x, y), Px(x, y).A);
                EXPECT_EQ(MaskBit(L.Graphic->Mask, x, y), Px(x, y).A == 0) << x << "," << y;
            }
    };
    for (const TBytes& Entry : {IconDib(Pic, TrueColourDib(Pic, 32), AndMask(Pic, 0, 0)), StoredPng(Pic)}) {
        // PNG entries begin with 0x89 'P', so their byte 1 tells them apart from bitmap entries.
        SCOPED_TRACE(Entry.size() > 8 && Entry[1] == 'P' ? "PNG entry" : "bitmap entry");
        CheckEntry(Entry);
    }

    // 32 bits without alpha: the AND mask decides, and the alpha follows it.
    TDibSpec NoAlpha = TrueColourDib(Pic, 32);
    // Every fourth byte is 0, so this 32-bit entry counts as having no alpha.
    NoAlpha.Raster = DibRaster(Pic, 32, false, [](TWriter& O, int X, int Y) {
        BgrWriter(Pic)(O, X, Y);
        O.U8(0);
    });
    L = Load("ico", Ico({IconDib(Pic, NoAlpha, AndMask(Pic, 1, 0))}, W, H));
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_TRUE(MaskBit(L.Graphic->Mask, 1, 0));
    EXPECT_EQ(AlphaAt(L.Graphic->Image, 1, 0), 0);
    EXPECT_EQ(AlphaAt(L.Graphic->Image, 0, 0), 255);

    // A stored length that runs past the end of the file is cut to it.
    TBytes LongEntry = Ico({IconDib(Pic, TrueColourDib(Pic, 24), AndMask(Pic, 0, 0))}, W, H);
    // Byte 10 of the first directory entry is the third byte of the stored image length. 0x7F
    // makes that length run far past the file's end.
    LongEntry[6 + 10] = 0x7F;
    L = Load("ico", LongEntry);
    ASSERT_TRUE(L.Ok) << L.Error;
    ExpectPixels(L.Graphic->Image, TrueColour());

    // A best entry that cannot be decoded falls back to the next one.
    TBytes Broken = Ico({IconDib(Pic, TrueColourDib(Pic, 24), AndMask(Pic, 0, 0)),
                         IconDib(Pic, IndexedDib(Pic, 4), AndMask(Pic, 0, 0))},
                        W, H);
    // The first entry's image offset is at 6 + 12 = 18; its two low bytes suffice for this small
    // file.
    const std::size_t FirstOffset = std::size_t(Broken[18]) | (std::size_t(Broken[19]) << 8);
    // Offset 14 in the image's header is the bit count, and 7 is not a supported depth.
    Broken[FirstOffset + 14] = 7;  // bit depth 7 in the first image's header
    L = Load("ico", Broken);
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf4bit);
}

// ---- hostile and broken files ----------------------------------------------------------------

namespace {

// Keeps the first Keep bytes, counted in bytes rather than the fraction used in the library tests.
TBytes Truncated(TBytes B, std::size_t Keep) {
    B.resize(Keep);
    return B;
}

TBytes HugeBmp() {
    TBytes B = Bmp(Pic, TrueColourDib(Pic, 24));
    // Width sits at offset 18 and height at 22, little-endian, so both become 0xEA60.
    B[18] = B[22] = 0x60, B[19] = B[23] = 0xEA;  // 60000 x 60000
    return B;
}
TBytes HugeTarga() {
    TBytes B = Targa(Pic, 2, 24, false);
    // Width sits at offset 12 and height at 14, little-endian.
    B[12] = B[14] = 0x60, B[13] = B[15] = 0xEA;  // 60000
    return B;
}
TBytes HugePcx() {
    TBytes B = Pcx(Pic, 8, 3, {});
    // The maximum coordinates at 8 and 10 are inclusive, so 59999 means 60000 pixels. Bytes per
    // line at 66 become 60000 too, so the width check passes and the size limit is what fails.
    B[8] = B[10] = 0x5F, B[9] = B[11] = 0xEA;  // 59999
    B[66] = 0x60, B[67] = 0xEA;
    return B;
}
TBytes HugePsd() {
    TBytes B = Psd(Pic, 3, 3, 8, false);
    // Height at 14 and width at 18 are big-endian 32-bit values, each 0x0000EA60 = 60000.
    B[14] = B[18] = 0, B[15] = B[19] = 0, B[16] = B[20] = 0xEA, B[17] = B[21] = 0x60;
    return B;
}
TBytes HugeSgi() {
    TBytes B = Sgi(Pic, 3, 1, false);
    // The x and y sizes at 6 and 8 are big-endian.
    B[6] = B[8] = 0xFF, B[7] = B[9] = 0xFF;  // 65535 x 65535
    return B;
}
TBytes HugeIco() {
    TBytes B = Ico({IconDib(Pic, TrueColourDib(Pic, 24), AndMask(Pic, 0, 0))}, W, H);
    // The entry's bitmap header starts at 6 + 16 = 22, so its width is at 26 and its height at 30.
    // The height counts colour and mask rows, so 0x01D4C0 = 120000 means 60000 rows of picture.
    B[26] = 0x60, B[27] = 0xEA;             // width 60000
    B[30] = 0xC0, B[31] = 0xD4, B[32] = 1;  // height 120000: colour and mask rows
    return B;
}

struct TBadCase {
    const char* Name;
    std::string Ext;
    TBytes Bytes;
    std::string Message;  // the error must contain this
};

}  // namespace

TEST(OwnReaders, BrokenFilesFailCleanlyWithTheirMessage) {
    const TBytes Bmp24 = Bmp(Pic, TrueColourDib(Pic, 24));
    const TBytes Tga = Targa(Pic, 2, 24, false), TgaRle = Targa(Pic, 10, 24, false);
    const TBytes PcxRle = Pcx(Pic, 8, 3, {}), PsdRaw = Psd(Pic, 3, 3, 8, false), PsdRle = Psd(Pic, 3, 4, 8, true);
    const TBytes SgiRle = Sgi(Pic, 3, 1, true), SgiRaw = Sgi(Pic, 3, 1, false);
    const TBytes Ppm = TWriter().Str("P6 3 2 255\n").Zeros(18).B;
    TBytes LyingPalette = Bmp(Pic, IndexedDib(Pic, 8));
    // Offset 14 + 32 is the colours-used field of the info header.
    LyingPalette[14 + 32] = 0xFF, LyingPalette[14 + 33] = 0xFF;  // 65535 colours used: capped, palette still read
    TBytes LyingMap = Tga;
    // Byte 1 is the colour-map type, bytes 5 and 6 the map length, and byte 7 the entry size in
    // bits.
    LyingMap[1] = 1, LyingMap[5] = 0xFF, LyingMap[6] = 0xFF, LyingMap[7] = 24;  // 65535-entry map
    TBytes LyingSgi = SgiRle;
    // The run-length row-offset table starts at 512 and is big-endian, so 0x7F in its first byte
    // moves row 0 far past the end.
    LyingSgi[512] = 0x7F;  // first row starts far beyond the end
    TBytes LyingIco = Ico({IconDib(Pic, TrueColourDib(Pic, 24), AndMask(Pic, 0, 0))}, W, H);
    // Byte 4 is the directory's entry count; the file holds room for only one entry.
    LyingIco[4] = 50;  // 50 entries announced
    TBytes OutsideIco = Ico({IconDib(Pic, TrueColourDib(Pic, 24), AndMask(Pic, 0, 0))}, W, H);
    // Offset 6 + 14 is the third byte of the first entry's image offset.
    OutsideIco[6 + 14] = 0x10;  // offset far past the end
    TBytes ThinPcx = PcxRle;
    // Bytes per line at 66 are set to 1, too few for three pixels.
    ThinPcx[66] = 1, ThinPcx[67] = 0;  // one byte per line for three pixels

    const std::vector<TBadCase> Cases = {
        {"bmp truncated raster", "bmp", Truncated(Bmp24, Bmp24.size() - 5), "Bitmap: image data is truncated."},
        {"bmp truncated header", "bmp", Truncated(Bmp24, 20), "Bitmap: file is truncated."},
        {"bmp huge", "bmp", HugeBmp(), "exceeds the supported size"},
        {"bmp bad depth", "bmp",
         [&] {
             TBytes B = Bmp24;
             B[28] = 7;
             return B;
         }(),
         "Bitmap: unsupported bit depth 7."},
        {"bmp lying palette, short raster", "bmp", Truncated(LyingPalette, LyingPalette.size() - 3),
         "Bitmap: image data is truncated."},
        {"ico lying count", "ico", LyingIco, "Icon: the image directory is truncated."},
        {"ico entry outside", "ico", OutsideIco, "Icon: the image directory has no valid entry."},
        {"ico huge", "ico", HugeIco(), "exceeds the supported size"},
        {"ico not an icon", "ico", TWriter().U16LE(0).U16LE(7).U16LE(1).B, "Icon: not an icon file."},
        {"tga truncated", "tga", Truncated(Tga, Tga.size() - 1), "Targa: image data is truncated."},
        {"tga rle truncated", "tga", Truncated(TgaRle, TgaRle.size() - 2), "Targa: image data is truncated."},
        {"tga huge", "tga", HugeTarga(), "exceeds the supported size"},
        {"tga lying colour map", "tga", LyingMap, "Targa: colour map is truncated."},
        {"tga header only", "tga", Truncated(Tga, 10), "Targa: file is truncated."},
        {"pcx truncated", "pcx", Truncated(PcxRle, PcxRle.size() - 3), "PCX: image data is truncated."},
        {"pcx huge", "pcx", HugePcx(), "exceeds the supported size"},
        {"pcx bytes per line too few", "pcx", ThinPcx, "PCX: bytes per line are too few for the width."},
        {"ppm truncated", "ppm", Truncated(Ppm, Ppm.size() - 1), "PNM: image data is truncated."},
        {"ppm huge", "ppm", TWriter().Str("P6 60000 60000 255\n").Zeros(8).B, "exceeds the supported size"},
        {"pgm maximum 0", "pgm", TWriter().Str("P5 1 1 0\n").U8(0).B, "PNM: maximum value is 0."},
        {"ppm width overflow", "ppm", TWriter().Str("P6 99999999999 1 255\n").B, "PNM: width is out of range."},
        {"psd truncated", "psd", Truncated(PsdRaw, PsdRaw.size() - 1), "Photoshop: image data is truncated."},
        {"psd rle truncated", "psd", Truncated(PsdRle, PsdRle.size() - 1), "Photoshop: image data is truncated."},
        {"psd huge", "psd", HugePsd(), "exceeds the supported size"},
        {"psd too few channels", "psd",
         [&] {
             TBytes B = PsdRaw;
             B[13] = 2;
             return B;
         }(),
         "Photoshop: too few channels for the colour mode."},
        {"sgi truncated", "sgi", Truncated(SgiRaw, SgiRaw.size() - 1), "SGI: image data is truncated."},
        {"sgi huge", "sgi", HugeSgi(), "exceeds the supported size"},
        {"sgi row outside", "sgi", LyingSgi, "SGI: a row lies outside the file."},
    };
    for (const TBadCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TLoaded L = Load(C.Ext, C.Bytes);
        EXPECT_FALSE(L.Ok);
        // A failed load must leave no graphic behind, as well as returning false.
        EXPECT_EQ(L.Graphic, nullptr);
        EXPECT_THAT(L.Error, HasSubstr(C.Message));
    }
}

// ---- the rarer formats ---------------------------------------------------------------------

namespace {

// After the width, height and a reserved zero, each row is a byte count followed by runs ending in
// 0. Row 0 is repeat 0x83, three pixels of 40. Row 1 has a literal of 10 and 20, then repeat 0x85
// of 30, which is cut to the one pixel left.
TBytes Cut() {
    // Row 0: a repeat run of 3; row 1: a literal run of 2 and a repeat run past the row end.
    TWriter O;
    O.U16LE(W).U16LE(H).U16LE(0);
    O.U16LE(3).U8(0x83).U8(40).U8(0);
    O.U16LE(7).U8(0x02).U8(10).U8(20).U8(0x85).U8(30).U8(0).U8(0);
    return O.B;
}

// Binary EPS header around an 8-bit grey, uncompressed TIFF.
TBytes EpsWithTiff() {
    TWriter T;
    T.Str("II").U16LE(42).U32LE(8);
    // The nine entries give width, length, 8 bits per sample, no compression, min-is-black, the
    // strip offset, one sample, one strip of H rows, and W * H strip bytes.
    const std::uint16_t Tags[][2] = {{256, W}, {257, H}, {258, 8}, {259, 1},    {262, 1},
                                     {273, 0}, {277, 1}, {278, H}, {279, W * H}};
    T.U16LE(9);
    // The pixel data starts after the 8-byte header, the 2-byte count, nine 12-byte entries and
    // the 4-byte next-IFD link, at 122.
    const std::uint32_t DataAt = 8 + 2 + 9 * 12 + 4;
    // Every entry is type 3, SHORT, with count 1. Only the strip offset tag takes DataAt instead
    // of its listed value.
    for (const auto& Tag : Tags) T.U16LE(Tag[0]).U16LE(3).U32LE(1).U16LE(Tag[0] == 273 ? DataAt : Tag[1]).U16LE(0);
    T.U32LE(0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) T.U8(Px(x, y).R);
    return EpsWithPreview("%!PS-Adobe-\n", T.B);
}

}  // namespace

TEST(OwnReaders, RarerFormats) {
    TLoaded L = Load("cut", Cut());
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf8bit);
    const std::uint8_t Halo[H][W] = {{40, 40, 40}, {10, 20, 30}};
    ExpectPixels(L.Graphic->Image, [&](int X, int Y) { return Grey(Halo[Y][X]); });

    L = Load("pic", Cel(Pic));
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf8bit);
    ExpectPixels(L.Graphic->Image, [](int X, int Y) {
        const unsigned I = Idx(X, Y, 8);
        // The palette has 6-bit components scaled to 8 bits with rounding. For example, index 1
        // gives red (255 + 31) / 63 = 4, and blue is 85 throughout.
        return RGBToColor(std::uint8_t((I * 255 + 31) / 63), std::uint8_t(((63 - I) * 255 + 31) / 63), 85);
    });

    L = Load("rla", Rla(Pic));
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf32bit);
    ExpectPixels(L.Graphic->Image, TrueColour());
    EXPECT_EQ(AlphaAt(L.Graphic->Image, 0, 1), Px(0, 1).A);

    L = Load("eps", EpsWithTiff());
    ASSERT_TRUE(L.Ok) << L.Error;
    ExpectPixels(L.Graphic->Image, [](int X, int Y) { return Grey(Px(X, Y).R); });

    // A bare EPS header with no preview section must fail with this exact message.
    L = Load("eps", TWriter().Str("%!PS-Adobe-3.0 EPSF-3.0\n").B);
    EXPECT_FALSE(L.Ok);
    EXPECT_EQ(L.Error, "EPS: the file has no preview image.");
}

TEST(OwnReaders, PhotoCdBaseImageInColourAndTurnedUpright) {
    // The base image starts at 0x30000 and is stored in row pairs. Each pair is two 768-byte luma
    // rows, then 384 bytes of each chroma, 768 * 3 bytes in all, and 256 pairs give 512 rows.
    TBytes Pcd = PhotoCd(0);
    std::uint8_t* Base = Pcd.data() + 0x30000;
    const std::size_t PairBytes = 768 * 3;
    for (int Pair = 0; Pair < 256; ++Pair) {  // neutral chroma everywhere
        std::memset(Base + Pair * PairBytes + 2 * 768, 156, 384);
        std::memset(Base + Pair * PairBytes + 2 * 768 + 384, 137, 384);
    }
    Base[767] = 100;      // top-right luma
    Base[0] = 90;         // top-left luma ...
    Base[2 * 768] = 180;  // ... with its own chroma
    Base[2 * 768 + 384] = 100;

    TLoaded L = Load("pcd", Pcd);
    ASSERT_TRUE(L.Ok) << L.Error;
    ASSERT_EQ(L.Graphic->Image.Width(), 768);
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf24bit);
    // Luma 100 with neutral chroma scales to 1.3584 * 100 = 135.84, which rounds to 136 on all
    // three channels.
    EXPECT_EQ(L.Graphic->Image.GetPixel(767, 0), Grey(136));  // 1.3584 x 100
    // Chroma is measured from the neutral values 156 and 137. Here C1 = 2.2179 * 24 and C2 =
    // 1.8215 * -37, and each channel is rounded and clamped to 0..255.
    const double Luma = 1.3584 * 90, C1 = 2.2179 * (180 - 156), C2 = 1.8215 * (100 - 137);
    auto Clamp = [](double V) { return std::uint8_t(std::lround(std::clamp(V, 0.0, 255.0))); };
    EXPECT_EQ(L.Graphic->Image.GetPixel(0, 0),
              RGBToColor(Clamp(Luma + C2), Clamp(Luma - 0.194 * C1 - 0.509 * C2), Clamp(Luma + C1)));

    Pcd[0xE02] = 1;  // stored turned: shown upright, 512 wide, the top-right pixel now top-left
    L = Load("pcd", Pcd);
    ASSERT_TRUE(L.Ok) << L.Error;
    ASSERT_EQ(L.Graphic->Image.Width(), 512);
    ASSERT_EQ(L.Graphic->Image.Height(), 768);
    EXPECT_EQ(L.Graphic->Image.GetPixel(0, 0), Grey(136));

    L = Load("pcd", Truncated(Pcd, Pcd.size() - 1));
    EXPECT_FALSE(L.Ok);
    EXPECT_EQ(L.Error, "Photo CD: image data is truncated.");
}

TEST(OwnReaders, RarerFormatsRejectBrokenFiles) {
    const TBytes CutFile = Cut(), CelFile = Cel(Pic), RlaFile = Rla(Pic), EpsFile = EpsWithTiff();
    TBytes HugeCel = CelFile;
    // Width at 2 and height at 4 are little-endian, both 0xEA60.
    HugeCel[2] = HugeCel[4] = 0x60, HugeCel[3] = HugeCel[5] = 0xEA;
    TBytes HugeCut = CutFile;
    // Width and height at 0 and 2 are set to 60000.
    HugeCut[0] = HugeCut[2] = 0x60, HugeCut[1] = HugeCut[3] = 0xEA;
    TBytes HugeRla = RlaFile;
    HugeRla[10] = 0x7F, HugeRla[11] = 0xFF, HugeRla[14] = 0x7F, HugeRla[15] = 0xFF;  // 32768 x 32768
    TBytes RlaOutside = RlaFile;
    // Raising this byte of the line-offset table moves the first line far past the end.
    RlaOutside[740] = 0x40;  // first line far past the end
    TBytes EpsOutside = EpsFile;
    EpsOutside[24] = 0xFF;  // TIFF length far past the end
    const std::vector<TBadCase> Cases = {
        {"cut truncated", "cut", Truncated(CutFile, CutFile.size() - 4), "Dr. Halo: image data is truncated."},
        {"cut huge", "cut", HugeCut, "exceeds the supported size"},
        {"cel truncated", "cel", Truncated(CelFile, CelFile.size() - 1), "Autodesk: image data is truncated."},
        {"cel huge", "cel", HugeCel, "exceeds the supported size"},
        {"rla truncated", "rla", Truncated(RlaFile, RlaFile.size() - 2), "RLA: file is truncated."},
        {"rla huge", "rpf", HugeRla, "exceeds the supported size"},
        {"rla line outside", "rla", RlaOutside, "RLA: a line lies outside the file."},
        {"eps preview outside", "eps", EpsOutside, "EPS: the TIFF preview lies outside the file."},
    };
    for (const TBadCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TLoaded L = Load(C.Ext, C.Bytes);
        EXPECT_FALSE(L.Ok);
        EXPECT_THAT(L.Error, HasSubstr(C.Message));
    }
}
