#pragma once
// The PNG signature and the image header chunk that must follow it: the one place that
// recognises a PNG stream and reads its size and pixel format without decoding it.
#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool HasPngSignature(const std::uint8_t* Data, std::size_t Size);

struct TPngHeader {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    int BitDepth = 0;
    int ColourType = 0;
    int Interlace = 0;
};

enum class TPngHeaderPeek { NotPng, Truncated, Damaged, Ok };

// The signature, then a 13-byte IHDR chunk: reads only the first 33 bytes of Data and
// fills Header when the result is Ok. The values are as stored, not yet checked.
TPngHeaderPeek PeekPngHeader(const std::uint8_t* Data, std::size_t Size, TPngHeader& Header);

// Samples in one pixel of the colour type: 1 for grey and palette images.
int PngSamplesPerPixel(int ColourType);

// True for the five colour types a PNG may have (0, 2, 3, 4 and 6).
bool IsPngColourType(int ColourType);

// Bits per pixel of a colour type and bit depth as stored, 0 for an unknown colour type.
unsigned PngBitsPerPixel(int ColourType, int BitDepth);
