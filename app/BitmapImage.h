#pragma once
// The one crossing from the engine's bitmaps to Qt images.
#include "engine/Bitmap.h"

#include <QImage>

// A 32-bit bitmap whose alpha bytes are not all 0: one that carries an alpha channel.
bool UsesAlpha(const TBitmap& Bitmap);

// A 32-bit bitmap whose alpha bytes are not all 0 keeps its alpha (ARGB32); every other
// bitmap, 32-bit without alpha included, becomes an opaque RGB32 image. Empty gives null.
QImage BitmapToImage(const TBitmap& Bitmap);

// An icon image as the desktop draws it: pixels whose mask bit is 1 are transparent, the
// others keep the image's alpha (or are opaque). A mask of another size is ignored.
QImage IconToImage(const TBitmap& Image, const TBitmap& Mask);
