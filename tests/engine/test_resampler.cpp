// The filtered resampler against a plain double-precision evaluation of the same two-pass
// filter, on random images of every filter, reduction, enlargement and odd sizes.
#include "engine/Resampler.h"
#include "engine/TessoraError.h"
#include "engine/srGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

namespace {

// The seven kernels every sweep below runs through; sfNONE is left out because a resample with it
// is expected to throw.
const TStretchFilter AllFilters[] = {sfBox, sfTriangle, sfHermite, sfBell, sfSpline, sfLanczos3, sfMitchell};

// Planes of doubles, index [c][y][x] flattened.
struct TPlanes {
    // Width and Height are the plane's size in pixels; the plane count comes only from the size
    // the caller gives V.
    int Width = 0, Height = 0;
    std::vector<double> V;
    // Plane c comes first, then row y, then column x, so one plane's rows lie next to each other;
    // for a 4 x 2 plane, At(1, 3, 1) is element (1*2 + 1)*4 + 3 = 15.
    double& At(int c, int x, int y) { return V[(std::size_t(c) * Height + y) * Width + x]; }
};

// Folds an out-of-range index back into 0..n-1, repeating until it lands inside; with n = 4, -1
// becomes 1, 4 becomes 3, and 9 becomes -2 and then 2.
int Mirror(int j, int n) {
    // With a single pixel, every index maps to it.
    if (n == 1) return 0;
    while (j < 0 || j >= n) j = j < 0 ? -j : 2 * n - 1 - j;
    return j;
}

// One output sample of one axis, straight from the definition: pixel centres map onto pixel
// centres (scale new/old), kernel widened by 1/scale and weighted by scale when reducing,
// weights normalised by their sum, clamped to 0..255.
double FilterAxis(const std::function<double(int)>& Read, int Old, int New, int i, TStretchFilter F) {
    // Scale above 1 enlarges and below 1 reduces; 200 -> 32 gives 0.16.
    const double Scale = double(New) / double(Old);
    const double Support = FilterSupport(F);
    // The centre of output pixel i, measured in source pixels; for 200 -> 32 and i = 0 it is 0.5 /
    // 0.16 - 0.5 = 2.625.
    const double Center = (i + 0.5) / Scale - 0.5;
    const bool Reducing = Scale < 1;
    // When reducing, the kernel is stretched by 1/Scale, so at 0.16 it reaches 6.25 times its
    // support on each side.
    const double Width = Reducing ? Support / Scale : Support;
    const double FScale = Reducing ? 1 / Scale : 1;
    double Sum = 0, Weights = 0;
    // Runs over every source index the stretched kernel can reach; indices past either edge are
    // read through Mirror.
    for (int j = int(std::floor(Center - Width)); j <= int(std::ceil(Center + Width)); ++j) {
        // The extra division by FScale cancels out against the division by Weights; only the
        // kernel's shape over the stretched distance changes the result.
        const double W = Reducing ? FilterKernel(F, (Center - j) / FScale) / FScale : FilterKernel(F, Center - j);
        Weights += W;
        Sum += W * Read(Mirror(j, Old));
    }
    // Dividing by the sum of the weights means a flat row comes out exactly flat, even for kernels
    // with negative lobes.
    return std::clamp(Sum / Weights, 0.0, 255.0);
}

// The reference does the horizontal pass first into unrounded doubles, then the vertical pass. It
// rounds only once, at the end, so the resampler under test may differ by at most its own
// rounding.
TBitmap Reference(const TBitmap& Source, int NewWidth, int NewHeight, TStretchFilter F) {
    const int W = Source.Width(), H = Source.Height();
    // Holds the intermediate result: already the new width, but still the old height, with three
    // colour planes.
    TPlanes Tmp{NewWidth, H, std::vector<double>(std::size_t(3) * NewWidth * H)};
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < NewWidth; ++x)
                Tmp.At(c, x, y) =
                    FilterAxis([&](int sx) { return double(Source.ScanLine(y)[3 * sx + c]); }, W, NewWidth, x, F);
    // Only bytes 0..2 of each 4-byte pixel are written; the alpha byte is never compared against
    // this image.
    TBitmap Out(NewWidth, NewHeight, pf32bit);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < NewHeight; ++y)
            for (int x = 0; x < NewWidth; ++x)
                Out.ScanLine(y)[4 * x + c] =
                    std::uint8_t(std::lround(FilterAxis([&](int sy) { return Tmp.At(c, x, sy); }, H, NewHeight, y, F)));
    return Out;
}

// The same seed always gives the same image, so a failure can be rerun exactly; every byte of a
// 24-bit row is random.
TBitmap RandomImage(int W, int H, unsigned Seed) {
    std::mt19937 Random(Seed);
    TBitmap B(W, H, pf24bit);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < 3 * W; ++x) B.ScanLine(y)[x] = std::uint8_t(Random());
    return B;
}

struct TSizes {
    int W, H, NewW, NewH;
};

TEST(Resampler, StaysWithinOneOfTheExactFilterOnRandomImages) {
    // Covers reduction, enlargement, a single source pixel, equal sizes (13 x 17), extreme aspect
    // ratios, and a 3000-wide source reduced to 16, where each output pixel spans about 187 source
    // pixels.
    const TSizes Cases[] = {{200, 150, 32, 24}, {37, 23, 64, 48}, {1, 1, 5, 3},   {1, 7, 16, 16},    {64, 9, 16, 30},
                            {13, 17, 13, 17},   {9, 300, 40, 7},  {2, 2, 3, 255}, {3000, 40, 16, 12}};
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckRow = [](const TSizes& S, TStretchFilter F, unsigned Seed) {
        const TBitmap Source = RandomImage(S.W, S.H, Seed);
        const TBitmap Result = ResampleBitmap(Source, S.NewW, S.NewH, F);
        const TBitmap Expected = Reference(Source, S.NewW, S.NewH, F);
        // The resampler always returns 32-bit output, whatever the source format.
        ASSERT_EQ(Result.PixelFormat(), pf32bit);
        ASSERT_EQ(Result.Width(), S.NewW);
        ASSERT_EQ(Result.Height(), S.NewH);
        for (int y = 0; y < S.NewH; ++y)
            for (int x = 0; x < 4 * S.NewW; ++x) {
                const int Got = Result.ScanLine(y)[x], Want = Expected.ScanLine(y)[x];
                // Byte 3 of each pixel is alpha, which this output is expected to leave at 0; the
                // colour bytes may differ from the reference by one step of rounding.
                if (x % 4 == 3)
                    ASSERT_EQ(Got, 0) << "alpha";
                else
                    ASSERT_LE(std::abs(Got - Want), 1) << "at byte " << x << "," << y;
            }
    };
    // Each case-and-filter pair gets its own seed, so no two rows use the same random image.
    unsigned Seed = 1;
    for (const TSizes& S : Cases)
        for (TStretchFilter F : AllFilters) {
            SCOPED_TRACE("filter " + std::to_string(F) + ", " + std::to_string(S.W) + "x" + std::to_string(S.H) +
                         " -> " + std::to_string(S.NewW) + "x" + std::to_string(S.NewH));
            CheckRow(S, F, Seed++);
        }
}

// Every filter normalises its weights, so a constant colour must come out exactly unchanged, not
// just within one step.
TEST(Resampler, FlatImagesStayFlatWithEveryFilter) {
    TBitmap Flat(50, 30, pf24bit);
    Flat.SetBrushColor(RGBToColor(200, 17, 96));
    Flat.FillRect({0, 0, 50, 30});
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckRow = [&](TStretchFilter F, int W, int H) {
        const TBitmap R = ResampleBitmap(Flat, W, H, F);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) ASSERT_EQ(R.GetPixel(x, y), RGBToColor(200, 17, 96)) << x << "," << y;
    };
    for (TStretchFilter F : AllFilters)
        for (const auto& [W, H] : {std::pair{7, 5}, std::pair{120, 77}}) {
            SCOPED_TRACE("filter " + std::to_string(F) + " into " + std::to_string(W) + "x" + std::to_string(H));
            CheckRow(F, W, H);
        }
}

// For each format, the converted bitmap is resampled directly, and its widening back to 24-bit is
// resampled as well; the two results must match byte for byte. In this way the resampler reads
// each format exactly as the colours it stands for.
TEST(Resampler, ReadsEveryPixelFormatByItsColour) {
    // Wide enough for the rows to be split in whole groups of 32 and 16 pixels and a rest.
    const TBitmap Source = RandomImage(75, 19, 99);
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckFormat = [&](TPixelFormat Format) {
        TBitmap Converted(75, 19, Format);
        Converted.Draw(0, 0, Source);
        TBitmap Wide(75, 19, pf24bit);
        Wide.Draw(0, 0, Converted);
        const TBitmap A = ResampleBitmap(Converted, 11, 29, sfMitchell), B = ResampleBitmap(Wide, 11, 29, sfMitchell);
        // 11 * 4 bytes is one whole output row of 32-bit pixels, alpha included.
        for (int y = 0; y < 29; ++y) ASSERT_EQ(0, std::memcmp(A.ScanLine(y), B.ScanLine(y), 11 * 4)) << "row " << y;
    };
    for (TPixelFormat Format : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf32bit}) {
        SCOPED_TRACE(PixelFormatName(Format));
        CheckFormat(Format);
    }
}

TEST(Resampler, KernelsHaveTheirShapeAndSupport) {
    // The box kernel is half-open: 1 at +0.5, 0 at -0.5.
    EXPECT_EQ(FilterKernel(sfBox, 0.5), 1.0);
    EXPECT_EQ(FilterKernel(sfBox, -0.5), 0.0);
    for (TStretchFilter F : AllFilters) {
        EXPECT_GT(FilterKernel(F, 0), 0.0) << int(F);
        // A point just past the support must weigh nothing, so the support reported by
        // FilterSupport is never smaller than the kernel's reach.
        EXPECT_EQ(FilterKernel(F, FilterSupport(F) + 1e-9), 0.0) << int(F);
        // Exact equality, so each kernel must be computed symmetrically rather than just
        // approximately.
        EXPECT_EQ(FilterKernel(F, -0.3), FilterKernel(F, 0.3)) << int(F);
    }
    EXPECT_DOUBLE_EQ(FilterKernel(sfMitchell, 0), 16.0 / 18.0);
    EXPECT_DOUBLE_EQ(FilterKernel(sfSpline, 1), 1.0 / 6.0);
    // The value at 1.5 is expected to be sinc(1.5) * sinc(1.5 / 3), with sinc(x) = sin(pi x) / (pi
    // x).
    EXPECT_NEAR(FilterKernel(sfLanczos3, 1.5),
                std::sin(1.5 * std::numbers::pi) / (1.5 * std::numbers::pi) * std::sin(0.5 * std::numbers::pi) /
                    (0.5 * std::numbers::pi),
                1e-12);
    EXPECT_EQ(FilterSupport(sfNONE), 0.0);
}

TEST(Resampler, NoFilterIsAnErrorAndAReductionToOnePixelAverages) {
    const TBitmap Source = RandomImage(10, 10, 3);
    EXPECT_THROW(ResampleBitmap(Source, 5, 5, sfNONE), ETessoraError);
    // A box reduction from 10 columns to 1 averages each whole row; byte 0 of the output is
    // compared with the mean of byte 0 of the ten source pixels.
    const TBitmap Column = ResampleBitmap(Source, 1, 10, sfBox);
    for (int y = 0; y < 10; ++y) {
        int Sum = 0;
        for (int x = 0; x < 10; ++x) Sum += Source.ScanLine(y)[3 * x];
        EXPECT_NEAR(Column.ScanLine(y)[0], Sum / 10.0, 1) << y;
    }
    // An empty source still yields the requested size, while a zero target width yields an empty
    // bitmap.
    EXPECT_EQ(ResampleBitmap(TBitmap(), 4, 3, sfBox).Width(), 4);
    EXPECT_TRUE(ResampleBitmap(Source, 0, 3, sfBox).Empty());
}

// Rows alternate between all clear, all set and random bits, so both the rows of one
// colour and the mixed ones are filtered.
TBitmap RandomMask(int W, int H, unsigned Seed, const TPalette& Palette) {
    std::mt19937 Random(Seed);
    TBitmap Mask(W, H, pf1bit);
    Mask.SetPalette(Palette);
    for (int y = 0; y < H; ++y) {
        // Kind 0 clears the whole row and 1 sets the whole row; 2 and 3 set each bit with
        // probability 2 in 5.
        const int Kind = int(Random() % 4);
        for (int x = 0; x < W; ++x) {
            const bool Bit = Kind == 0 ? false : Kind == 1 ? true : Random() % 5 < 2;
            std::uint8_t& Byte = Mask.ScanLine(y)[x >> 3];
            // Pixels are packed most significant bit first, so x = 10 is bit 0x20 of byte 1; bits
            // past the width in the last byte are not touched.
            Byte = std::uint8_t(Bit ? Byte | (0x80u >> (x & 7)) : Byte & ~(0x80u >> (x & 7)));
        }
    }
    return Mask;
}

// Same size, format, palette and pixels (row bytes up to the last pixel).
void ExpectSameBitmap(const TBitmap& A, const TBitmap& B, const std::string& What) {
    ASSERT_EQ(A.Width(), B.Width()) << What;
    ASSERT_EQ(A.Height(), B.Height()) << What;
    ASSERT_EQ(A.PixelFormat(), B.PixelFormat()) << What;
    ASSERT_EQ(A.Palette(), B.Palette()) << What;
    // Only the bytes that hold pixels are compared, so row padding may differ; a 90-pixel 1-bit
    // row compares (90 + 7) / 8 = 12 bytes.
    const std::size_t Bytes = (std::size_t(A.Width()) * StorageBitsPerPixel(A.PixelFormat()) + 7) / 8;
    for (int y = 0; y < A.Height(); ++y)
        ASSERT_EQ(0, std::memcmp(A.ScanLine(y), B.ScanLine(y), Bytes)) << What << ", row " << y;
}

TEST(Resampler, StretcherLeavesTheSourceAndEqualsShrinkingOrZoomingACopy) {
    const TBitmap Colour = RandomImage(90, 61, 7);
    // An 8-bit copy of the colour image, so an indexed source is shrunk as well.
    const TBitmap Indexed = [&] {
        TBitmap B(90, 61, pf8bit);
        B.Draw(0, 0, Colour);
        return B;
    }();
    const TBitmap Mask = RandomMask(90, 61, 8, MonochromePalette());
    const TBitmap Small = RandomImage(11, 7, 10);
    const TStretchFilter Filters[] = {sfBox, sfTriangle, sfHermite, sfBell, sfSpline, sfLanczos3, sfMitchell, sfNONE};
    // Each check is a row of its own; an ASSERT in it ends only that row, the loops go on.
    const auto CheckShrink = [&](TStretchFilter F, const TBitmap* Source, int Box) {
        const std::string What = "filter " + std::to_string(F);
        int W = 0, H = 0;
        // The stretcher is built for the size the shrink function reports, so that both paths aim
        // at the same target.
        ASSERT_TRUE(GetShrinkSize(Source, Box, Box, W, H)) << What << ", box " << Box;
        const TBitmapStretcher Stretcher(Source->Width(), Source->Height(), W, H, F);
        TBitmap Copy;
        CopyBitmap(*Source, Copy);
        ShrinkBitmapToFit(Copy, Box, Box, F);
        ExpectSameBitmap(Stretcher.Stretch(*Source), Copy, What + ", shrunk into " + std::to_string(Box));
    };
    const auto CheckZoom = [&](TStretchFilter F) {
        const std::string What = "filter " + std::to_string(F);
        int W = 0, H = 0;
        ASSERT_TRUE(GetZoomSize(&Small, 48, 48, W, H)) << What;
        TBitmap Copy;
        CopyBitmap(Small, Copy);
        ZoomBitmapToFit(Copy, 48, 48, F);
        const TBitmapStretcher Stretcher(11, 7, W, H, F);
        ExpectSameBitmap(Stretcher.Stretch(Small), Copy, What + ", zoomed");
    };
    for (TStretchFilter F : Filters) {
        for (const auto& [Source, Box] :
             {std::pair{&Colour, 32}, std::pair{&Indexed, 20}, std::pair{&Mask, 16}, std::pair{&Colour, 1}})
            CheckShrink(F, Source, Box);
        CheckZoom(F);
    }
    // Regenerating the image from seed 7 shows that no stretch above altered the shared source.
    ExpectSameBitmap(Colour, RandomImage(90, 61, 7), "source");
}

TEST(Resampler, ASourceOfAnotherSizeIsRefused) {
    // The resampler is fixed to a 10 x 10 source, so an 11 x 10 bitmap must throw rather than be
    // read.
    const TResampler Resampler(10, 10, 4, 4, sfMitchell);
    EXPECT_THROW(Resampler.Resample(RandomImage(11, 10, 4)), ETessoraError);
}

// A random 32-bit image whose alpha is 0 in about a quarter of the pixels and anything else
// in the rest.
TBitmap RandomAlphaImage(int W, int H, unsigned Seed) {
    std::mt19937 Random(Seed);
    TBitmap B(W, H, pf32bit);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint8_t* P = B.ScanLine(y) + 4 * x;
            for (int c = 0; c < 3; ++c) P[c] = std::uint8_t(Random());
            // A zero from the first draw hides the pixel; otherwise alpha is a fresh draw, which
            // can itself be 0.
            P[3] = Random() % 4 == 0 ? 0 : std::uint8_t(Random());
        }
    return B;
}

TEST(VisibleResampler, AnOpaqueSourceGivesTheColoursOfTheOneImageResampler) {
    const TBitmap Source = RandomImage(200, 150, 21);
    const std::vector<TResampleSize> Sizes{{64, 48}, {32, 24}, {16, 12}, {250, 190}};
    for (TStretchFilter F : AllFilters) {
        SCOPED_TRACE("filter " + std::to_string(F));
        const std::vector<std::optional<TBitmap>> Made = TVisibleResampler(Source, std::nullopt, F).Resample(Sizes);
        for (std::size_t i = 0; i < Sizes.size(); ++i) {
            ASSERT_TRUE(Made[i]);
            const TBitmap Alone = ResampleBitmap(Source, Sizes[i].Width, Sizes[i].Height, F);
            for (int y = 0; y < Sizes[i].Height; ++y)
                for (int x = 0; x < Sizes[i].Width; ++x) {
                    const std::uint8_t *A = Made[i]->ScanLine(y) + 4 * x, *B = Alone.ScanLine(y) + 4 * x;
                    // With no key and a 24-bit source, every output pixel is expected to be fully
                    // opaque.
                    ASSERT_EQ(A[3], 255) << x << "," << y;
                    // The colours must match the single-image resampler exactly, not just within
                    // one step.
                    ASSERT_TRUE(A[0] == B[0] && A[1] == B[1] && A[2] == B[2]) << x << "," << y;
                }
        }
    }
}

TEST(VisibleResampler, ColoursAreWeightedByVisibilityAsAnExactFilterWeightsThem) {
    // Premultiplied filtering in double precision: colour = sum(w a c) / sum(w a), alpha = sum(w a).
    const auto Reference = [](const TBitmap& Source, std::optional<TColor> Key, int NewW, int NewH, TStretchFilter F) {
        const int W = Source.Width(), H = Source.Height();
        TPlanes Seen{W, H, std::vector<double>(std::size_t(4) * W * H)};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::uint8_t* P = Source.ScanLine(y) + 4 * x;
                const bool Keyed =
                    Key && (TColor(P[2]) | TColor(P[1]) << 8 | TColor(P[0]) << 16 | TColor(P[3]) << 24) == *Key;
                const double A = Keyed ? 0 : P[3];
                for (int c = 0; c < 3; ++c) Seen.At(c, x, y) = P[c] * A / 255;
                Seen.At(3, x, y) = A;
            }
        TPlanes Across{NewW, H, std::vector<double>(std::size_t(4) * NewW * H)};
        for (int c = 0; c < 4; ++c)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < NewW; ++x)
                    Across.At(c, x, y) = FilterAxis([&](int sx) { return Seen.At(c, sx, y); }, W, NewW, x, F);
        TPlanes Out{NewW, NewH, std::vector<double>(std::size_t(4) * NewW * NewH)};
        for (int c = 0; c < 4; ++c)
            for (int y = 0; y < NewH; ++y)
                for (int x = 0; x < NewW; ++x)
                    Out.At(c, x, y) = FilterAxis([&](int sy) { return Across.At(c, x, sy); }, H, NewH, y, F);
        return Out;
    };
    const TBitmap Source = RandomAlphaImage(90, 70, 22);
    // The key is the first pixel of row 3, so that pixel, and any pixel with the same four bytes,
    // is hidden.
    const TColor Key = TColor(Source.ScanLine(3)[2]) | TColor(Source.ScanLine(3)[1]) << 8 |
                       TColor(Source.ScanLine(3)[0]) << 16 | TColor(Source.ScanLine(3)[3]) << 24;
    const std::vector<TResampleSize> Sizes{{24, 19}, {9, 7}, {120, 100}};
    for (const std::optional<TColor> K : {std::optional<TColor>(), std::optional<TColor>(Key)})
        // Filters without negative lobes: no sum overshoots, so clamping cannot tell them apart.
        for (TStretchFilter F : {sfBox, sfTriangle, sfSpline}) {
            SCOPED_TRACE(std::string(K ? "keyed" : "alpha only") + ", filter " + std::to_string(F));
            const std::vector<std::optional<TBitmap>> Made = TVisibleResampler(Source, K, F).Resample(Sizes);
            for (std::size_t i = 0; i < Sizes.size(); ++i) {
                TPlanes Want = Reference(Source, K, Sizes[i].Width, Sizes[i].Height, F);
                for (int y = 0; y < Sizes[i].Height; ++y)
                    for (int x = 0; x < Sizes[i].Width; ++x) {
                        const std::uint8_t* Got = Made[i]->ScanLine(y) + 4 * x;
                        const double Alpha = Want.At(3, x, y);
                        ASSERT_LE(std::abs(Got[3] - Alpha), 1.0) << x << "," << y;
                        // Where nothing is visible, the colour bytes are expected to be 0.
                        if (Got[3] == 0) {
                            ASSERT_EQ(Got[0] | Got[1] | Got[2], 0) << "hidden pixels are 0";
                            continue;
                        }
                        // Colours are only as exact as the 8-bit premultiplied samples allow.
                        if (Alpha < 32) continue;
                        for (int c = 0; c < 3; ++c)
                            ASSERT_LE(std::abs(Got[c] - std::clamp(Want.At(c, x, y) * 255 / Alpha, 0.0, 255.0)), 2.0)
                                << "channel " << c << " at " << x << "," << y << ", size " << i;
                    }
            }
        }
}

TEST(VisibleResampler, SizesThatCannotBeFilteredGetNoImage) {
    const TBitmap Source = RandomImage(20, 20, 23);
    // A zero-width request gets no image, while the sizes next to it are still made.
    const auto Made = TVisibleResampler(Source, std::nullopt, sfMitchell).Resample({{0, 5}, {5, 5}});
    EXPECT_FALSE(Made[0]);
    EXPECT_TRUE(Made[1]);
    // Neither sfNONE nor an empty source produces an image.
    EXPECT_FALSE(TVisibleResampler(Source, std::nullopt, sfNONE).Resample({{5, 5}})[0]);
    EXPECT_FALSE(TVisibleResampler(TBitmap(), std::nullopt, sfBox).Resample({{5, 5}})[0]);
}

}  // namespace
