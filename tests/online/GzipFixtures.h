#pragma once
// Gzip members made in the test, with any combination of the optional header fields.
#include <QByteArray>

#include <zlib.h>

#include <stdexcept>

// Raw deflate data of Data, as inside a gzip member.
inline QByteArray RawDeflate(const QByteArray& Data) {
    z_stream Z{};
    if (deflateInit2(&Z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    QByteArray Out(int(deflateBound(&Z, uLong(Data.size()))), '\0');
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    Z.avail_in = uInt(Data.size());
    Z.next_out = reinterpret_cast<Bytef*>(Out.data());
    Z.avail_out = uInt(Out.size());
    deflate(&Z, Z_FINISH);
    Out.resize(qsizetype(Z.total_out));
    deflateEnd(&Z);
    return Out;
}

enum TGzipFlag : unsigned char { gfHcrc = 2, gfExtra = 4, gfName = 8, gfComment = 16 };

inline QByteArray Gzip(const QByteArray& Data, unsigned char Flags = 0) {
    QByteArray Member("\x1f\x8b\x08", 3);
    Member += char(Flags);
    Member += QByteArray("\0\0\0\0\0\x03", 6);
    if (Flags & gfExtra)
        Member += QByteArray("\x05\x00"
                             "ABCDE",
                             7);
    if (Flags & gfName) Member += QByteArray("name.txt", 9);  // with its zero byte
    if (Flags & gfComment) Member += QByteArray("a comment", 10);
    if (Flags & gfHcrc) Member += QByteArray("\x12\x34", 2);
    Member += RawDeflate(Data);
    const uLong Crc = crc32(0, reinterpret_cast<const Bytef*>(Data.data()), uInt(Data.size()));
    for (int i = 0; i < 4; ++i) Member += char((Crc >> (8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i) Member += char((quint32(Data.size()) >> (8 * i)) & 0xff);
    return Member;
}

// Bytes that compress well but are not one repeated value.
inline QByteArray SampleText(int Size) {
    QByteArray Text;
    for (int i = 0; Text.size() < Size; ++i) Text += "line " + QByteArray::number(i) + " of the sample text\n";
    Text.truncate(Size);
    return Text;
}
