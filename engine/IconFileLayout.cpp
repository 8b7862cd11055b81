/*
 * Reads and writes the three fixed parts of an icon file one field at a time, in the order the
 * fields lie on disk. Each reader takes fields in little-endian order and moves the reader past
 * them; none checks that the bytes are there, so callers must check the remaining length first.
 * The writers append the same fields in the same order, so a part written here reads back field
 * for field through the matching reader.
 */
#include "engine/IconFileLayout.h"

TIconHeader ReadIconHeader(TByteReader& R) {
    TIconHeader H;
    H.idReserved = R.U16LE();
    H.idType = R.U16LE();
    H.idCount = R.U16LE();
    return H;
}

// The widths add up to 4 single bytes + 2 words + 2 double words = 16 bytes, matching
// IconDirEntrySize; reordering any line shifts every later field.
TIconDirEntry ReadIconDirEntry(TByteReader& R) {
    TIconDirEntry E;
    E.bWidth = R.U8();
    E.bHeight = R.U8();
    E.bColorCount = R.U8();
    E.bReserved = R.U8();
    E.wPlanes = R.U16LE();
    E.wBitCount = R.U16LE();
    E.dwBytesInRes = R.U32LE();
    E.dwImageOffset = R.U32LE();
    return E;
}

// The fields add up to 4+4+4+2+2+4+4+4+4+4+4 = 40 bytes, matching BitmapInfoHeaderSize.
TBitmapInfoHeader ReadBitmapInfoHeader(TByteReader& R) {
    TBitmapInfoHeader B;
    B.biSize = R.U32LE();
    B.biWidth = R.S32LE();
    B.biHeight = R.S32LE();
    B.biPlanes = R.U16LE();
    B.biBitCount = R.U16LE();
    B.biCompression = R.U32LE();
    B.biSizeImage = R.U32LE();
    B.biXPelsPerMeter = R.S32LE();
    B.biYPelsPerMeter = R.S32LE();
    B.biClrUsed = R.U32LE();
    B.biClrImportant = R.U32LE();
    return B;
}

void WriteIconHeader(TMemoryStream& Stream, const TIconHeader& Header) {
    Stream.WriteWord(Header.idReserved);
    Stream.WriteWord(Header.idType);
    Stream.WriteWord(Header.idCount);
}

void WriteIconDirEntry(TMemoryStream& Stream, const TIconDirEntry& Entry) {
    Stream.WriteByte(Entry.bWidth);
    Stream.WriteByte(Entry.bHeight);
    Stream.WriteByte(Entry.bColorCount);
    Stream.WriteByte(Entry.bReserved);
    Stream.WriteWord(Entry.wPlanes);
    Stream.WriteWord(Entry.wBitCount);
    Stream.WriteDWord(Entry.dwBytesInRes);
    Stream.WriteDWord(Entry.dwImageOffset);
}

void WriteBitmapInfoHeader(TMemoryStream& Stream, const TBitmapInfoHeader& Header) {
    Stream.WriteDWord(Header.biSize);
    // The cast to uint32 keeps the bit pattern of a signed field, so a negative height such as -32
    // is written as 0xFFFFFFE0 and reads back as -32 through S32LE.
    Stream.WriteDWord(std::uint32_t(Header.biWidth));
    Stream.WriteDWord(std::uint32_t(Header.biHeight));
    Stream.WriteWord(Header.biPlanes);
    Stream.WriteWord(Header.biBitCount);
    Stream.WriteDWord(Header.biCompression);
    Stream.WriteDWord(Header.biSizeImage);
    Stream.WriteDWord(std::uint32_t(Header.biXPelsPerMeter));
    Stream.WriteDWord(std::uint32_t(Header.biYPelsPerMeter));
    Stream.WriteDWord(Header.biClrUsed);
    Stream.WriteDWord(Header.biClrImportant);
}
