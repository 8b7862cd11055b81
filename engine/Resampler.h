#pragma once
// Separable two-pass filtered rescaling of a bitmap: each axis is filtered on its own with
// a kernel of the filter list below, widened when reducing, with mirrored edges.
#include "engine/Bitmap.h"

#include <cstdint>
#include <memory>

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

// True for a one-bit bitmap whose palette entries are grey levels (a monochrome mask):
// TResampler::ResampleMask filters those.
bool IsGreyOneBit(const TBitmap& Bitmap);

// One rescaling from OldWidth x OldHeight to NewWidth x NewHeight, planned once and applied
// to any number of bitmaps of the old size (an image and its mask share the plan).
class TResampler {
public:
    // Throws ETessoraError for sfNONE and, when both sizes have pixels, for an axis without
    // a defined scale (a reduction to a single pixel). Radius 0 takes the filter's support.
    TResampler(int OldWidth, int OldHeight, int NewWidth, int NewHeight, TStretchFilter Filter, double Radius = 0);
    ~TResampler();
    TResampler(TResampler&&) noexcept;
    TResampler& operator=(TResampler&&) noexcept;

    int OldWidth() const { return FOldWidth; }
    int OldHeight() const { return FOldHeight; }
    bool Fits(const TBitmap& Source) const { return Source.Width() == FOldWidth && Source.Height() == FOldHeight; }

    // ResampleBitmap's result. Throws ETessoraError when Source is not of the old size.
    TBitmap Resample(const TBitmap& Source) const;
    // A one-bit monochrome bitmap, white where the filtered level of Mask is 128 or more:
    // exactly what drawing Resample(Mask) onto a monochrome bitmap gives, found on a single
    // channel, with rows of one colour taken as they are. Throws ETessoraError unless
    // IsGreyOneBit(Mask) and Mask is of the old size.
    TBitmap ResampleMask(const TBitmap& Mask) const;
    // A pf32bit source filtered with its colours weighted by their alpha, so that pixels
    // nobody sees lend no colour to their visible neighbours. The result's alpha is the
    // filtered alpha and its colours are straight (not premultiplied); where the filtered
    // alpha is 0 the pixel is 0 in all four bytes. Throws ETessoraError unless Source is
    // pf32bit and of the old size.
    TBitmap ResampleByAlpha(const TBitmap& Source) const;

private:
    struct TPlans;
    void CheckSource(const TBitmap& Source) const;

    int FOldWidth, FOldHeight, FNewWidth, FNewHeight;
    std::unique_ptr<const TPlans> FPlans;  // none when either size has no pixels
};

// Rescales Source to NewWidth x NewHeight. The result is pf32bit with alpha 0; red, green
// and blue are filtered each on its own. Radius 0 takes the filter's own support. A source
// or new size without pixels gives an untouched pf32bit bitmap of the new size.
// Throws ETessoraError for sfNONE and when an axis has no defined scale (a reduction to a
// single pixel), so callers fall back to plain stretching.
TBitmap ResampleBitmap(const TBitmap& Source, int NewWidth, int NewHeight, TStretchFilter Filter, double Radius = 0);
