// The readers built on libpng, libjpeg, giflib and libtiff, and the PNG writer, checked
// against files the libraries themselves write.
#include "support/LibraryImageMakers.h"

#include "engine/Bitmap.h"
#include "engine/ImageWriters.h"
#include "engine/TessoraError.h"
#include "engine/formats/Readers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace fixtures;

namespace {

// Hands the reader the buffer's start and length and lets it fill a fresh graphic in place. A
// reader reports failure by throwing, so any ETessoraError goes straight to the caller.
TGraphic Decode(TGraphicReader Reader, const Bytes& Data) {
    TGraphic Graphic;
    Reader(Data.data(), Data.size(), Graphic);
    return Graphic;
}

// Returns the reader's exception message, or the literal "no error" when decoding succeeds, so a
// message expectation fails with a readable value. Only ETessoraError is caught; any other
// exception escapes and fails the test.
std::string DecodeError(TGraphicReader Reader, const Bytes& Data) {
    try {
        Decode(Reader, Data);
    } catch (const ETessoraError& E) {
        return E.what();
    }
    return "no error";
}

// Keeps the leading Fraction of the bytes, rounding down. For example, 1000 bytes at 0.6 keep 600.
// Data is taken by value, so the caller's buffer stays whole.
Bytes Truncated(Bytes Data, double Fraction) {
    Data.resize(std::size_t(double(Data.size()) * Fraction));
    return Data;
}

// Reads the fourth byte of pixel X's four-byte group, so it is meaningful only for 32-bit bitmaps.
std::uint8_t Alpha(const TBitmap& B, int X, int Y) { return B.ScanLine(Y)[4 * X + 3]; }

// Colours compared with a tolerance, for lossy formats.
void ExpectNear(TColor Actual, TColor Expected, int Tolerance) {
    // Each channel is checked on its own, so a failure names the channel that drifted.
    EXPECT_NEAR(ColorRed(Actual), ColorRed(Expected), Tolerance);
    EXPECT_NEAR(ColorGreen(Actual), ColorGreen(Expected), Tolerance);
    EXPECT_NEAR(ColorBlue(Actual), ColorBlue(Expected), Tolerance);
}

// ----------------------------------------------------------------------------- PNG

// Sample c of pixel (x, y) at a bit depth, covering the whole range of small depths.
unsigned Sample(int X, int Y, int C, int Depth) {
    // Mixes coordinates and channel so that neighbouring pixels and channels differ, and the 3 * X
    // * Y term breaks a purely linear pattern. For example, (1, 0, 0) gives V = 7.
    const unsigned V = unsigned(X * 7 + Y * 13 + C * 5 + 3 * X * Y);
    // For depths of 8 and up, V * 37 keeps its low byte to spread values over 0..255; at (1, 0, 0)
    // that is 259 & 0xFF = 3. Smaller depths take V modulo 2^Depth, so every value fits: 7 at
    // depth 2 becomes 3.
    return Depth >= 8 ? (V * 37) & 0xFF : V % (1u << Depth);
}

// The 8-bit value of a sample as the reader must deliver it.
unsigned Expanded(unsigned V, int Depth) {
    // Scales a small sample so that its maximum reaches 255: 1 bit times 255, 2 bits times 85 (3 *
    // 85 = 255), 4 bits times 17 (15 * 17 = 255). Depth 16 falls to the default like depth 8,
    // because Sample gives 8-bit values there and 16-bit rows repeat that byte.
    switch (Depth) {
    case 1: return V * 255;
    case 2: return V * 85;
    case 4: return V * 17;
    default: return V;
    }
}

// Samples per pixel for each colour type; grey and palette images fall to the default of one.
int Channels(int ColorType) {
    switch (ColorType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// Each entry is derived from its index, so the expected colour of a pixel is found by looking up
// the same index the rows store.
std::vector<png_color> TestPalette(int Count) {
    std::vector<png_color> P;
    for (int i = 0; i < Count; ++i)
        P.push_back({png_byte(i * 31 % 256), png_byte(255 - i * 17 % 256), png_byte(i * 3)});
    return P;
}

// Packed PNG rows of the Sample pattern; 16-bit samples repeat their byte (v * 257).
std::vector<Bytes> PngRows(int W, int H, int ColorType, int Depth) {
    std::vector<Bytes> Rows;
    const int N = Channels(ColorType);
    for (int y = 0; y < H; ++y) {
        // The row length rounds packed bits up to whole bytes: W = 11, one channel at depth 2 is
        // 22 bits, giving 3 bytes.
        Bytes Row((std::size_t(W) * N * Depth + 7) / 8, 0);
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < N; ++c) {
                const unsigned V = Sample(x, y, c, Depth);
                const std::size_t i = std::size_t(x) * N + c;
                if (Depth == 16) {
                    // Both bytes hold V, so the 16-bit sample is V * 257; taking its high byte, or
                    // dividing by 257, gives V back exactly.
                    Row[2 * i] = Row[2 * i + 1] = std::uint8_t(V);
                } else if (Depth == 8) {
                    Row[i] = std::uint8_t(V);
                } else {
                    // Samples are packed most significant bit first. At depth 2, sample i = 5
                    // starts at bit 10, so it lands in byte 1 shifted left by 8 - 2 - 2 = 4.
                    const std::size_t Bit = i * Depth;
                    Row[Bit / 8] |= std::uint8_t(V << (8 - Depth - Bit % 8));
                }
            }
        Rows.push_back(Row);
    }
    return Rows;
}

// One table row: a PNG colour type, its bit depth, and the pixel format the reader must choose for
// it.
struct TPngCase {
    int ColorType, Depth;
    TPixelFormat Format;
};

// Lets gtest name a failing parameter by colour type and depth instead of dumping its raw bytes.
void PrintTo(const TPngCase& Case, std::ostream* Out) {
    *Out << "colour type " << Case.ColorType << ", depth " << Case.Depth;
}

class PngTable : public ::testing::TestWithParam<TPngCase> {};

TEST_P(PngTable, DeliversTheFormatAndColoursOfEachColourTypeAndDepth) {
    const TPngCase Case = GetParam();
    const int W = 11, H = 5;
    TPngSpec Spec{W, H, Case.ColorType, Case.Depth};
    // The palette has one entry for every value a Depth-bit index can take, so each Sample value
    // is a valid index.
    if (Case.ColorType == PNG_COLOR_TYPE_PALETTE) Spec.Palette = TestPalette(1 << Case.Depth);
    // The file is written by libpng through MakePng and read back by the reader under test.
    const TGraphic G = Decode(ReadPng, MakePng(Spec, PngRows(W, H, Case.ColorType, Case.Depth)));
    const TBitmap& B = G.Image;
    ASSERT_EQ(B.PixelFormat(), Case.Format);
    ASSERT_EQ(B.Width(), W);
    ASSERT_EQ(B.Height(), H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            TColor Expected;
            // For palette images the expected colour is the entry of the stored index. Grey and
            // grey-alpha images check only channel 0, expanded to 8 bits. Colour images use depth
            // 8 even for 16-bit files, since Sample gives the same values at both depths.
            if (Case.ColorType == PNG_COLOR_TYPE_PALETTE) {
                const png_color P = Spec.Palette[Sample(x, y, 0, Case.Depth)];
                Expected = RGBToColor(P.red, P.green, P.blue);
            } else if (Channels(Case.ColorType) <= 2) {
                const std::uint8_t V = std::uint8_t(Expanded(Sample(x, y, 0, Case.Depth), Case.Depth));
                Expected = RGBToColor(V, V, V);
            } else {
                Expected = RGBToColor(std::uint8_t(Sample(x, y, 0, 8)), std::uint8_t(Sample(x, y, 1, 8)),
                                      std::uint8_t(Sample(x, y, 2, 8)));
            }
            // Only the low 24 bits, the RGB part of TColor, are compared.
            ASSERT_EQ(B.GetPixel(x, y) & 0xFFFFFF, Expected) << "pixel " << x << "," << y;
            // Only 32-bit results carry alpha; grey-alpha cases come back as pf8bit, so their
            // alpha channel goes unchecked here.
            if (Case.Format == pf32bit) {
                ASSERT_EQ(Alpha(B, x, y), Sample(x, y, 3, 8));
            }
        }
    // No transparency chunk is written in these cases, so no transparent colour may be declared.
    EXPECT_FALSE(B.HasDeclaredTransparentColor());
}

// Depth 2 maps to pf4bit, and 16-bit samples are reduced to the 8-bit formats. Grey with alpha
// becomes pf8bit, while RGB with alpha keeps its alpha as pf32bit.
INSTANTIATE_TEST_SUITE_P(
    AllPairs, PngTable,
    ::testing::Values(TPngCase{PNG_COLOR_TYPE_GRAY, 1, pf1bit}, TPngCase{PNG_COLOR_TYPE_GRAY, 2, pf4bit},
                      TPngCase{PNG_COLOR_TYPE_GRAY, 4, pf4bit}, TPngCase{PNG_COLOR_TYPE_GRAY, 8, pf8bit},
                      TPngCase{PNG_COLOR_TYPE_GRAY, 16, pf8bit}, TPngCase{PNG_COLOR_TYPE_RGB, 8, pf24bit},
                      TPngCase{PNG_COLOR_TYPE_RGB, 16, pf24bit}, TPngCase{PNG_COLOR_TYPE_PALETTE, 1, pf1bit},
                      TPngCase{PNG_COLOR_TYPE_PALETTE, 2, pf4bit}, TPngCase{PNG_COLOR_TYPE_PALETTE, 4, pf4bit},
                      TPngCase{PNG_COLOR_TYPE_PALETTE, 8, pf8bit}, TPngCase{PNG_COLOR_TYPE_GRAY_ALPHA, 8, pf8bit},
                      TPngCase{PNG_COLOR_TYPE_GRAY_ALPHA, 16, pf8bit}, TPngCase{PNG_COLOR_TYPE_RGB_ALPHA, 8, pf32bit},
                      TPngCase{PNG_COLOR_TYPE_RGB_ALPHA, 16, pf32bit}));

// A 1-bit grey file must come back monochrome, and an 8-bit grey file's palette must hold equal
// red, green and blue in every entry.
TEST(PngReader, GreyOneBitIsMonochromeAndGreyPalettesAreGrey) {
    const Bytes Data = MakePng({9, 2, PNG_COLOR_TYPE_GRAY, 1}, PngRows(9, 2, PNG_COLOR_TYPE_GRAY, 1));
    EXPECT_TRUE(Decode(ReadPng, Data).Image.Monochrome());
    const TBitmap Grey =
        Decode(ReadPng, MakePng({3, 1, PNG_COLOR_TYPE_GRAY, 8}, PngRows(3, 1, PNG_COLOR_TYPE_GRAY, 8))).Image;
    for (const TPaletteEntry& E : Grey.Palette()) ASSERT_TRUE(E.peRed == E.peGreen && E.peGreen == E.peBlue);
}

// A 13 x 11 image is not a multiple of the 8 x 8 Adam7 grid, so the interlace passes have partial
// blocks; the result must still match the plain file.
TEST(PngReader, InterlacedFileGivesTheSamePixels) {
    const auto Rows = PngRows(13, 11, PNG_COLOR_TYPE_RGB, 8);
    TPngSpec Spec{13, 11, PNG_COLOR_TYPE_RGB, 8};
    const TBitmap Plain = Decode(ReadPng, MakePng(Spec, Rows)).Image;
    Spec.Interlaced = true;
    const TBitmap Interlaced = Decode(ReadPng, MakePng(Spec, Rows)).Image;
    for (int y = 0; y < 11; ++y)
        ASSERT_EQ(0, std::memcmp(Plain.ScanLine(y), Interlaced.ScanLine(y), 13 * 3)) << "row " << y;
}

TEST(PngReader, TransparencyChunkNamesTheTransparentColour) {
    TPngSpec Indexed{4, 1, PNG_COLOR_TYPE_PALETTE, 8};
    Indexed.Palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    Indexed.TransAlpha = {255, 128, 0};  // half-transparent entry 1 is not the transparent colour
    const Bytes IndexedFile = MakePng(Indexed, {Bytes{0, 1, 2, 0}});
    // Only entry 2 has alpha 0, so its colour (70, 80, 90) is the one the reader must report as
    // transparent.
    EXPECT_EQ(Decode(ReadPng, IndexedFile).Image.TransparentColor() & 0xFFFFFF, RGBToColor(70, 80, 90));

    TPngSpec Grey{2, 1, PNG_COLOR_TYPE_GRAY, 4};
    Grey.HasTransColor = true;
    // Grey value 5 at 4 bits expands to 5 * 17 = 85, which is the transparent colour checked
    // below.
    Grey.TransColor.gray = 5;
    // 0x5F packs the two 4-bit pixels 5 and 15 into one byte.
    const TBitmap G = Decode(ReadPng, MakePng(Grey, {Bytes{0x5F}})).Image;
    EXPECT_TRUE(G.HasDeclaredTransparentColor());
    EXPECT_EQ(G.TransparentColor() & 0xFFFFFF, RGBToColor(85, 85, 85));

    TPngSpec Opaque = Indexed;
    // With only entries 0 and 1 given alpha, entry 2 stays opaque and entry 1 is only half
    // transparent. No entry is fully transparent, so no colour is declared.
    Opaque.TransAlpha = {255, 128};
    EXPECT_FALSE(Decode(ReadPng, MakePng(Opaque, {Bytes{0, 1, 2, 0}})).Image.HasDeclaredTransparentColor());
}

// Builds just the PNG signature and an IHDR chunk with big-endian width and height, with no image
// data after it. It is used to reach the reader's checks on header values.
Bytes PngHeaderOnly(std::uint32_t Width, std::uint32_t Height, std::uint8_t Depth, std::uint8_t ColorType) {
    Bytes D = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t V : {Width, Height})
        for (int s = 24; s >= 0; s -= 8) D.push_back(std::uint8_t(V >> s));
    // These are the bit depth and colour type, followed by seven zero bytes: the compression,
    // filter and interlace methods and the four-byte CRC.
    D.insert(D.end(), {Depth, ColorType, 0, 0, 0, 0, 0, 0, 0});
    return D;
}

TEST(PngReader, RejectsBadFilesWithAClearMessage) {
    // RGB at depth 4 is not an allowed PNG combination, and colour type 5 does not exist; both
    // give the reader's own colour-format message.
    EXPECT_EQ(DecodeError(ReadPng, PngHeaderOnly(4, 4, 4, PNG_COLOR_TYPE_RGB)), "Invalid color format in PNG file.");
    EXPECT_EQ(DecodeError(ReadPng, PngHeaderOnly(4, 4, 8, 5)), "Invalid color format in PNG file.");
    // 60000 x 60000 is over the size limit. 16000 x 16000 passes that limit, but a file with no
    // image data is too small for it.
    EXPECT_THAT(DecodeError(ReadPng, PngHeaderOnly(60000, 60000, 8, PNG_COLOR_TYPE_RGB)), HasSubstr("exceeds"));
    EXPECT_THAT(DecodeError(ReadPng, PngHeaderOnly(16000, 16000, 8, PNG_COLOR_TYPE_RGB)), HasSubstr("too small"));
    // Data that is not PNG at all, and files cut or damaged inside, get messages with the "PNG:"
    // prefix.
    EXPECT_THAT(DecodeError(ReadPng, Bytes{'G', 'I', 'F'}), StartsWith("PNG:"));

    const Bytes Good = MakePng({40, 40, PNG_COLOR_TYPE_RGB, 8}, PngRows(40, 40, PNG_COLOR_TYPE_RGB, 8));
    EXPECT_THAT(DecodeError(ReadPng, Truncated(Good, 0.6)), StartsWith("PNG:"));
    EXPECT_THAT(DecodeError(ReadPng, Truncated(Good, 0.02)), StartsWith("PNG:"));
    Bytes Corrupt = Good;
    // XOR with 0x5A changes every byte in the range, starting past the 33 bytes of signature and
    // header chunk.
    for (std::size_t i = 60; i < 90; ++i) Corrupt[i] ^= 0x5A;
    EXPECT_THAT(DecodeError(ReadPng, Corrupt), StartsWith("PNG:"));
}

// ----------------------------------------------------------------------------- JPEG

// 16 x 16 image of four flat quadrants, so lossy coding keeps the colours close.
Bytes Quadrants(int Components, const std::vector<Bytes>& Colors) {
    Bytes S;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Bytes& C = Colors[std::size_t((y / 8) * 2 + x / 8)];
            S.insert(S.end(), C.begin(), C.begin() + Components);
        }
    return S;
}

TEST(JpegReader, GreyRgbAndProgressiveFiles) {
    const Bytes Grey = MakeJpeg({16, 16, 1, JCS_GRAYSCALE}, Quadrants(1, {{0}, {90}, {180}, {255}}));
    const TBitmap G = Decode(ReadJpeg, Grey).Image;
    ASSERT_EQ(G.PixelFormat(), pf8bit);
    for (const TPaletteEntry& E : G.Palette()) ASSERT_TRUE(E.peRed == E.peGreen && E.peGreen == E.peBlue);
    // Pixel (12, 3) lies in the top-right quadrant, stored as 90, and (3, 12) in the bottom-left
    // one, stored as 180. The sample points sit away from quadrant edges, so a tolerance of 3
    // suffices.
    ExpectNear(G.GetPixel(12, 3), RGBToColor(90, 90, 90), 3);
    ExpectNear(G.GetPixel(3, 12), RGBToColor(180, 180, 180), 3);

    const std::vector<Bytes> Colors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {250, 200, 40}};
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckColours = [&](bool Progressive) {
        // The last field chooses a progressive or a baseline encoding of the same colours.
        TJpegSpec Spec{16, 16, 3, JCS_RGB, Progressive};
        const TBitmap B = Decode(ReadJpeg, MakeJpeg(Spec, Quadrants(3, Colors))).Image;
        ASSERT_EQ(B.PixelFormat(), pf24bit);
        // Colour JPEG subsamples and quantises chroma, so each channel gets a tolerance of 8.
        ExpectNear(B.GetPixel(3, 3), RGBToColor(255, 0, 0), 8);
        ExpectNear(B.GetPixel(12, 3), RGBToColor(0, 255, 0), 8);
        ExpectNear(B.GetPixel(3, 12), RGBToColor(0, 0, 255), 8);
        ExpectNear(B.GetPixel(12, 12), RGBToColor(250, 200, 40), 8);
    };
    for (bool Progressive : {false, true}) {
        // SCOPED_TRACE labels any failure with the encoding it came from.
        SCOPED_TRACE(Progressive ? "progressive" : "baseline");
        CheckColours(Progressive);
    }
}

TEST(JpegReader, CmykFilesWithAndWithoutTheAdobeInversion) {
    // Red, green, blue, white in inks: Adobe files store 255 for no ink, others 0.
    const std::vector<Bytes> Inks = {{0, 255, 255, 0}, {255, 0, 255, 0}, {255, 255, 0, 0}, {0, 0, 0, 0}};
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckInks = [&](bool Adobe) {
        std::vector<Bytes> Stored = Inks;
        // With the marker, every stored ink value is inverted, so "no ink" goes from 0 to 255. The
        // reader must undo this only when the marker is present.
        if (Adobe)
            for (Bytes& C : Stored)
                for (auto& V : C) V = std::uint8_t(255 - V);
        TJpegSpec Spec{16, 16, 4, JCS_CMYK};
        Spec.AdobeMarker = Adobe;
        const TBitmap B = Decode(ReadJpeg, MakeJpeg(Spec, Quadrants(4, Stored))).Image;
        // Four-component CMYK must be converted to 24-bit RGB rather than kept as four channels.
        ASSERT_EQ(B.PixelFormat(), pf24bit);
        ExpectNear(B.GetPixel(3, 3), RGBToColor(255, 0, 0), 8);
        ExpectNear(B.GetPixel(12, 3), RGBToColor(0, 255, 0), 8);
        ExpectNear(B.GetPixel(3, 12), RGBToColor(0, 0, 255), 8);
        ExpectNear(B.GetPixel(12, 12), clWhite, 8);
    };
    for (bool Adobe : {true, false}) {
        SCOPED_TRACE(Adobe ? "Adobe marker" : "no Adobe marker");
        CheckInks(Adobe);
    }
}

TEST(JpegReader, TruncatedDamagedAndOversizedFilesFail) {
    Bytes Noise(64 * 48 * 3);
    // A fixed seed makes the noise, and so the file and its cut points, the same on every run.
    // Noise compresses poorly, so both cuts land inside the scan data.
    std::srand(7);
    for (auto& V : Noise) V = std::uint8_t(std::rand());
    const Bytes Good = MakeJpeg({64, 48, 3, JCS_RGB}, Noise);
    EXPECT_THAT(DecodeError(ReadJpeg, Truncated(Good, 0.5)), StartsWith("JPEG:"));
    EXPECT_THAT(DecodeError(ReadJpeg, Truncated(Good, 0.05)), StartsWith("JPEG:"));
    // A PNG signature fed to the JPEG reader must also fail with the JPEG prefix.
    EXPECT_THAT(DecodeError(ReadJpeg, Bytes{0x89, 'P', 'N', 'G'}), StartsWith("JPEG:"));
    // Lying frame headers: beyond the limits, and far more blocks than the data can code.
    const auto WithSize = [&](std::uint8_t High, std::uint8_t Low) {
        Bytes Lying = Good;
        // Scans for the first SOF0 marker, FF C0, starting past the two-byte start marker. In its
        // frame header, height sits at +5/+6 and width at +7/+8, both big-endian. The i + 9 bound
        // keeps those writes inside the buffer.
        for (std::size_t i = 2; i + 9 < Lying.size(); ++i)
            if (Lying[i] == 0xFF && Lying[i + 1] == 0xC0) {
                Lying[i + 5] = Lying[i + 7] = High;
                Lying[i + 6] = Lying[i + 8] = Low;
                break;
            }
        return Lying;
    };
    EXPECT_THAT(DecodeError(ReadJpeg, WithSize(0xEA, 0x60)), HasSubstr("exceeds"));    // 60000
    EXPECT_THAT(DecodeError(ReadJpeg, WithSize(0x3E, 0x80)), HasSubstr("too small"));  // 16000
}

// ----------------------------------------------------------------------------- GIF

std::vector<GifColorType> GifPalette() { return {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}; }

// Index (x + 2y) % 4 uses all four palette entries and shifts the pattern by two on each row.
Bytes FramePixels(int W, int H) {
    Bytes P;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) P.push_back(std::uint8_t((x + 2 * y) % 4));
    return P;
}

TEST(GifReader, FirstFrameAsEightBitsWithTheFilePalette) {
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckFrame = [&](bool Interlaced) {
        // A 5 x 11 screen holds a 5 x 11 frame at the origin, with -1 meaning no transparent index
        // and the four-colour palette.
        TGifSpec Spec{5, 11, 0, 0, 0, 5, 11, Interlaced, -1, GifPalette()};
        const TBitmap B = Decode(ReadGif, MakeGif(Spec, FramePixels(5, 11))).Image;
        ASSERT_EQ(B.PixelFormat(), pf8bit);
        ASSERT_EQ(B.Width(), 5);
        ASSERT_EQ(B.Height(), 11);
        // Palette entry 1 must match the file's red entry, with a zero fourth byte.
        EXPECT_EQ(B.Palette()[1], (TPaletteEntry{255, 0, 0, 0}));
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 5; ++x) ASSERT_EQ(B.ScanLine(y)[x], (x + 2 * y) % 4) << x << "," << y;
        EXPECT_FALSE(B.HasDeclaredTransparentColor());
    };
    for (bool Interlaced : {false, true}) {
        SCOPED_TRACE(Interlaced ? "interlaced" : "not interlaced");
        CheckFrame(Interlaced);
    }
}

TEST(GifReader, SmallFrameIsPlacedOnTheScreenFilledWithTheTransparentIndex) {
    // An 8 x 6 screen holds a 3 x 4 frame at left 2, top 1, with transparent index 3. The screen
    // pixels outside the frame must hold index 3, which is blue in GifPalette.
    TGifSpec Spec{8, 6, 0, 2, 1, 3, 4, false, 3, GifPalette()};
    const TBitmap B = Decode(ReadGif, MakeGif(Spec, FramePixels(3, 4))).Image;
    ASSERT_EQ(B.Width(), 8);
    ASSERT_EQ(B.Height(), 6);
    EXPECT_EQ(B.TransparentColor() & 0xFFFFFF, RGBToColor(0, 0, 255));
    // Pixels (0, 0) and (7, 5) lie outside the frame, so they hold the fill index.
    EXPECT_EQ(B.ScanLine(0)[0], 3);
    EXPECT_EQ(B.ScanLine(1)[2], 0);  // frame pixel (0, 0)
    EXPECT_EQ(B.ScanLine(1)[3], 1);  // frame pixel (1, 0)
    EXPECT_EQ(B.ScanLine(5)[7], 3);
}

TEST(GifReader, TruncatedAndOversizedFilesFail) {
    Bytes Noise(40 * 40);
    // Multiplying by 7919 scatters the four indexes so the data does not compress to almost
    // nothing.
    for (std::size_t i = 0; i < Noise.size(); ++i) Noise[i] = std::uint8_t((i * 7919) % 4);
    const Bytes Good = MakeGif({40, 40, 0, 0, 0, 40, 40, false, -1, GifPalette()}, Noise);
    EXPECT_THAT(DecodeError(ReadGif, Truncated(Good, 0.5)), StartsWith("GIF:"));
    EXPECT_THAT(DecodeError(ReadGif, Truncated(Good, 0.03)), StartsWith("GIF:"));
    // A logical screen far beyond what the file can fill is cropped to the frame.
    Bytes HugeScreen = Good;
    // Bytes 6 to 9 are the logical screen width and height, little-endian, so both become 0xEA60 =
    // 60000.
    HugeScreen[6] = HugeScreen[8] = 0x60;
    HugeScreen[7] = HugeScreen[9] = 0xEA;
    const TBitmap Cropped = Decode(ReadGif, HugeScreen).Image;
    EXPECT_EQ(std::make_pair(Cropped.Width(), Cropped.Height()), std::make_pair(40, 40));
    // Lying frame sizes: beyond the limits, and more pixels than the data can code.
    const std::size_t Descriptor = 13 + 3 * 4;
    ASSERT_EQ(Good[Descriptor], 0x2C);
    const auto WithFrame = [&](std::uint8_t Low, std::uint8_t High) {
        Bytes Lying = Good;
        // The frame's width is at +5/+6 and its height at +7/+8, both little-endian.
        Lying[Descriptor + 5] = Lying[Descriptor + 7] = Low;
        Lying[Descriptor + 6] = Lying[Descriptor + 8] = High;
        return Lying;
    };
    EXPECT_THAT(DecodeError(ReadGif, WithFrame(0x60, 0xEA)), HasSubstr("exceeds"));    // 60000
    EXPECT_THAT(DecodeError(ReadGif, WithFrame(0x10, 0x27)), HasSubstr("too small"));  // 10000
}

// ----------------------------------------------------------------------------- TIFF

struct TTiffCase {
    // Tolerance is the allowed per-channel difference, which is non-zero only for the lossy JPEG
    // case.
    const char* Name;
    TTiffSpec Spec;
    TPixelFormat Format;
    int Tolerance;
};

// Packed rows of Sample values (16-bit samples as v * 257 in host order).
std::vector<Bytes> TiffRows(const TTiffSpec& S, const std::function<unsigned(int, int, int)>& Value) {
    std::vector<Bytes> Rows;
    for (int y = 0; y < S.Height; ++y) {
        Bytes Row((std::size_t(S.Width) * S.SamplesPerPixel * S.BitsPerSample + 7) / 8, 0);
        for (int x = 0; x < S.Width; ++x)
            for (int c = 0; c < S.SamplesPerPixel; ++c) {
                const unsigned V = Value(x, y, c);
                const std::size_t i = std::size_t(x) * S.SamplesPerPixel + c;
                if (S.BitsPerSample == 16) {
                    const std::uint16_t W = std::uint16_t(V * 257);
                    std::memcpy(&Row[2 * i], &W, 2);
                } else if (S.BitsPerSample == 8) {
                    Row[i] = std::uint8_t(V);
                } else {
                    const std::size_t Bit = i * S.BitsPerSample;
                    Row[Bit / 8] |= std::uint8_t(V << (8 - S.BitsPerSample - Bit % 8));
                }
            }
        Rows.push_back(Row);
    }
    return Rows;
}

void PrintTo(const TTiffCase& Case, std::ostream* Out) { *Out << Case.Name; }

class TiffTable : public ::testing::TestWithParam<TTiffCase> {};

TEST_P(TiffTable, DecodesTheLayout) {
    const TTiffCase& Case = GetParam();
    const TTiffSpec& S = Case.Spec;
    // Sample is called at depth 8 for 16-bit files, because those store V * 257 and must read back
    // as V.
    const int Depth = S.BitsPerSample >= 8 ? 8 : S.BitsPerSample;
    // Flat 16 x 16 blocks keep the JPEG case close to the source away from block edges.
    const auto Value = [&](int x, int y, int c) {
        // When an extra sample exists, it is the last channel. It forms a checkerboard of 8 x 8
        // blocks with alpha 255 and 102.
        if (S.ExtraSample >= 0 && c == S.SamplesPerPixel - 1) return unsigned(((x / 8) + (y / 8)) % 2 ? 255 : 102);
        // JPEG files use 16 x 16 blocks of one value each, so coding loss stays small inside a
        // block.
        const int Block = S.Compression == COMPRESSION_JPEG ? 16 : 1;
        return Sample(x / Block, y / Block, c, Depth);
    };
    TTiffSpec Written = S;
    std::vector<Bytes> Rows = TiffRows(S, Value);
    const bool Associated = S.ExtraSample == EXTRASAMPLE_ASSOCALPHA;
    // Associated alpha stores colour multiplied by alpha with rounding, (V * A + 127) / 255. For
    // example, V = 200 and A = 102 give 20527 / 255 = 80. Indexing x * 4 + c relies on this case
    // having four 8-bit samples.
    if (Associated)  // store premultiplied samples
        for (int y = 0; y < S.Height; ++y)
            for (int x = 0; x < S.Width; ++x)
                for (int c = 0; c < 3; ++c)
                    Rows[y][x * 4 + c] = std::uint8_t((Value(x, y, c) * Value(x, y, 3) + 127) / 255);
    const TBitmap B = Decode(ReadTiff, MakeTiff(Written, Rows)).Image;
    ASSERT_EQ(B.PixelFormat(), Case.Format);
    ASSERT_EQ(B.Width(), S.Width);
    ASSERT_EQ(B.Height(), S.Height);
    for (int y = 0; y < S.Height; ++y)
        for (int x = 0; x < S.Width; ++x) {
            // For JPEG, only pixels 3 to 12 within each 16-pixel block are checked, which skips
            // the ringing near block edges.
            if (S.Compression == COMPRESSION_JPEG && (x % 16 < 3 || x % 16 > 12 || y % 16 < 3 || y % 16 > 12)) continue;
            TColor Expected;
            if (S.Photometric == PHOTOMETRIC_PALETTE) {
                const unsigned i = Value(x, y, 0);
                // The TIFF colour map holds 16-bit entries, and the expected 8-bit colour is their
                // high byte.
                Expected = RGBToColor(std::uint8_t(S.Red[i] >> 8), std::uint8_t(S.Green[i] >> 8),
                                      std::uint8_t(S.Blue[i] >> 8));
            } else if (S.Photometric == PHOTOMETRIC_MINISBLACK || S.Photometric == PHOTOMETRIC_MINISWHITE) {
                unsigned V = Expanded(Value(x, y, 0), Depth);
                // In min-is-white files 0 means white, so the expected grey is inverted.
                if (S.Photometric == PHOTOMETRIC_MINISWHITE) V = 255 - V;
                Expected = RGBToColor(std::uint8_t(V), std::uint8_t(V), std::uint8_t(V));
            } else {
                Expected = RGBToColor(std::uint8_t(Value(x, y, 0)), std::uint8_t(Value(x, y, 1)),
                                      std::uint8_t(Value(x, y, 2)));
            }
            // Premultiplied values lose precision at low alpha.
            const int Tolerance = Case.Tolerance + (Associated ? 2 : 0);
            ExpectNear(B.GetPixel(x, y), Expected, Tolerance);
            if (Case.Format == pf32bit) {
                ASSERT_EQ(Alpha(B, x, y), Value(x, y, S.SamplesPerPixel - 1));
            }
            // After each pixel, any failure so far is repeated with the case name and position.
            // FAIL then returns, so only the first bad pixel is reported.
            if (::testing::Test::HasFailure()) {
                FAIL() << Case.Name << " pixel " << x << "," << y;
            }
        }
}

// The 19 x 17 default is odd in both directions, so rows end inside a byte at small depths and
// strips and tiles have partial edges. An Extra of -1 means no extra sample.
TTiffSpec Tiff(int Spp, int Bits, int Photometric, int Compression = COMPRESSION_NONE, int Extra = -1) {
    TTiffSpec S;
    S.Width = 19;
    S.Height = 17;
    S.SamplesPerPixel = Spp;
    S.BitsPerSample = Bits;
    S.Photometric = Photometric;
    S.Compression = Compression;
    S.ExtraSample = Extra;
    return S;
}

// The map has one entry per possible index. Its 8-bit values are stored times 257 in the 16-bit
// TIFF map, which the test reads back with >> 8.
TTiffSpec PaletteTiff(int Bits) {
    TTiffSpec S = Tiff(1, Bits, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS);
    for (int i = 0; i < (1 << Bits); ++i) {
        S.Red.push_back(std::uint16_t((i * 40 % 256) * 257));
        S.Green.push_back(std::uint16_t((255 - i * 9 % 256) * 257));
        S.Blue.push_back(std::uint16_t((i * 70 % 256) * 257));
    }
    return S;
}

TTiffSpec Special(TTiffSpec S, bool Tiled, int RowsPerStrip) {
    S.Tiled = Tiled;
    S.RowsPerStrip = RowsPerStrip;
    // The JPEG case grows to 32 x 32, two by two whole 16 x 16 blocks, which the edge filter in
    // the test relies on.
    if (S.Compression == COMPRESSION_JPEG) S.Width = S.Height = 32;
    return S;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffTable,
    ::testing::Values(
        TTiffCase{"bilevel fax", Tiff(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4), pf1bit, 0},
        TTiffCase{"grey 2", Tiff(1, 2, PHOTOMETRIC_MINISBLACK), pf4bit, 0},
        TTiffCase{"grey 4", Tiff(1, 4, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS), pf4bit, 0},
        TTiffCase{"grey 8", Tiff(1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW), pf8bit, 0},
        TTiffCase{"grey 16", Tiff(1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE), pf8bit, 0},
        TTiffCase{"palette 4", PaletteTiff(4), pf4bit, 0}, TTiffCase{"palette 8", PaletteTiff(8), pf8bit, 0},
        TTiffCase{"rgb 8", Tiff(3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW), pf24bit, 0},
        TTiffCase{"rgb 16", Tiff(3, 16, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE), pf24bit, 0},
        TTiffCase{"rgba unassociated", Tiff(4, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, EXTRASAMPLE_UNASSALPHA), pf32bit,
                  0},
        TTiffCase{"rgba associated", Tiff(4, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, EXTRASAMPLE_ASSOCALPHA), pf32bit, 0},
        TTiffCase{"rgb tiled", Special(Tiff(3, 8, PHOTOMETRIC_RGB), true, 0), pf24bit, 0},
        TTiffCase{"jpeg ycbcr", Special(Tiff(3, 8, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG), false, 16), pf24bit, 10}));

// Reads the first IFD offset from bytes 4 to 7 as little-endian and walks its 12-byte entries
// after the two-byte count. It returns where the matching entry's value field starts, at +8. It
// returns 0 when the tag is absent, which no entry can start at.
std::size_t TiffTagValueOffset(const Bytes& File, std::uint16_t Tag) {
    const auto U16 = [&](std::size_t i) { return std::uint16_t(File[i] | File[i + 1] << 8); };
    const std::size_t Ifd = File[4] | File[5] << 8 | File[6] << 16 | std::size_t(File[7]) << 24;
    for (std::size_t e = 0; e < U16(Ifd); ++e) {
        const std::size_t Entry = Ifd + 2 + 12 * e;
        if (U16(Entry) == Tag) return Entry + 8;
    }
    return 0;
}

TEST(TiffReader, TruncatedDamagedAndOversizedFilesFail) {
    TTiffSpec S = Tiff(3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW);
    S.Width = S.Height = 64;
    const Bytes Good =
        MakeTiff(S, TiffRows(S, [](int x, int y, int c) { return unsigned((x * 31 + y * 17 + c) % 256); }));
    // TiffTagValueOffset reads only little-endian files, so the file must begin with 'I'.
    ASSERT_EQ(Good[0], 'I');
    EXPECT_THAT(DecodeError(ReadTiff, Truncated(Good, 0.5)), StartsWith("TIFF:"));
    EXPECT_THAT(DecodeError(ReadTiff, Truncated(Good, 0.01)), StartsWith("TIFF:"));
    Bytes Huge = Good;
    // Both dimension values get 0xEA60 = 60000 in their two low bytes. The original value of 64
    // leaves the high bytes zero, so the result is 60000 whether the tag is stored as SHORT or
    // LONG.
    for (std::uint16_t Tag : {std::uint16_t(TIFFTAG_IMAGEWIDTH), std::uint16_t(TIFFTAG_IMAGELENGTH)}) {
        const std::size_t At = TiffTagValueOffset(Huge, Tag);
        ASSERT_NE(At, 0u);
        Huge[At] = 0x60;
        Huge[At + 1] = 0xEA;
    }
    EXPECT_THAT(DecodeError(ReadTiff, Huge), HasSubstr("exceeds"));
}

// ----------------------------------------------------------------------------- metafiles

TEST(MetafileReader, RecognisesBothKindsAndRejectsOtherData) {
    // An EMF record of type 1 with size 88 at offset 4 and the " EMF" signature at offset 40 must
    // be recognised.
    Bytes Emf(88, 0);
    Emf[0] = 1;
    Emf[4] = 88;
    std::memcpy(&Emf[40], " EMF", 4);
    EXPECT_EQ(Decode(ReadMetafile, Emf).Kind, TGraphic::TKind::Metafile);
    // A placeable WMF header, padded to 22 bytes, is followed by the start of a standard metafile
    // header and then zero padding to 40 bytes.
    Bytes Wmf = {0xD7, 0xCD, 0xC6, 0x9A};
    Wmf.resize(22, 0);
    Wmf.insert(Wmf.end(), {1, 0, 9, 0, 0, 3});
    Wmf.resize(40, 0);
    EXPECT_EQ(Decode(ReadMetafile, Wmf).Kind, TGraphic::TKind::Metafile);
    // A hundred 'A' bytes and a two-byte buffer are both refused with the metafile prefix.
    EXPECT_THAT(DecodeError(ReadMetafile, Bytes(100, 0x41)), StartsWith("Metafile:"));
    EXPECT_THAT(DecodeError(ReadMetafile, Bytes{1, 0}), StartsWith("Metafile:"));
}

// ----------------------------------------------------------------------------- PNG writer

TEST(PngWriter, RoundTripsEveryPixelFormat) {
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckFormat = [&](TPixelFormat Format) {
        TBitmap Source(13, 7, Format);
        // The expected colours are read back from Source after SetPixel, so the precision that
        // 15-bit and 16-bit storage loses is already in them.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                Source.SetPixel(x, y, RGBToColor(std::uint8_t(x * 19), std::uint8_t(y * 36), std::uint8_t(x * y * 3)));
        if (Format == pf32bit)
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 13; ++x) Source.ScanLine(y)[4 * x + 3] = std::uint8_t(x * 20 + y);
        const TBitmap Back = Decode(ReadPng, EncodePng(Source)).Image;
        const bool Indexed = Format == pf1bit || Format == pf4bit || Format == pf8bit;
        // Indexed formats and pf32bit must come back unchanged, while 15, 16 and 24 bits all come
        // back as pf24bit.
        EXPECT_EQ(Back.PixelFormat(), Indexed || Format == pf32bit ? Format : pf24bit) << PixelFormatName(Format);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                ASSERT_EQ(Back.GetPixel(x, y) & 0xFFFFFF, Source.GetPixel(x, y) & 0xFFFFFF) << PixelFormatName(Format);
                if (Format == pf32bit) {
                    ASSERT_EQ(Alpha(Back, x, y), Alpha(Source, x, y));
                }
            }
    };
    for (TPixelFormat Format : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(PixelFormatName(Format));
        CheckFormat(Format);
    }
    // An empty default bitmap cannot be encoded and must throw.
    EXPECT_THROW(EncodePng(TBitmap()), ETessoraError);
}

TEST(PngWriter, SavePngWritesAReadableFile) {
    // The file is written to a temporary path and read back through its bytes, which tests
    // SavePng's file handling on top of EncodePng.
    TTempFile File("saved.png");
    TBitmap Source(3, 2, pf24bit);
    Source.SetPixel(2, 1, RGBToColor(1, 2, 3));
    SavePng(Source, File.Path());
    EXPECT_EQ(Decode(ReadPng, File.Read()).Image.GetPixel(2, 1), RGBToColor(1, 2, 3));
}

}  // namespace
