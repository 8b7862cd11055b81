// The WebP reader, checked against files written by libwebp's own encoders.
#include "support/LibraryImageMakers.h"
#include "support/PeakMemory.h"

#include "engine/Bitmap.h"
#include "engine/Stream.h"
#include "engine/TessoraError.h"
#include "engine/formats/Readers.h"
#include "engine/srGraphics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace fixtures;

namespace {

// Pixel bytes in the order a 32-bit bitmap keeps them, blue first. For a 24-bit bitmap, PixelOf
// fills A with 255.
struct TBgra {
    std::uint8_t B, G, R, A;
};

// A picture with a colour ramp, a fully transparent top-left quarter and a half-transparent
// bottom row (when Alpha is set).
Bytes Picture(int W, int H, bool Alpha) {
    Bytes P;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint8_t A = 255;
            if (Alpha && x < W / 2 && y < H / 2) A = 0;
            // This test comes after the quarter's test, so the bottom row is 128 even where it
            // would fall inside the transparent quarter.
            if (Alpha && y == H - 1) A = 128;
            // Each pixel is four bytes B, G, R, A, with no row padding: blue ramps with x, green
            // with y, and red stays 200. For W = 13, x = 12 gives blue 12 * 255 / 13 = 235.
            P.insert(P.end(), {std::uint8_t(x * 255 / W), std::uint8_t(y * 255 / H), 200, A});
        }
    return P;
}

TBgra PixelOf(const Bytes& P, int W, int X, int Y) {
    // The source buffer is tightly packed at four bytes per pixel, unlike the bitmap's padded
    // rows.
    const std::size_t i = (std::size_t(Y) * std::size_t(W) + std::size_t(X)) * 4;
    return {P[i], P[i + 1], P[i + 2], P[i + 3]};
}

TBgra PixelOf(const TBitmap& B, int X, int Y) {
    // ScanLine takes care of the bitmap's row padding. A 24-bit pixel has no alpha byte, so it
    // reads as opaque.
    const std::uint8_t* Row = B.ScanLine(Y);
    if (B.PixelFormat() == pf32bit) return {Row[4 * X], Row[4 * X + 1], Row[4 * X + 2], Row[4 * X + 3]};
    return {Row[3 * X], Row[3 * X + 1], Row[3 * X + 2], 255};
}

TBitmap Decode(const Bytes& Data) {
    TGraphic Graphic;
    ReadWebp(Data.data(), Data.size(), Graphic);
    // Only the image is kept. ReadWebp reports failure by throwing, which DecodeError relies on.
    return std::move(Graphic.Image);
}

// Only an ETessoraError becomes text. Any other exception still fails the test, and a successful
// decode gives "no error".
std::string DecodeError(const Bytes& Data) {
    try {
        Decode(Data);
    } catch (const ETessoraError& E) {
        return E.what();
    }
    return "no error";
}

}  // namespace

TEST(WebpReader, LosslessWithAlphaKeepsEveryPixelAndAlphaByte) {
    constexpr int W = 13, H = 9;  // odd width: rows are not a multiple of 4 pixels
    const Bytes Source = Picture(W, H, true);
    const TBitmap B = Decode(MakeWebp(W, H, Source, true));
    ASSERT_EQ(B.PixelFormat(), pf32bit);
    ASSERT_EQ(B.Width(), W);
    ASSERT_EQ(B.Height(), H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const TBgra Want = PixelOf(Source, W, x, y), Got = PixelOf(B, x, y);
            ASSERT_EQ(Got.A, Want.A) << x << "," << y;
            // For a fully transparent source pixel only the alpha is compared, not the colour.
            if (Want.A) {
                ASSERT_TRUE(Got.B == Want.B && Got.G == Want.G && Got.R == Want.R) << x << "," << y;
            }
        }
}

TEST(WebpReader, OpaqueFilesAreTwentyFourBitAndLossyAlphaIsKept) {
    constexpr int W = 21, H = 10;  // 24-bit rows of 63 bytes are padded to 64
    const Bytes Opaque = Picture(W, H, false);
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckCoding = [&](bool Lossless) {
        const TBitmap B = Decode(MakeWebp(W, H, Opaque, Lossless, false));
        ASSERT_EQ(B.PixelFormat(), pf24bit) << Lossless;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const TBgra Want = PixelOf(Opaque, W, x, y), Got = PixelOf(B, x, y);
                // The bound applies to the sum of the three channel errors, not to each channel.
                const int Tolerance = Lossless ? 0 : 48;  // lossy: chroma is subsampled
                ASSERT_LE(std::abs(Got.B - Want.B) + std::abs(Got.G - Want.G) + std::abs(Got.R - Want.R), Tolerance)
                    << x << "," << y;
            }
    };
    for (bool Lossless : {false, true}) {
        SCOPED_TRACE(Lossless ? "lossless" : "lossy");
        CheckCoding(Lossless);
    }
    const Bytes Translucent = Picture(W, H, true);
    // In Picture(21, 10, true), pixel (0, 0) lies in the transparent quarter, (20, 0) lies right
    // of it (x >= 10), and (3, 9) is on the half-transparent bottom row, hence 0, 255 and 128.
    const TBitmap Lossy = Decode(MakeWebp(W, H, Translucent, false, true));
    ASSERT_EQ(Lossy.PixelFormat(), pf32bit);
    EXPECT_EQ(PixelOf(Lossy, 0, 0).A, 0);
    EXPECT_EQ(PixelOf(Lossy, W - 1, 0).A, 255);
    EXPECT_EQ(PixelOf(Lossy, 3, H - 1).A, 128);
}

TEST(WebpReader, AnimationGivesItsFirstFrameOnTheCanvas) {
    constexpr int W = 8, H = 6;
    Bytes Red, Blue, RedInAFrame;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Red.insert(Red.end(), {0, 0, 255, 255});
            Blue.insert(Blue.end(), {255, 0, 0, 255});
            // The red region spans x 2..5 and y 1..3. Pixels outside it are all zero bytes, so
            // they are fully transparent.
            const bool Inside = x >= 2 && x < 6 && y >= 1 && y < 4;
            RedInAFrame.insert(RedInAFrame.end(),
                               {0, 0, std::uint8_t(Inside ? 255 : 0), std::uint8_t(Inside ? 255 : 0)});
        }
    // Red comes first, then blue twice, and every pixel must read red, so later frames must not
    // reach the result. With no transparency the result must be 24-bit.
    const TBitmap Opaque = Decode(MakeWebpAnimation(W, H, {Red, Blue, Blue}));
    ASSERT_EQ(Opaque.PixelFormat(), pf24bit);
    ASSERT_EQ(Opaque.Width(), W);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(PixelOf(Opaque, x, y).R, 255) << x << "," << y;

    const TBitmap Framed = Decode(MakeWebpAnimation(W, H, {RedInAFrame, Blue}));
    ASSERT_EQ(Framed.PixelFormat(), pf32bit);
    EXPECT_EQ(PixelOf(Framed, 0, 0).A, 0);
    EXPECT_EQ(PixelOf(Framed, 2, 1).A, 255);
    EXPECT_EQ(PixelOf(Framed, 2, 1).R, 255);
    // (6, 1) is the first column right of the red region, so the canvas there stays transparent.
    EXPECT_EQ(PixelOf(Framed, 6, 1).A, 0);
}

// A canvas of Side x Side pixels whose only frame is one pixel at (X, Y), padded past the
// size check: a small file that asks for a large canvas.
Bytes LargeCanvasOneFrame(int Side, int X, int Y, const Bytes& Bgra) {
    const Bytes Still = MakeWebp(1, 1, Bgra, true);
    // Skips the 12-byte RIFF header ("RIFF", size, "WEBP") and keeps the VP8L chunk with its own
    // tag and size.
    const Bytes Frame(Still.begin() + 12, Still.end());  // its VP8L chunk
    const auto U24 = [](Bytes& B, int V) {
        // Appends a 24-bit little-endian field.
        B.insert(B.end(), {std::uint8_t(V), std::uint8_t(V >> 8), std::uint8_t(V >> 16)});
    };
    const auto Chunk = [](const char* Tag, const Bytes& Body) {
        Bytes C(Tag, Tag + 4);
        const std::size_t N = Body.size();
        C.insert(C.end(), {std::uint8_t(N), std::uint8_t(N >> 8), std::uint8_t(N >> 16), std::uint8_t(N >> 24)});
        C.insert(C.end(), Body.begin(), Body.end());
        // An odd-sized body gets one pad byte, which the size field does not count.
        if (N % 2) C.push_back(0);
        return C;
    };
    // A flags byte and three zero bytes, followed by the canvas width and height, each stored
    // minus one.
    Bytes Canvas = {0x12, 0, 0, 0};  // animation, alpha
    U24(Canvas, Side - 1);
    U24(Canvas, Side - 1);
    Bytes Anmf;
    // Frame offsets are stored halved, so an odd X or Y would land one pixel left or up. X = 4 is
    // stored as 2 and read back as 4.
    U24(Anmf, X / 2);
    U24(Anmf, Y / 2);
    // Frame width and height minus one, both 0 for the 1x1 frame. Then come a duration of 100 and
    // a zero flags byte.
    U24(Anmf, 0);
    U24(Anmf, 0);
    U24(Anmf, 100);
    Anmf.push_back(0);
    Anmf.insert(Anmf.end(), Frame.begin(), Frame.end());
    Bytes Body = {'W', 'E', 'B', 'P'};
    // The XPAD size for Side = 6000 is 36,000,000 / 16384 = 2197, plus 16, giving 2213 zero bytes.
    for (const Bytes& C : {Chunk("VP8X", Canvas), Chunk("ANIM", Bytes(6, 0)), Chunk("ANMF", Anmf),
                           Chunk("XPAD", Bytes(std::size_t(Side) * Side / 16384 + 16, 0))})
        Body.insert(Body.end(), C.begin(), C.end());
    Bytes File = {'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after the size field itself, starting with "WEBP".
    const std::size_t N = Body.size();
    File.insert(File.end(), {std::uint8_t(N), std::uint8_t(N >> 8), std::uint8_t(N >> 16), std::uint8_t(N >> 24)});
    File.insert(File.end(), Body.begin(), Body.end());
    return File;
}

// The first frame of an animation is all that is decoded, in place on the one canvas bitmap:
// a large canvas costs that bitmap and not the decoder's two canvases besides.
TEST(WebpReader, ALargeCanvasCostsOneCanvasAndItsFirstFrameLandsInPlace) {
    constexpr int Side = 6000;  // 144 MB as a 32-bit bitmap
    const Bytes File = LargeCanvasOneFrame(Side, 4, 2, {10, 20, 30, 255});
    const long Before = PeakMemoryKiB();
    const TBitmap B = Decode(File);
    // Peak growth in MiB. 6000 * 6000 * 4 bytes is about 137 MiB, so the bound of 250 admits one
    // canvas but not three (about 412).
    const long Growth = (PeakMemoryKiB() - Before) / 1024;
    ASSERT_EQ(B.Width(), Side);
    ASSERT_EQ(B.PixelFormat(), pf32bit);
    // The frame's pixel was BGRA {10, 20, 30, 255}, so red reads 30 at (4, 2).
    EXPECT_EQ(PixelOf(B, 4, 2).R, 30);
    EXPECT_EQ(PixelOf(B, 4, 2).A, 255);
    EXPECT_EQ(PixelOf(B, 3, 2).A, 0);
    EXPECT_EQ(PixelOf(B, Side - 1, Side - 1).A, 0);
    EXPECT_LT(Growth, 250);
}

TEST(WebpReader, DamagedTruncatedAndImplausibleFilesFail) {
    constexpr int W = 32, H = 32;
    const Bytes Good = MakeWebp(W, H, Picture(W, H, true), true);
    EXPECT_THAT(DecodeError(Bytes(Good.begin(), Good.begin() + long(Good.size() / 2))), StartsWith("WebP:"));
    // 20 bytes covers the RIFF header plus the chunk's tag and size, with none of its body.
    EXPECT_THAT(DecodeError(Bytes(Good.begin(), Good.begin() + 20)), StartsWith("WebP:"));
    EXPECT_EQ(DecodeError(MakePng({4, 4}, std::vector<Bytes>(4, Bytes(12, 0)))), "WebP: the file is not a WebP image.");
    Bytes Damaged = Good;
    // x * 31 + 7 never equals x modulo 256, since 30x is even and would have to equal 249 plus a
    // multiple of 256. So every byte from offset 30 on changes.
    for (std::size_t i = 30; i < Damaged.size(); ++i) Damaged[i] = std::uint8_t(Damaged[i] * 31 + 7);
    EXPECT_THAT(DecodeError(Damaged), StartsWith("WebP:"));

    // A simple lossless file: the 14-bit sides follow the signature byte at offset 20.
    ASSERT_EQ(std::string(Good.begin() + 12, Good.begin() + 16), "VP8L");
    Bytes Huge = Good;
    // Both 14-bit fields become 0x3FFF, declaring 16384 x 16384 pixels. The alpha flag at bit 28
    // is copied from the file, and the three bits above it are left zero.
    const std::uint32_t Bits = 0x3FFFu | (0x3FFFu << 14) | (std::uint32_t(Huge[24] >> 4 & 1) << 28);
    for (int i = 0; i < 4; ++i) Huge[std::size_t(21 + i)] = std::uint8_t(Bits >> (8 * i));
    EXPECT_THAT(DecodeError(Huge), HasSubstr("too small for the image size it declares"));
}

TEST(WebpReader, LoadsThroughTheRegistryUnderItsExtension) {
    constexpr int W = 5, H = 4;
    TMemoryStream Stream(MakeWebp(W, H, Picture(W, H, true), true));
    std::unique_ptr<TGraphic> Graphic;
    std::string Error;
    // The extension is passed with its dot and in mixed case.
    ASSERT_TRUE(LoadGraphicFromStream(Stream, ".WebP", Graphic, Error)) << Error;
    EXPECT_EQ(Graphic->Image.Width(), W);
}
