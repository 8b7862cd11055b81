/*
 * Shared helpers for the format readers. MakeBitmap checks the size before allocating, and the
 * palette helpers build greys and fit a palette to an indexed format. The alpha helpers test or
 * set byte 3 of each pf32bit pixel, and UnpackBits decodes PackBits into a buffer of fixed size.
 */
#include "engine/formats/ReaderSupport.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ReaderSupport {

TBitmap MakeBitmap(std::int64_t Width, std::int64_t Height, TPixelFormat Format, const char* FormatName) {
    // Zero or negative sizes fail here with both values in the message, so only sizes that pass
    // both checks reach the int conversion.
    if (Width <= 0 || Height <= 0) FailReading(FormatName, TMsg::InvalidImageSizeOf, Width, Height);
    CheckBitmapLimits(Width, Height, FormatName);
    return TBitmap(int(Width), int(Height), Format);
}

TPalette GreyPalette(int Count) {
    // A Count below 2 still gives black and white, which keeps Last above zero for the division
    // below.
    TPalette P(std::size_t(std::max(Count, 2)));
    const int Last = int(P.size()) - 1;
    for (int i = 0; i <= Last; ++i) {
        // Rounds to nearest: with Count 16, Last is 15, so entry 1 is (255 + 7) / 15 = 17 and
        // entry 15 is 255.
        const std::uint8_t V = std::uint8_t((i * 255 + Last / 2) / Last);
        P[std::size_t(i)] = TPaletteEntry{V, V, V, 0};
    }
    return P;
}

void AssignPalette(TBitmap& Bitmap, TPalette Palette) {
    std::size_t Capacity = 0;
    switch (Bitmap.PixelFormat()) {
    case pf1bit: Capacity = 2; break;
    case pf4bit: Capacity = 16; break;
    case pf8bit: Capacity = 256; break;
    default: return;
    }
    // Longer palettes are cut to the capacity and shorter ones are padded.
    Palette.resize(Capacity, TPaletteEntry{});
    Bitmap.SetPalette(std::move(Palette));
}

bool AlphaAllZero(const TBitmap& Bitmap) {
    if (Bitmap.PixelFormat() != pf32bit) return false;
    for (int y = 0; y < Bitmap.Height(); ++y) {
        const std::uint8_t* Row = Bitmap.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x)
            if (Row[x * 4 + 3] != 0) return false;
    }
    return true;
}

void MakeOpaque(TBitmap& Bitmap) {
    if (Bitmap.PixelFormat() != pf32bit) return;
    for (int y = 0; y < Bitmap.Height(); ++y) {
        std::uint8_t* Row = Bitmap.ScanLine(y);
        for (int x = 0; x < Bitmap.Width(); ++x) Row[x * 4 + 3] = 255;
    }
}

void UnpackBits(TByteReader& Reader, std::uint8_t* Out, std::size_t Count) {
    std::size_t Pos = 0;
    while (Pos < Count) {
        const std::int8_t N = std::int8_t(Reader.U8());
        if (N >= 0) {
            const std::size_t Len = std::size_t(N) + 1;
            const std::uint8_t* Src = Reader.Bytes(Len);
            // A literal run is consumed in full even when clipped at Count.
            const std::size_t Take = std::min(Len, Count - Pos);
            std::memcpy(Out + Pos, Src, Take);
            Pos += Take;
        } else if (N != -128) {
            // For example, N = -3 repeats the next byte 1 - (-3) = 4 times; -128 consumes only its
            // count byte.
            const std::size_t Len = std::size_t(1 - N);
            const std::uint8_t V = Reader.U8();
            const std::size_t Take = std::min(Len, Count - Pos);
            std::memset(Out + Pos, V, Take);
            Pos += Take;
        }
    }
}

}  // namespace ReaderSupport
