/*
 * Checks the small-image sharpening step. Its strength and blur radius depend on icon size and on
 * the amount. It must steepen a soft grey ramp while leaving flat areas unchanged, and leave a
 * single-colour disc with fading alpha byte-for-byte unchanged. Icon making must apply it only to
 * filtered images of 48 pixels or less. Make builds the input bitmaps and Steepest measures them;
 * SharpenStepFor, SharpenSmallImage and MakeIconImages are the code being checked.
 */
#include "engine/Sharpen.h"
#include "engine/clTessora.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// W x H, straight BGRA from a function of the pixel.
template <typename TPixel> TBitmap Make(int W, int H, TPixel Pixel) {
    // Pixel receives x, y and a pointer to that pixel's four bytes, at offset 4 * x of scan line
    // y.
    TBitmap Image(W, H, pf32bit);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) Pixel(x, y, Image.ScanLine(y) + 4 * x);
    return Image;
}

// Largest absolute step in byte 0 (blue) between horizontal neighbours of one row; for the grey
// ramp below it is 35 before sharpening.
int Steepest(const TBitmap& Image, int Row) {
    int Most = 0;
    for (int x = 1; x < Image.Width(); ++x)
        Most = std::max(Most, std::abs(Image.ScanLine(Row)[4 * x] - Image.ScanLine(Row)[4 * (x - 1)]));
    return Most;
}

}  // namespace

TEST(Sharpen, StrongerAndTighterAtSixteenThanAtFortyEight) {
    // A null step means no sharpening: a size above 48 and an amount of 0 both give none. Strength
    // grows linearly with the amount, as the doubling check at 16 pixels shows.
    const auto At16 = SharpenStepFor(16, 1), At24 = SharpenStepFor(24, 1), At48 = SharpenStepFor(48, 1);
    ASSERT_TRUE(At16 && At24 && At48);
    EXPECT_GT(At16->Strength, At24->Strength);
    EXPECT_GT(At24->Strength, At48->Strength);
    EXPECT_LT(At16->Sigma, At48->Sigma);
    EXPECT_DOUBLE_EQ(SharpenStepFor(16, 2)->Strength, 2 * At16->Strength);
    EXPECT_FALSE(SharpenStepFor(49, 1));
    EXPECT_FALSE(SharpenStepFor(16, 0));
}

TEST(Sharpen, SteepensASoftEdgeWithoutDarkeningClearEdgesOrTouchingAlpha) {
    // A grey ramp from 60 to 200 over four columns, opaque.
    TBitmap Ramp = Make(16, 16, [](int x, int, std::uint8_t* P) {
        // x = 6 gives 60, then 95, 130 and 165, and x = 10 reaches 200, so each row rises by 35
        // per column between columns 6 and 10 and is flat elsewhere.
        const int V = std::clamp(60 + (x - 6) * 35, 60, 200);
        P[0] = P[1] = P[2] = std::uint8_t(V), P[3] = 255;
    });
    const int Before = Steepest(Ramp, 5);
    // Every row holds the same ramp; row 5 stands for all of them.
    SharpenSmallImage(Ramp, 16, 1);
    EXPECT_GT(Steepest(Ramp, 5), Before);
    EXPECT_EQ(Ramp.ScanLine(5)[0], 60);  // flat parts stay
    EXPECT_EQ(Ramp.ScanLine(5)[4 * 15], 200);

    // One colour fading to clear: every pixel keeps that colour and its alpha (a mask on
    // straight colours would pull the fringe towards the clear pixels' black).
    const auto Disc = [](int x, int y, std::uint8_t* P) {
        const int D = (x - 8) * (x - 8) + (y - 8) * (y - 8);
        // Alpha is 255 up to a squared distance of 20 from (8, 8). At D = 41 it is 255 - 21 * 12 =
        // 3, and from D = 42 outward it is 0, where the colour is zeroed too.
        P[0] = 40, P[1] = 180, P[2] = 220, P[3] = std::uint8_t(std::clamp(255 - (D - 20) * 12, 0, 255));
        if (P[3] == 0) P[0] = P[1] = P[2] = 0;
    };
    const TBitmap Want = Make(16, 16, Disc);
    TBitmap Got = Make(16, 16, Disc);
    // At the strongest amount a single colour still has no edge to steepen, so the result must
    // match an untouched copy.
    SharpenSmallImage(Got, 16, MaxSharpenAmount);
    for (int y = 0; y < 16; ++y) ASSERT_EQ(0, std::memcmp(Want.ScanLine(y), Got.ScanLine(y), 16 * 4)) << "row " << y;
}

TEST(Sharpen, OnlyFilteredImagesOfFortyEightPixelsAndBelow) {
    const TBitmap Source = Make(100, 100, [](int x, int y, std::uint8_t* P) {
        // A checkerboard of 7-pixel cells holding 20 and 230, so every downscaled image has edges
        // that sharpening can change.
        P[0] = P[1] = P[2] = std::uint8_t((x / 7 + y / 7) % 2 ? 230 : 20), P[3] = 255;
    });
    TConvertSettings Plain;
    Plain.Sizes = {{64, 64}, {48, 48}, {16, 16}, {-1, -1}};
    TConvertSettings Sharp = Plain;
    Sharp.Sharpen = 1;
    TConvertSettings Nearest = Sharp;
    Nearest.Filter = sfNONE;
    const TIconImages A = MakeIconImages(Source, Plain), B = MakeIconImages(Source, Sharp),
                      C = MakeIconImages(Source, Nearest), D = MakeIconImages(Source, [&] {
                                                               TConvertSettings S = Plain;
                                                               S.Filter = sfNONE;
                                                               return S;
                                                           }());
    const auto Same = [](const TBitmap& X, const TBitmap& Y) {
        for (int y = 0; y < X.Height(); ++y)
            if (std::memcmp(X.ScanLine(y), Y.ScanLine(y), std::size_t(X.Width()) * 4) != 0) return false;
        return true;
    };
    ASSERT_EQ(4u, B.Images.size());
    EXPECT_TRUE(Same(A.Images[0], B.Images[0])) << "64 px";
    EXPECT_FALSE(Same(A.Images[1], B.Images[1])) << "48 px";
    EXPECT_FALSE(Same(A.Images[2], B.Images[2])) << "16 px";
    EXPECT_TRUE(Same(A.Images[3], B.Images[3])) << "the source's own size (capped, not scaled)";
    // With sfNONE the sharpening setting has no effect: plain and sharpened settings give
    // identical images at every size.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(Same(D.Images[i], C.Images[i])) << "no filter, image " << i;
}
