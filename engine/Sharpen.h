#pragma once
// Sharpening of small icon images: resampling a picture down to 16 or 24 pixels softens its
// edges; an unsharp mask sized for the icon brings them back.
#include "engine/Bitmap.h"

#include <optional>

// The largest icon side that is sharpened.
constexpr int MaxSharpenedSide = 48;
// The amount "Sharpen small images" and a bare --sharpen use; the largest accepted.
constexpr double DefaultSharpenAmount = 1.0;
constexpr double MaxSharpenAmount = 4.0;

// Radius (the Gaussian's sigma, in pixels) and strength of the mask for an icon whose larger
// side is Side: stronger and tighter at 16 than at 48; nothing above 48 or for an amount of 0.
struct TSharpenStep {
    double Sigma = 0;
    double Strength = 0;
};
std::optional<TSharpenStep> SharpenStepFor(int Side, double Amount);

// Sharpens Image (pf32bit, straight colours) for an icon of IconSide pixels: the mask's blur
// works on premultiplied colour, so that clear neighbours pull no edge towards black; results
// are clamped to 0..255 and the alpha is left as it is.
void SharpenSmallImage(TBitmap& Image, int IconSide, double Amount);
