#pragma once
// What every image reader delivers and how it is called. Readers live one per file in
// engine/formats/ and are listed in the registry of srGraphics.
#include "engine/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// A drawing that can be rendered at any size (SVG). Render draws it scaled to fit the box,
// aspect kept, centred on a transparent pf32bit bitmap of exactly the box's size, or throws
// ETessoraError (also when the drawing takes too long). Safe to call from any thread.
class TVectorDrawing {
public:
    virtual ~TVectorDrawing();
    // The drawing's own size in pixels (not rounded).
    virtual double Width() const = 0;
    virtual double Height() const = 0;
    virtual TBitmap Render(int BoxWidth, int BoxHeight) const = 0;
};

// The loaded image object: a raster image as a bitmap, an icon as its image and mask
// (drawn over white by GraphicToBitmap), or a metafile, which cannot become a bitmap.
struct TGraphic {
    enum class TKind : std::uint8_t { Raster, Icon, Metafile };
    TKind Kind = TKind::Raster;
    TBitmap Image;
    // Icons only: one-bit mask of Image's size, bit 1 = transparent.
    TBitmap Mask;
    // Drawings only: the drawing itself; Image is then its raster at its own size (shrunk to a
    // bounded box), for everything that needs a bitmap.
    std::shared_ptr<const TVectorDrawing> Vector;
};

// A reader decodes a whole file held in memory into Graphic, or throws ETessoraError with
// a clear message. It validates every header field before allocating (see CheckBitmapLimits).
using TGraphicReader = void (*)(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic);
