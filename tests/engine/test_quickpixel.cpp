/*
 * Tests for TQuickPixel, which wraps a TBitmap and reads and writes its pixels by format. Each
 * test builds a bitmap in one pixel format, sets bytes through ScanLine or through the wrapper,
 * and checks both the raw bytes and the values read back. ErrorOf turns an expected ETessoraError
 * into its message so that the error tests can compare the exact text.
 */
#include "engine/TessoraError.h"
#include "engine/kbsQuickPixel.h"

#include <gtest/gtest.h>

namespace {

// The message of the ETessoraError that Action throws ("" when it throws none).
template <typename TAction> std::string ErrorOf(TAction&& Action) {
    // Only ETessoraError is caught here, so any other exception still escapes and fails the test.
    try {
        Action();
    } catch (const ETessoraError& E) {
        return E.what();
    }
    return "";
}

// Stores Word little-endian at byte offset 2*X of row Y, so 0x7FFF becomes the bytes 0xFF then
// 0x7F.
void StoreWord(TBitmap& B, int X, int Y, std::uint16_t Word) {
    B.ScanLine(Y)[2 * X] = std::uint8_t(Word);
    B.ScanLine(Y)[2 * X + 1] = std::uint8_t(Word >> 8);
}

}  // namespace

TEST(QuickPixel, OneBitAddressing) {
    TBitmap B(16, 2, pf1bit);
    B.SetBrushColor(clBlack);
    B.FillRect({0, 0, 16, 2});
    TQuickPixel Q(B);
    // Pixel 0 is the top bit of byte 0; pixel 9 is in byte 9/8 = 1 at mask 0x80 >> (9%8) = 0x40.
    Q.SetBit(0, 1, true);
    Q.SetBit(9, 1, true);
    EXPECT_EQ(B.ScanLine(1)[0], 0x80);
    EXPECT_EQ(B.ScanLine(1)[1], 0x40);
    EXPECT_EQ(B.ScanLine(0)[0], 0x00) << "rows come from the row table";
    EXPECT_EQ(Q.GetPaletteIndex(0, 1), 1);
    EXPECT_EQ(Q.GetPaletteIndex(9, 1), 1);
    EXPECT_EQ(Q.GetPaletteIndex(8, 1), 0);
    EXPECT_TRUE(Q.GetBit(9, 1));
    // In this black-filled bitmap a set bit reads back as clWhite and a clear bit as clBlack.
    EXPECT_EQ(Q.GetColor(9, 1), clWhite);
    EXPECT_EQ(Q.GetColor(8, 1), clBlack);
    Q.SetBit(0, 1, false);
    EXPECT_EQ(B.ScanLine(1)[0], 0x00);
}

TEST(QuickPixel, FourAndEightBitIndexes) {
    TBitmap Four(2, 1, pf4bit);
    Four.ScanLine(0)[0] = 0xA5;
    TQuickPixel Q4(Four);
    // 0xA5 holds pixel 0 in its high nibble (0xA = 10) and pixel 1 in its low nibble (5).
    EXPECT_EQ(Q4.GetPaletteIndex(0, 0), 10);
    EXPECT_EQ(Q4.GetPaletteIndex(1, 0), 5);
    EXPECT_EQ(Q4.GetColor(0, 0), RGBToColor(0, 255, 0));
    EXPECT_EQ(Q4.GetColor(1, 0), RGBToColor(128, 0, 128));
    EXPECT_EQ(Q4.GetRGB(1, 0), (TRGBTriple{128, 0, 128}));
    TPaletteEntry E;
    EXPECT_TRUE(Q4.GetPaletteEntry(0, 0, E));
    EXPECT_EQ(E, (TPaletteEntry{0, 255, 0, 0}));

    TBitmap Eight(2, 1, pf8bit);
    Eight.SetPalette({{10, 20, 30, 0}, {40, 50, 60, 5}});
    Eight.ScanLine(0)[0] = 1;
    // Index 7 is past the two-entry palette, so GetColor gives clBlack and GetPaletteEntry returns
    // false.
    Eight.ScanLine(0)[1] = 7;  // no such entry
    TQuickPixel Q8(Eight);
    EXPECT_EQ(Q8.PaletteCount(), 2);
    EXPECT_EQ(Q8.GetPaletteIndex(0, 0), 1);
    // Entry 1 {40,50,60,5}: alpha 255-5 = 250 = 0xFA, then 40, 50 and 60 as 0x28, 0x32 and 0x3C.
    EXPECT_EQ(Q8.GetRawColor(0, 0), 0xFA28323Cu) << "alpha is 255 minus the flags";
    EXPECT_EQ(Q8.GetColor(0, 0), RGBToColor(40, 50, 60));
    EXPECT_EQ(Q8.GetColor(1, 0), clBlack);
    EXPECT_FALSE(Q8.GetPaletteEntry(1, 0, E));
}

TEST(QuickPixel, FormatErrorsCarryTheirMessages) {
    TBitmap B24(1, 1, pf24bit), B8(1, 1, pf8bit), B32(1, 1, pf32bit), Dev(1, 1, pfDevice);
    TQuickPixel Q24(B24), Q8(B8), Q32(B32), QDev(Dev);
    // The messages are compared exactly, so any change to the engine's text breaks these checks.
    EXPECT_EQ(ErrorOf([&] { Q24.GetBit(0, 0); }), "Bits are accesable only for FixelFormat pf1bit");
    EXPECT_EQ(ErrorOf([&] { Q8.SetBit(0, 0, true); }), "bits are accessable only for pixelformat = pf1bit");
    EXPECT_EQ(ErrorOf([&] { Q32.GetPaletteIndex(0, 0); }), "pf32bit is not a Pallette supported Pixel Format");
    EXPECT_EQ(ErrorOf([&] { QDev.GetPaletteIndex(0, 0); }), "pfDevice is not a Pallette supported Pixel Format");
    TPaletteEntry E;
    EXPECT_EQ(ErrorOf([&] { Q24.GetPaletteEntry(0, 0, E); }), "pf24bit is not a Pallette supported Pixel Format");
}

TEST(QuickPixel, PackedFormatsExpandTheirComponents) {
    struct Case {
        TPixelFormat Format;
        std::uint16_t Word;
        TColor Color;
    };
    // Components are scaled to 8 bits: 5-bit 30 becomes 247, 6-bit 62 becomes 251, 1 becomes 8,
    // and full scale becomes 255.
    const Case Cases[] = {
        {pf16bit, 0xFFFF, 0x00FFFFFF},
        {pf16bit, 0x0000, 0},
        {pf16bit, std::uint16_t(30 << 11 | 62 << 5 | 1), RGBToColor(247, 251, 8)},
        {pf15bit, 0x7FFF, 0x00FFFFFF},
        {pf15bit, std::uint16_t(31 << 10 | 30), RGBToColor(255, 0, 247)},
    };
    for (const Case& C : Cases) {
        TBitmap B(1, 1, C.Format);
        StoreWord(B, 0, 0, C.Word);
        TQuickPixel Q(B);
        EXPECT_EQ(Q.GetColor(0, 0), C.Color) << PixelFormatName(C.Format) << " " << C.Word;
        // Raw colour holds the same components in reverse byte order, with a zero top byte.
        EXPECT_EQ(Q.GetRawColor(0, 0), RGBToColor(ColorBlue(C.Color), ColorGreen(C.Color), ColorRed(C.Color)))
            << "raw: alpha 0";
        EXPECT_EQ(Q.GetRGB(0, 0), (TRGBTriple{ColorBlue(C.Color), ColorGreen(C.Color), ColorRed(C.Color)}));
    }
}

TEST(QuickPixel, TrueColourReadsAndWrites) {
    TBitmap B24(2, 2, pf24bit);
    // Three bytes per pixel, so pixel 1 of row 1 begins at offset 3; raw colour keeps byte 0
    // lowest (0x00030201), while GetColor reverses the order.
    std::uint8_t* P = B24.ScanLine(1) + 3;
    P[0] = 1, P[1] = 2, P[2] = 3;
    TQuickPixel Q24(B24);
    EXPECT_EQ(Q24.GetColor(1, 1), 0x00010203u);
    EXPECT_EQ(Q24.GetRawColor(1, 1), 0x00030201u);
    EXPECT_EQ(Q24.GetRGB(1, 1), (TRGBTriple{1, 2, 3}));
    Q24.SetColor(0, 0, RGBToColor(7, 8, 9));
    EXPECT_EQ(B24.GetPixel(0, 0), RGBToColor(7, 8, 9));
    // pf24bit has no alpha byte, so the 0xAA top byte is dropped.
    Q24.SetRawColor(0, 1, 0xAA112233u);
    EXPECT_EQ(B24.GetPixel(0, 1), RGBToColor(0x11, 0x22, 0x33));
    EXPECT_TRUE(Q24.Palette().empty());
    EXPECT_TRUE(Q24.Colors().empty());
    EXPECT_EQ(Q24.PaletteCount(), 0);

    TBitmap B32(2, 1, pf32bit);
    TQuickPixel Q32(B32);
    std::uint8_t* Px = B32.ScanLine(0);
    Px[0] = 0x10, Px[1] = 0x20, Px[2] = 0x30, Px[3] = 0xFF;
    // Byte 3 becomes the top byte of both GetColor and GetRawColor, and bytes 0 to 2 are reversed
    // between the two.
    EXPECT_EQ(Q32.GetColor(0, 0), 0xFF102030u) << "alpha rides in the top byte";
    EXPECT_EQ(Q32.GetRawColor(0, 0), 0xFF302010u);
    Q32.SetColor(0, 0, clBlack);
    EXPECT_EQ(Q32.GetRawColor(0, 0), 0u) << "clBlack writes alpha 0";
    Q32.SetRGB(0, 0, {0, 0, 0});
    EXPECT_EQ(Q32.GetRawColor(0, 0), 0xFF000000u) << "SetRGB writes alpha 255";
    // The alpha 0x80 is kept and the low three bytes are reversed, giving raw 0x80123456.
    Q32.SetColor(1, 0, 0x80563412u);
    EXPECT_EQ(Q32.GetRawColor(1, 0), 0x80123456u);
    Q32.SetRawColor(1, 0, 0x01020304u);
    // A raw value is stored little-endian, with the low byte at Px[4] and alpha at Px[7].
    EXPECT_EQ(Px[4], 0x04);
    EXPECT_EQ(Px[7], 0x01);
}

TEST(QuickPixel, OtherFormatsGoThroughTheDrawingSurface) {
    TBitmap B4(2, 1, pf4bit);
    TQuickPixel Q4(B4);
    // A pf4bit write picks a palette index: the red-heavy colour maps to 9, while the same numbers
    // as a blue-first triple map to 12.
    Q4.SetColor(0, 0, RGBToColor(250, 5, 5));
    Q4.SetRGB(1, 0, {250, 5, 5});  // blue
    EXPECT_EQ(Q4.GetPaletteIndex(0, 0), 9);
    EXPECT_EQ(Q4.GetPaletteIndex(1, 0), 12);
    Q4.SetRawColor(1, 0, 0x00FFFF00u);  // raw: red and green, i.e. yellow
    EXPECT_EQ(Q4.GetColor(1, 0), RGBToColor(255, 255, 0));

    TBitmap Dev(1, 1, pfCustom);
    TQuickPixel QD(Dev);
    QD.SetColor(0, 0, RGBToColor(1, 2, 3));
    EXPECT_EQ(QD.GetColor(0, 0), RGBToColor(1, 2, 3));
    // Here GetRawColor returns the same value as GetColor, unlike the pf24bit path.
    EXPECT_EQ(QD.GetRawColor(0, 0), 0x00010203u);
    EXPECT_EQ(QD.GetRGB(0, 0), (TRGBTriple{3, 2, 1}));

    TBitmap Mono(2, 1, pf1bit);
    TQuickPixel QM(Mono);
    // On pf1bit, grey 100 gives a clear bit and grey 200 gives a set bit.
    QM.SetColor(0, 0, RGBToColor(100, 100, 100));
    QM.SetColor(1, 0, RGBToColor(200, 200, 200));
    EXPECT_FALSE(QM.GetBit(0, 0));
    EXPECT_TRUE(QM.GetBit(1, 0));
}

TEST(QuickPixel, RowTableIsFetchedOnce) {
    TBitmap B(3, 4, pf24bit);
    TQuickPixel Q(B);
    ASSERT_EQ(Q.ScanLines().size(), 4u);
    // The table holds one pointer per row, each equal to what B.ScanLine returns for that row.
    for (int y = 0; y < 4; ++y) EXPECT_EQ(Q.ScanLines()[std::size_t(y)], B.ScanLine(y));
    TBitmap Empty;
    // A default-constructed bitmap yields an empty row table.
    TQuickPixel QE(Empty);
    EXPECT_TRUE(QE.ScanLines().empty());
}
