// PNG streams of icon images with their AND mask folded in, read back with libpng's own
// simplified decoder, so the check does not lean on our PNG reader.
#include "engine/Bitmap.h"
#include "engine/ImageWriters.h"
#include "engine/TessoraError.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// ColourType stays -1 and Rgba empty when the stream is too short or libpng rejects it.
struct TDecoded {
    int ColourType = -1;
    int Width = 0, Height = 0;
    Bytes Rgba;
    std::uint32_t At(int X, int Y) const {
        const std::uint8_t* P = Rgba.data() + (std::size_t(Y) * std::size_t(Width) + std::size_t(X)) * 4;
        // Packs the four RGBA bytes with red in the low byte and alpha in the top byte.
        return std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 | std::uint32_t(P[2]) << 16 | std::uint32_t(P[3]) << 24;
    }
};

TDecoded DecodeWithLibpng(const Bytes& Png) {
    TDecoded D;
    // 26 bytes reach the IHDR colour type: 8 signature + 4 length + 4 chunk type + 4 width + 4
    // height + 1 bit depth puts it at index 25.
    if (Png.size() < 26) return D;
    D.ColourType = Png[25];
    png_image Image;
    std::memset(&Image, 0, sizeof Image);
    // The simplified libpng API needs a zeroed struct with its version set before reading.
    Image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&Image, Png.data(), Png.size())) return D;
    // Setting the format after the header is read makes libpng convert any colour type to 8-bit
    // RGBA.
    Image.format = PNG_FORMAT_RGBA;
    D.Width = int(Image.width);
    D.Height = int(Image.height);
    D.Rgba.resize(PNG_IMAGE_SIZE(Image));
    // On failure the pixels are dropped, so the test's size assertion fails instead of reading
    // garbage.
    if (!png_image_finish_read(&Image, nullptr, D.Rgba.data(), 0, nullptr)) D.Rgba.clear();
    return D;
}

TBitmap Mask(int W, int H) {
    TBitmap M(W, H, pf1bit);
    M.SetMonochrome(true);
    // Every bit cleared, so every pixel is opaque until SetTransparent sets its bit.
    for (int y = 0; y < H; ++y) std::memset(M.ScanLine(y), 0, M.RowStride());
    return M;
}

// Bits run most significant first, so X = 0 is bit 0x80 of byte 0.
void SetTransparent(TBitmap& M, int X, int Y) { M.ScanLine(Y)[X >> 3] |= std::uint8_t(0x80 >> (X & 7)); }

// Pixels as the pipeline leaves them: opaque pixels in the colour Paint gives, transparent
// ones (the left column) black. Black also appears as an opaque colour at (1, 0).
struct TCase {
    const char* Name;
    TPixelFormat Format;
    TColor (*Paint)(int X, int Y);
    int ColourType;
};

TColor Colourful(int X, int Y) { return RGBToColor(std::uint8_t(X * 30), std::uint8_t(Y * 40), 200); }
TColor Greys(int X, int Y) {
    return RGBToColor(std::uint8_t(X * 30 + Y), std::uint8_t(X * 30 + Y), std::uint8_t(X * 30 + Y));
}
TColor BlackAndWhite(int X, int Y) { return (X + Y) % 2 ? clWhite : clBlack; }

class IconPng : public ::testing::TestWithParam<TCase> {};

}  // namespace

TEST_P(IconPng, TransparentPixelsAndOnlyThoseComeBackTransparent) {
    const TCase& C = GetParam();
    constexpr int W = 9, H = 5;
    TBitmap Image(W, H, C.Format == pf32bit ? pf32bit : pf24bit);
    TBitmap M = Mask(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Column 0 and (1, 0) are both black but only column 0 is transparent, so the encoder
            // must follow the mask rather than the colour.
            Image.SetPixel(x, y, x == 0 || (x == 1 && y == 0) ? clBlack : C.Paint(x, y));
            if (x == 0) SetTransparent(M, x, y);
            // In the 32-bit case, alpha agrees with the mask.
            if (C.Format == pf32bit) Image.ScanLine(y)[4 * x + 3] = x == 0 ? 0 : 255;
        }
    // Palette formats are painted in 24 bits and converted afterwards, so the expected colours are
    // read back through GetPixel on the converted image.
    if (C.Format != pf32bit && C.Format != pf24bit) Image.SetPixelFormat(C.Format);

    const TDecoded D = DecodeWithLibpng(EncodeIconPng(Image, M));
    ASSERT_EQ(D.Rgba.size(), std::size_t(W * H * 4)) << C.Name;
    // Every depth, palette ones included, must come out with the RGBA colour type.
    EXPECT_EQ(D.ColourType, C.ColourType) << C.Name;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint32_t Got = D.At(x, y);
            if (x == 0) {
                ASSERT_EQ(Got >> 24, 0u) << C.Name << " " << x << "," << y;
            } else {
                ASSERT_EQ(Got >> 24, 255u) << C.Name << " " << x << "," << y;
                ASSERT_EQ(Got & 0xFFFFFF, Image.GetPixel(x, y)) << C.Name << " " << x << "," << y;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, IconPng,
                         ::testing::Values(TCase{"32-bit", pf32bit, Colourful, PNG_COLOR_TYPE_RGB_ALPHA},
                                           TCase{"24-bit", pf24bit, Colourful, PNG_COLOR_TYPE_RGB_ALPHA},
                                           TCase{"grey", pf24bit, Greys, PNG_COLOR_TYPE_RGB_ALPHA},
                                           TCase{"black and white", pf24bit, BlackAndWhite, PNG_COLOR_TYPE_RGB_ALPHA},
                                           TCase{"256 colours", pf8bit, Colourful, PNG_COLOR_TYPE_RGB_ALPHA},
                                           TCase{"16 colours", pf4bit, Colourful, PNG_COLOR_TYPE_RGB_ALPHA}),
                         [](const ::testing::TestParamInfo<TCase>& Info) {
                             // Test names may hold only letters, digits and underscores, so spaces
                             // and hyphens become underscores.
                             std::string Name = Info.param.Name;
                             for (char& c : Name)
                                 if (c == ' ' || c == '-') c = '_';
                             return Name;
                         });

TEST(IconPngErrors, AMaskOfAnotherSizeIsRefused) {
    // A 3 x 3 mask for a 4 x 4 image must throw rather than encode.
    EXPECT_THROW(EncodeIconPng(TBitmap(4, 4, pf24bit), Mask(3, 3)), ETessoraError);
}
