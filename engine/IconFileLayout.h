#pragma once
// The on-disk layout of an icon file: the header, one directory entry per image and the
// bitmap header that starts each bitmap-coded image. The writer, the analyzer and the
// icon reader all read and write these parts through here.
#include "engine/Stream.h"
#include "engine/formats/ByteReader.h"

#include <cstddef>
#include <cstdint>

struct TIconHeader {
    std::uint16_t idReserved = 0;
    std::uint16_t idType = 0;
    std::uint16_t idCount = 0;
};

struct TIconDirEntry {
    std::uint8_t bWidth = 0;
    std::uint8_t bHeight = 0;
    std::uint8_t bColorCount = 0;
    std::uint8_t bReserved = 0;
    std::uint16_t wPlanes = 0;
    std::uint16_t wBitCount = 0;
    std::uint32_t dwBytesInRes = 0;
    std::uint32_t dwImageOffset = 0;
};

// The 40-byte BITMAPINFOHEADER, with the signedness of its fields.
struct TBitmapInfoHeader {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

// Sizes of the parts as stored on disk.
constexpr std::size_t IconHeaderSize = 6;
constexpr std::size_t IconDirEntrySize = 16;
constexpr std::size_t BitmapInfoHeaderSize = 40;

// Icon resource type in the header (2 is a cursor file).
constexpr std::uint16_t IconResourceType = 1;
constexpr std::uint16_t CursorResourceType = 2;

// Where the directory ends and the first image may start.
constexpr std::uint64_t IconDirectoryEnd(std::uint64_t Count) { return IconHeaderSize + IconDirEntrySize * Count; }

// Bytes of pixel data in one stored row, and the row padded to a 4-byte boundary.
constexpr std::uint64_t IconRowDataBytes(std::uint64_t Width, std::uint64_t Bits) { return (Width * Bits + 7) / 8; }
constexpr std::uint64_t IconPaddedRowBytes(std::uint64_t Width, std::uint64_t Bits) {
    return (Width * Bits + 31) / 32 * 4;
}

// Readers take the bytes at the reader's position; the caller checks they are there.
TIconHeader ReadIconHeader(TByteReader& R);
TIconDirEntry ReadIconDirEntry(TByteReader& R);
TBitmapInfoHeader ReadBitmapInfoHeader(TByteReader& R);

void WriteIconHeader(TMemoryStream& Stream, const TIconHeader& Header);
void WriteIconDirEntry(TMemoryStream& Stream, const TIconDirEntry& Entry);
void WriteBitmapInfoHeader(TMemoryStream& Stream, const TBitmapInfoHeader& Header);
