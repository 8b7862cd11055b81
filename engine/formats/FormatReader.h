#pragma once
// What every image reader delivers and how it is called. Readers live one per file in
// engine/formats/ and are listed in the registry of srGraphics.
#include "engine/Bitmap.h"

#include <cstddef>
#include <cstdint>

// The loaded image object: a raster image as a bitmap, an icon as its image and mask
// (drawn over white by GraphicToBitmap), or a metafile, which cannot become a bitmap.
struct TGraphic {
    enum class TKind : std::uint8_t { Raster, Icon, Metafile };
    TKind Kind = TKind::Raster;
    TBitmap Image;
    // Icons only: one-bit mask of Image's size, bit 1 = transparent.
    TBitmap Mask;
};

// A reader decodes a whole file held in memory into Graphic, or throws ETessoraError with
// a clear message. It validates every header field before allocating (see CheckBitmapLimits).
using TGraphicReader = void (*)(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
