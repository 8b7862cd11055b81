#pragma once
// Decoding of a device-independent bitmap (header, palette or masks, raster), shared by the
// Windows bitmap reader and the icon reader, whose images are DIBs of doubled height.
#include "engine/Bitmap.h"
#include "engine/formats/ByteReader.h"

#include <cstdint>

struct TDibSize {
    std::int64_t Width = 0;
    std::int64_t Height = 0;  // of the colour image (halved for icon images)
    int BitCount = 0;
};

// Reads the size and depth of the DIB at the start of Data without decoding it; false when
// the header is not a readable DIB header.
bool PeekDibSize(const std::uint8_t* Data, std::size_t Size, bool IconImage, TDibSize& Out);

// Decodes the DIB whose header starts at HeaderPos of Reader's data. BitsOffset is where the
// raster starts, or 0 for "right after the palette". For an icon image the header's height
// counts colour and mask rows; the AND mask that follows the colour rows goes into Mask as a
// pf1bit bitmap (bit 1 = transparent) and Mask stays empty when the data ends before it.
// Errors throw ETessoraError prefixed with Reader's format name.
void DecodeDib(TByteReader& Reader, std::uint64_t HeaderPos, std::uint64_t BitsOffset, bool IconImage, TBitmap& Image,
               TBitmap& Mask);
