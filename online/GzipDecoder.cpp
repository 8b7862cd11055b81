/*
 * Streams one gzip member into the Write callback. THeaderReader pulls the header through Read
 * into the In buffer and skips optional fields as the flags say. Whatever is left of that buffer
 * after the header becomes the first input of a raw inflate stream. Output leaves in blocks of up
 * to 32768 bytes, and a running total is checked against Limit. TInflateStream holds the zlib
 * state, so an exception at any point still frees it.
 */
#include "online/GzipDecoder.h"

#include <zlib.h>

#include <vector>

namespace {

// This size is used for both the input buffer and the output buffer.
constexpr std::size_t BlockSize = 32768;

// The header fields are read through the same source as the deflate data, one block at
// a time, so a header of any length costs no more memory than the data.
class THeaderReader {
public:
    THeaderReader(const TGzipRead& Read, std::vector<char>& Buffer) : FRead(Read), FBuffer(Buffer) {}

    // Refills on demand. Refill throws at the end of the source, so a truncated header never
    // returns a stale byte.
    unsigned char Byte() {
        if (FPos == FFilled) Refill();
        return static_cast<unsigned char>(FBuffer[FPos++]);
    }
    // Advances at most what is buffered per step. For example, Skip(40000) at position 10 with
    // 32768 bytes filled takes 32758 bytes, refills, and then takes 7242.
    void Skip(std::size_t Count) {
        while (Count > 0) {
            if (FPos == FFilled) Refill();
            const std::size_t Step = std::min(Count, FFilled - FPos);
            FPos += Step;
            Count -= Step;
        }
    }
    // Consumes the terminating zero as well.
    void SkipZeroTerminated() {
        while (Byte() != 0) {
        }
    }
    // The bytes read past the header: the start of the deflate data.
    std::size_t Position() const { return FPos; }
    std::size_t Filled() const { return FFilled; }

private:
    void Refill() {
        // Each refill overwrites the whole buffer, which is fine because header bytes are never
        // read again.
        FFilled = FRead(FBuffer.data(), FBuffer.size());
        FPos = 0;
        if (FFilled == 0) throw EGzipError("The gzip header is incomplete");
    }
    // Both are references: Read and the buffer must outlive the reader. The buffer is the same In
    // that the inflate loop continues from.
    const TGzipRead& FRead;
    std::vector<char>& FBuffer;
    std::size_t FPos = 0, FFilled = 0;
};

[[noreturn]] void ThrowZlib(int Status) {
    throw EGzipError("zLib decompression error " + std::to_string(Status) + ": " + zError(Status));
}

struct TInflateStream {
    z_stream Stream{};
    TInflateStream() {
        // Negative window bits select raw deflate with no zlib wrapper, because the gzip header
        // has already been skipped by hand.
        const int Status = inflateInit2(&Stream, -MAX_WBITS);
        if (Status != Z_OK) ThrowZlib(Status);
    }
    ~TInflateStream() { inflateEnd(&Stream); }
    TInflateStream(const TInflateStream&) = delete;
    TInflateStream& operator=(const TInflateStream&) = delete;
};

}  // namespace

void DecodeGzip(const TGzipRead& Read, const TGzipWrite& Write, std::uint64_t Limit) {
    std::vector<char> In(BlockSize), Out(BlockSize);

    THeaderReader Header(Read, In);
    Header.Skip(3);  // ID1, ID2 and CM are not checked
    // The RFC 1952 flag bits are 4 FEXTRA, 8 FNAME, 16 FCOMMENT and 2 FHCRC. They must be handled
    // in the order the fields appear.
    const unsigned char Flags = Header.Byte();
    Header.Skip(6);  // MTIME, XFL, OS
    if (Flags & 4) {
        const unsigned Low = Header.Byte();
        const unsigned High = Header.Byte();
        // The length is little-endian; for example, bytes 0x10, 0x01 give 272.
        Header.Skip(Low | (High << 8));
    }
    if (Flags & 8) Header.SkipZeroTerminated();
    if (Flags & 16) Header.SkipZeroTerminated();
    // The header CRC is skipped unchecked.
    if (Flags & 2) Header.Skip(2);

    TInflateStream Inflate;
    z_stream& Z = Inflate.Stream;
    Z.next_in = reinterpret_cast<Bytef*>(In.data() + Header.Position());
    // Hands over the rest of the last header block, so no deflate byte already read is lost.
    Z.avail_in = static_cast<uInt>(Header.Filled() - Header.Position());

    std::uint64_t Total = 0;
    int Status = Z_OK;
    while (Status != Z_STREAM_END) {
        if (Z.avail_in == 0) {
            Z.next_in = reinterpret_cast<Bytef*>(In.data());
            // When Read returns 0, inflate has no input. It then fails with status -5 and
            // ThrowZlib raises it.
            Z.avail_in = static_cast<uInt>(Read(In.data(), In.size()));
        }
        Z.next_out = reinterpret_cast<Bytef*>(Out.data());
        Z.avail_out = static_cast<uInt>(Out.size());
        Status = inflate(&Z, Z_NO_FLUSH);
        if (Status != Z_OK && Status != Z_STREAM_END) ThrowZlib(Status);
        const std::size_t Produced = Out.size() - Z.avail_out;
        Total += Produced;
        // The check comes before Write, so the block that crosses Limit is never written. For
        // example, with Limit 40000 the first 32768 bytes are written, and the second block brings
        // the total to 65536 and throws.
        if (Total > Limit) throw EGzipError("The decoded body is larger than " + std::to_string(Limit) + " bytes");
        // inflate may consume input without producing output, and such rounds are not passed to
        // Write.
        if (Produced > 0) Write(Out.data(), Produced);
    }
}
