#pragma once
// Bounds-checked reading of little- and big-endian fields from a byte buffer. Every read
// past the end throws ETessoraError, so readers of outside data never touch memory they
// do not own.
#include "engine/formats/ReaderError.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TByteReader {
public:
    TByteReader(const std::uint8_t* Data, std::size_t Size, std::string FormatName)
        : FData(Data), FSize(Size), FFormat(std::move(FormatName)) {}

    std::size_t Size() const { return FSize; }
    std::size_t Position() const { return FPos; }
    std::size_t Remaining() const { return FPos <= FSize ? FSize - FPos : 0; }
    const std::uint8_t* Data() const { return FData; }

    void Seek(std::uint64_t Position) {
        if (Position > FSize) Fail(TMsg::OffsetBeyondEnd, Position);
        FPos = std::size_t(Position);
    }
    // A length read from the file may be anything: it must not wrap the position backwards.
    void Skip(std::uint64_t Count) {
        if (Count > Remaining()) Fail(TMsg::LengthRunsPastEnd, Count);
        FPos += std::size_t(Count);
    }

    // True when Count more bytes are available at the position.
    bool Has(std::uint64_t Count) const { return Count <= Remaining(); }
    void Need(std::uint64_t Count) const {
        if (!Has(Count)) Fail(TMsg::FileTruncated);
    }

    std::uint8_t U8() {
        Need(1);
        return FData[FPos++];
    }
    std::uint16_t U16LE() {
        Need(2);
        const std::uint16_t v = std::uint16_t(FData[FPos] | (FData[FPos + 1] << 8));
        FPos += 2;
        return v;
    }
    std::uint32_t U32LE() {
        Need(4);
        const std::uint32_t v = std::uint32_t(FData[FPos]) | (std::uint32_t(FData[FPos + 1]) << 8) |
                                (std::uint32_t(FData[FPos + 2]) << 16) | (std::uint32_t(FData[FPos + 3]) << 24);
        FPos += 4;
        return v;
    }
    std::uint16_t U16BE() {
        Need(2);
        const std::uint16_t v = std::uint16_t((FData[FPos] << 8) | FData[FPos + 1]);
        FPos += 2;
        return v;
    }
    std::uint32_t U32BE() {
        Need(4);
        const std::uint32_t v = (std::uint32_t(FData[FPos]) << 24) | (std::uint32_t(FData[FPos + 1]) << 16) |
                                (std::uint32_t(FData[FPos + 2]) << 8) | std::uint32_t(FData[FPos + 3]);
        FPos += 4;
        return v;
    }
    std::int32_t S32LE() { return std::int32_t(U32LE()); }
    std::int16_t S16LE() { return std::int16_t(U16LE()); }

    // Pointer to Count bytes at the position, which then moves past them.
    const std::uint8_t* Bytes(std::uint64_t Count) {
        Need(Count);
        const std::uint8_t* p = FData + FPos;
        FPos += std::size_t(Count);
        return p;
    }

    template <class... TArgs> [[noreturn]] void Fail(TMsg Id, const TArgs&... Args) const {
        FailReading(FFormat, Id, Args...);
    }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
    std::string FFormat;
};
