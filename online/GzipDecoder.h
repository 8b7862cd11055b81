#pragma once
// Decoder of one gzip member (RFC 1952) from a byte source to a byte sink, in 32768-byte
// blocks. No Qt: the callers adapt their streams through the two callbacks.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

// Raised for every decoding failure, with the message shown to the user.
class EGzipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills Buffer with up to Size bytes and returns how many it gave; 0 at the end.
using TGzipRead = std::function<std::size_t(char* Buffer, std::size_t Size)>;
// Takes Size decoded bytes.
using TGzipWrite = std::function<void(const char* Buffer, std::size_t Size)>;

// Skips the member's header (FEXTRA, FNAME, FCOMMENT, FHCRC as flagged), then inflates the
// raw deflate data up to its end. The trailer and anything after it are not read. A zlib
// failure raises "zLib decompression error <status>: <zlib's text>"; a truncated stream
// gives status -5, corrupt data -3. More than Limit decoded bytes raise too, so a small
// body that expands without end cannot exhaust memory or disk.
void DecodeGzip(const TGzipRead& Read, const TGzipWrite& Write, std::uint64_t Limit);
