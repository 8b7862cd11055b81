#include "engine/formats/PngHeader.h"

#include <cstring>

namespace {

// Signature, chunk length and type, the 13 header bytes and their CRC.
constexpr std::size_t PngHeadBytes = 8 + 8 + 13 + 4;

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

bool HasPngSignature(const std::uint8_t* Data, std::size_t Size) {
    return Size >= sizeof(PngSignature) && std::memcmp(Data, PngSignature, sizeof(PngSignature)) == 0;
}

TPngHeaderPeek PeekPngHeader(const std::uint8_t* Data, std::size_t Size, TPngHeader& Header) {
    if (!HasPngSignature(Data, Size)) return TPngHeaderPeek::NotPng;
    if (Size < PngHeadBytes) return TPngHeaderPeek::Truncated;
    if (BigEndian32(Data + 8) != 13 || std::memcmp(Data + 12, "IHDR", 4) != 0) return TPngHeaderPeek::Damaged;
    Header.Width = BigEndian32(Data + 16);
    Header.Height = BigEndian32(Data + 20);
    Header.BitDepth = Data[24];
    Header.ColourType = Data[25];
    Header.Interlace = Data[28];
    return TPngHeaderPeek::Ok;
}

int PngSamplesPerPixel(int ColourType) {
    switch (ColourType) {
    case 2: return 3;  // RGB
    case 4: return 2;  // grey and alpha
    case 6: return 4;  // RGBA
    default: return 1;
    }
}
