#pragma once
// Separable two-pass filtered rescaling of a bitmap: each axis is filtered on its own with
// a kernel from srGraphics' filter list, widened when reducing, with mirrored edges.
#include "engine/Bitmap.h"
#include "engine/srGraphics.h"

// Support radius of a filter's kernel (0 for sfNONE).
double FilterSupport(TStretchFilter Filter);
// The filter's kernel at X (0 outside its support and for sfNONE).
double FilterKernel(TStretchFilter Filter, double X);

// Rescales Source to NewWidth x NewHeight. The result is pf32bit with alpha 0; red, green
// and blue are filtered each on its own. Radius 0 takes the filter's own support. A source
// or new size without pixels gives an untouched pf32bit bitmap of the new size.
// Throws ETessoraError for sfNONE and when an axis has no defined scale (a reduction to a
// single pixel), so callers fall back to plain stretching.
TBitmap ResampleBitmap(const TBitmap& Source, int NewWidth, int NewHeight, TStretchFilter Filter, double Radius = 0);
