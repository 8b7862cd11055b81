/*
 * Recognises a PNG stream by its eight-byte signature and reads the IHDR fields from the first 33
 * bytes without decoding any image data. PeekPngHeader reports NotPng, Truncated, Damaged or Ok
 * and fills the header only on Ok. The colour-type helpers turn a type and bit depth into samples
 * and bits per pixel.
 */
#include "engine/formats/PngHeader.h"

#include "engine/formats/ByteReader.h"

#include <cstring>

namespace {

// Signature, chunk length and type, the 13 header bytes and their CRC.
constexpr std::size_t PngHeadBytes = 8 + 8 + 13 + 4;

}  // namespace

bool HasPngSignature(const std::uint8_t* Data, std::size_t Size) {
    return Size >= sizeof(PngSignature) && std::memcmp(Data, PngSignature, sizeof(PngSignature)) == 0;
}

TPngHeaderPeek PeekPngHeader(const std::uint8_t* Data, std::size_t Size, TPngHeader& Header) {
    if (!HasPngSignature(Data, Size)) return TPngHeaderPeek::NotPng;
    // The size is checked against all 33 bytes before the reader is made over exactly that span.
    if (Size < PngHeadBytes) return TPngHeaderPeek::Truncated;
    TByteReader R(Data, PngHeadBytes, "PNG");
    R.Skip(sizeof(PngSignature));
    // The first chunk must be IHDR with length 13; any other length or type is Damaged, not
    // NotPng.
    if (R.U32BE() != 13 || std::memcmp(R.Bytes(4), "IHDR", 4) != 0) return TPngHeaderPeek::Damaged;
    Header.Width = R.U32BE();
    Header.Height = R.U32BE();
    Header.BitDepth = R.U8();
    Header.ColourType = R.U8();
    R.Skip(2);  // compression and filter method
    Header.Interlace = R.U8();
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

bool IsPngColourType(int ColourType) {
    return ColourType == 0 || ColourType == 2 || ColourType == 3 || ColourType == 4 || ColourType == 6;
}

// For example, type 6 at depth 16 gives 4 × 16 = 64 bits, and type 5 gives 0.
unsigned PngBitsPerPixel(int ColourType, int BitDepth) {
    return IsPngColourType(ColourType) ? unsigned(PngSamplesPerPixel(ColourType) * BitDepth) : 0;
}
