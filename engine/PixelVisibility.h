#pragma once
// Which pixels of a source are seen in an icon: a pixel of the transparent key colour is
// hidden, and so is a 32-bit pixel with alpha 0; a seen 32-bit pixel is as visible as its
// alpha says, every other seen pixel fully. The source's mask, its filtering and its
// unscaled copies all take visibility from here.
#include "engine/Bitmap.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class TQuickPixel;

class TPixelVisibility {
public:
    // Key: the colour made transparent (as the converter's key rule gives it), or nothing
    // when only the alpha channel acts. Source must outlive this object.
    TPixelVisibility(const TBitmap& Source, std::optional<TColor> Key);
    ~TPixelVisibility();
    TPixelVisibility(const TPixelVisibility&) = delete;
    TPixelVisibility& operator=(const TPixelVisibility&) = delete;

    // The visibility of every pixel of row Y into Alpha (Width values): 0 hidden, else the
    // pixel's alpha (32-bit) or 255. True when every pixel of the row is 255.
    bool Row(int Y, std::uint8_t* Alpha) const;

private:
    const TBitmap& FSource;
    std::optional<TColor> FKey;
    std::uint8_t FKeyBytes[4] = {};        // blue, green, red and top byte of the key
    std::array<bool, 256> FKeyIndex{};     // indexed formats: the palette entries of the key colour
    std::unique_ptr<TQuickPixel> FPixels;  // 15- and 16-bit formats: made once, not per row
};

// A pf32bit copy of the Width x Height part of Source whose top-left is (Left, Top): straight
// colours, alpha each pixel's visibility; parts outside Source are 0 in all four bytes.
TBitmap VisibleRegion(const TBitmap& Source, std::optional<TColor> Key, int Left, int Top, int Width, int Height);
