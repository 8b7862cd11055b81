/*
 * Builds a macOS .icns file in memory. Each distinct side in IcnsTypes is encoded once as a PNG
 * stream. That stream is then written under every type code of that side, in table order, after an
 * eight-byte header whose length field is filled in last.
 */
#include "engine/IcnsWriter.h"

#include "engine/ImageWriters.h"
#include "engine/TessoraError.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

void PutU32BE(std::vector<std::uint8_t>& Bytes, std::uint32_t Value) {
    for (int Shift = 24; Shift >= 0; Shift -= 8) Bytes.push_back(std::uint8_t(Value >> Shift));
}

}  // namespace

std::vector<int> IcnsSides() {
    // A descending set drops the sides that two codes share.
    std::set<int, std::greater<int>> Sides;
    for (const TIcnsType& T : IcnsTypes) Sides.insert(T.Side);
    return {Sides.begin(), Sides.end()};
}

std::vector<std::uint8_t> WriteIcns(const std::map<int, const TBitmap*>& Images) {
    std::map<int, std::vector<std::uint8_t>> Png;
    for (const TIcnsType& T : IcnsTypes) {
        // Types that share a side reuse the stream already encoded for it.
        if (Png.count(T.Side)) continue;
        const auto Image = Images.find(T.Side);
        // Every side of the table must be present and non-null; there is no skipping.
        if (Image == Images.end() || !Image->second) throw ETessoraError(TMsg::IcnsImageMissing, T.Side);
        const TBitmap& B = *Image->second;
        // EncodeIconPng takes a mask as well, so a fresh 1-bit bitmap of the image's size goes
        // with it.
        TBitmap Clear(B.Width(), B.Height(), pf1bit);
        Png[T.Side] = EncodeIconPng(B, Clear);
    }
    std::vector<std::uint8_t> Bytes{'i', 'c', 'n', 's', 0, 0, 0, 0};
    for (const TIcnsType& T : IcnsTypes) {
        const std::vector<std::uint8_t>& Stream = Png[T.Side];
        Bytes.insert(Bytes.end(), T.Code, T.Code + 4);
        // A block's length counts its four-byte code and four-byte length as well as the stream.
        PutU32BE(Bytes, std::uint32_t(8 + Stream.size()));
        Bytes.insert(Bytes.end(), Stream.begin(), Stream.end());
    }
    const std::uint32_t Total = std::uint32_t(Bytes.size());
    // The total length, header included, is stored big-endian over the four zero bytes reserved at
    // offsets 4 to 7.
    for (int i = 0; i < 4; ++i) Bytes[std::size_t(4 + i)] = std::uint8_t(Total >> (24 - 8 * i));
    return Bytes;
}
