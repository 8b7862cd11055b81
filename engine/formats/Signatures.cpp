/*
 * Gives some readers a test of a file's first bytes. StartsLikeFormat finds the reader in the
 * Signatures table and runs that entry's test. Readers missing from the table, such as ReadTarga,
 * ReadSvg or ReadMetafile, accept any head.
 */
#include "engine/formats/Signatures.h"

#include "engine/formats/PngHeader.h"
#include "engine/formats/Readers.h"

#include <cstring>

namespace {

// Checks the length before memcmp, so a head shorter than At + Length fails instead of being read
// past its end. For example, the WebP test at offset 8 needs 12 bytes.
bool StartsWith(const std::uint8_t* Head, std::size_t Size, const char* Text, std::size_t Length, std::size_t At = 0) {
    return Size >= At + Length && std::memcmp(Head + At, Text, Length) == 0;
}

std::uint32_t U32LE(const std::uint8_t* P) {
    return std::uint32_t(P[0]) | (std::uint32_t(P[1]) << 8) | (std::uint32_t(P[2]) << 16) | (std::uint32_t(P[3]) << 24);
}

// A bitmap file, or a packed DIB that starts with a known header size.
bool Bmp(const std::uint8_t* H, std::size_t Size) {
    if (StartsWith(H, Size, "BM", 2)) return true;
    // Without "BM", the first four bytes, read little-endian, are taken as a DIB header size. A
    // size of 12, or anything from 16 to 1024, is accepted.
    if (Size < 4) return false;
    const std::uint32_t HeaderSize = U32LE(H);
    return HeaderSize == 12 || (HeaderSize >= 16 && HeaderSize <= 1024);
}

bool Ico(const std::uint8_t* H, std::size_t Size) {
    return Size >= 4 && H[0] == 0 && H[1] == 0 && (H[2] == 1 || H[2] == 2) && H[3] == 0;
}

bool Jpeg(const std::uint8_t* H, std::size_t Size) { return Size >= 2 && H[0] == 0xFF && H[1] == 0xD8; }
bool Tiff(const std::uint8_t* H, std::size_t Size) {
    return StartsWith(H, Size, "II", 2) || StartsWith(H, Size, "MM", 2);
}
bool Png(const std::uint8_t* H, std::size_t Size) { return HasPngSignature(H, Size); }
bool Gif(const std::uint8_t* H, std::size_t Size) { return StartsWith(H, Size, "GIF8", 4); }
bool Psd(const std::uint8_t* H, std::size_t Size) { return StartsWith(H, Size, "8BPS", 4); }
bool Pcx(const std::uint8_t* H, std::size_t Size) { return Size >= 1 && H[0] == 0x0A; }
// Accepts the magic numbers P1 to P6.
bool Pnm(const std::uint8_t* H, std::size_t Size) { return Size >= 2 && H[0] == 'P' && H[1] >= '1' && H[1] <= '6'; }
// The bytes 0x01 0xDA are SgiMagic (474) in the big-endian order that Sgi.cpp reads.
bool Sgi(const std::uint8_t* H, std::size_t Size) { return Size >= 2 && H[0] == 0x01 && H[1] == 0xDA; }
bool Eps(const std::uint8_t* H, std::size_t Size) { return StartsWith(H, Size, "\xC5\xD0\xD3\xC6", 4); }
bool Webp(const std::uint8_t* H, std::size_t Size) {
    return StartsWith(H, Size, "RIFF", 4) && StartsWith(H, Size, "WEBP", 4, 8);
}

struct TSignature {
    TGraphicReader Reader;
    bool (*Matches)(const std::uint8_t*, std::size_t);
};

const TSignature Signatures[] = {
    {ReadBmp, Bmp}, {ReadIco, Ico}, {ReadJpeg, Jpeg}, {ReadTiff, Tiff}, {ReadPng, Png}, {ReadGif, Gif},
    {ReadPsd, Psd}, {ReadPcx, Pcx}, {ReadPnm, Pnm},   {ReadSgi, Sgi},   {ReadEps, Eps}, {ReadWebp, Webp},
};

}  // namespace

bool StartsLikeFormat(TGraphicReader Reader, const std::uint8_t* Head, std::size_t Size) {
    // The first entry with this reader decides, and each reader appears only once.
    for (const TSignature& S : Signatures)
        if (S.Reader == Reader) return S.Matches(Head, Size);
    // A reader with no entry passes any head.
    return true;
}
