#pragma once
// Separable two-pass filtered rescaling of a bitmap: each axis is filtered on its own with
// a kernel of the filter list below, widened when reducing, with mirrored edges. Output pixel
// x samples the source at (x + 0.5) * old / new - 0.5, so pixel edges map onto pixel edges.
//
// Two levels: TResampler / ResampleBitmap rescale one bitmap's colours; TVisibleResampler
// filters what is seen of a source (its key colour and alpha) to all icon sizes at once.
#include "engine/Bitmap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

enum TStretchFilter : std::uint8_t {
    sfBox = 0,
    sfTriangle = 1,
    sfHermite = 2,
    sfBell = 3,
    sfSpline = 4,
    sfLanczos3 = 5,
    sfMitchell = 6,
    sfNONE = 7
};

// Support radius of a filter's kernel (0 for sfNONE).
double FilterSupport(TStretchFilter Filter);
// The filter's kernel at X (0 outside its support and for sfNONE).
double FilterKernel(TStretchFilter Filter, double X);

// One rescaling from OldWidth x OldHeight to NewWidth x NewHeight, planned once and applied
// to any number of bitmaps of the old size.
class TResampler {
public:
    // Throws ETessoraError for sfNONE and for weights that cancel out or leave 16 bits.
    // Radius 0 takes the filter's support.
    TResampler(int OldWidth, int OldHeight, int NewWidth, int NewHeight, TStretchFilter Filter, double Radius = 0);
    ~TResampler();
    TResampler(TResampler&&) noexcept;
    TResampler& operator=(TResampler&&) noexcept;

    int OldWidth() const { return FOldWidth; }
    int OldHeight() const { return FOldHeight; }
    bool Fits(const TBitmap& Source) const { return Source.Width() == FOldWidth && Source.Height() == FOldHeight; }

    // ResampleBitmap's result. Throws ETessoraError when Source is not of the old size.
    TBitmap Resample(const TBitmap& Source) const;

private:
    struct TPlans;
    void CheckSource(const TBitmap& Source) const;

    int FOldWidth, FOldHeight, FNewWidth, FNewHeight;
    std::unique_ptr<const TPlans> FPlans;  // none when either size has no pixels
};

// Rescales Source to NewWidth x NewHeight. The result is pf32bit with alpha 0; red, green
// and blue are filtered each on its own. Radius 0 takes the filter's own support. A source
// or new size without pixels gives an untouched pf32bit bitmap of the new size.
// Throws ETessoraError for sfNONE and when the filter cannot be planned, so callers fall back
// to plain stretching.
TBitmap ResampleBitmap(const TBitmap& Source, int NewWidth, int NewHeight, TStretchFilter Filter, double Radius = 0);

struct TResampleSize {
    int Width = 0, Height = 0;
};

// The seen pixels of one source (see TPixelVisibility) filtered to several sizes with one read
// of every source row, in the source's own pixel format: colours are weighted by visibility
// (premultiplied), so hidden pixels lend no colour to seen ones, and no full-size copy is
// made. Only a window of two source rows and each size's sums are held. With LinearLight,
// sRGB levels are decoded to linear light before filtering and encoded after.
class TVisibleResampler {
public:
    // Source must outlive this object.
    TVisibleResampler(const TBitmap& Source, std::optional<TColor> Key, TStretchFilter Filter,
                      bool LinearLight = false);

    // A pf32bit image of each size: straight colours, alpha the filtered visibility, 0 in all
    // four bytes where that is 0. No image for a size that cannot be filtered (sfNONE, a size
    // without pixels or beyond the limits, weights that cancel out), and none for an empty source.
    std::vector<std::optional<TBitmap>> Resample(const std::vector<TResampleSize>& Sizes) const;

private:
    const TBitmap& FSource;
    std::optional<TColor> FKey;
    TStretchFilter FFilter;
    bool FLinearLight;
};
