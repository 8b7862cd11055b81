#pragma once
// Small building blocks shared by the engine's own image readers: validated bitmap creation,
// palettes, pixel stores and the PackBits run-length code.
#include "engine/Bitmap.h"
#include "engine/formats/ByteReader.h"

#include <cstddef>
#include <cstdint>

namespace ReaderSupport {

// Checks the size against the bitmap limits (message names the format) and only then
// allocates. Width or height of 0 fails as an invalid size.
TBitmap MakeBitmap(std::int64_t Width, std::int64_t Height, TPixelFormat Format, const char* FormatName);

// Count greys from black to white (Count >= 2).
TPalette GreyPalette(int Count);

// Gives an indexed bitmap its palette, padded with black to the full index range of its
// format so that no stored index can point past the palette.
void AssignPalette(TBitmap& Bitmap, TPalette Palette);

// Writes palette index Index of pixel X into a pf1bit, pf4bit or pf8bit row.
inline void PutIndex(std::uint8_t* Row, int X, unsigned Index, TPixelFormat Format) {
    switch (Format) {
    case pf1bit: SetRowBit(Row, X, Index & 1); break;
    case pf4bit:
        if (X & 1)
            Row[X >> 1] = std::uint8_t((Row[X >> 1] & 0xF0) | (Index & 0x0F));
        else
            Row[X >> 1] = std::uint8_t((Row[X >> 1] & 0x0F) | ((Index & 0x0F) << 4));
        break;
    default: Row[X] = std::uint8_t(Index); break;
    }
}

inline void PutBGR(std::uint8_t* Row, int X, std::uint8_t R, std::uint8_t G, std::uint8_t B) {
    std::uint8_t* P = Row + std::size_t(X) * 3;
    P[0] = B;
    P[1] = G;
    P[2] = R;
}

inline void PutBGRA(std::uint8_t* Row, int X, std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t A) {
    std::uint8_t* P = Row + std::size_t(X) * 4;
    P[0] = B;
    P[1] = G;
    P[2] = R;
    P[3] = A;
}

// Scales a sample of 0..MaxValue to 0..255, rounding to nearest.
inline std::uint8_t ScaleSample(std::uint32_t Value, std::uint32_t MaxValue) {
    if (MaxValue == 255) return std::uint8_t(Value > 255 ? 255 : Value);
    if (Value >= MaxValue) return 255;
    return std::uint8_t((std::uint64_t(Value) * 255 + MaxValue / 2) / MaxValue);
}

// Expands a 5-bit component to 8 bits the way the pixel access expands pf15bit.
inline std::uint8_t Expand5(unsigned C) {
    const unsigned V = (256 * (C & 31)) / 31;
    return std::uint8_t(V > 255 ? 255 : V);
}

// True when every alpha byte of a pf32bit bitmap is 0.
bool AlphaAllZero(const TBitmap& Bitmap);
// Sets every alpha byte of a pf32bit bitmap to 255.
void MakeOpaque(TBitmap& Bitmap);

// Decodes PackBits (signed count byte: n >= 0 copies n + 1 literal bytes, n < 0 repeats the
// next byte 1 - n times, -128 is a no-op) from Reader into exactly Count bytes of Out. A run
// that would pass the end is cut at the end; input that ends early throws the reader's
// truncation error.
void UnpackBits(TByteReader& Reader, std::uint8_t* Out, std::size_t Count);

}  // namespace ReaderSupport
