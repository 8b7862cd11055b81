/*
 * Implements the in-memory byte stream. Writes land at the position and grow the byte vector with
 * zeros, so a seek past the end followed by a write leaves a zero-filled gap. Reads stop at the
 * end and return how many bytes came. Whole files are read in with a single read and written out
 * through SaveFileReplacing, and a failure of either becomes an ETessoraError.
 */
#include "engine/Stream.h"

#include "engine/TessoraError.h"
#include "util/FileUtils.h"
#include "util/SafeSave.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

void TMemoryStream::SetSize(std::size_t NewSize) {
    FBytes.resize(NewSize, 0);
    if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Write(const void* Buffer, std::size_t Count) {
    if (Count == 0) return;
    // Growing to position plus count zero-fills any gap left by a Seek past the end: at size 10,
    // position 14 and count 2, the vector becomes 16 bytes with bytes 10 to 13 zero.
    if (FPosition + Count > FBytes.size()) FBytes.resize(FPosition + Count, 0);
    std::memcpy(FBytes.data() + FPosition, Buffer, Count);
    FPosition += Count;
}

void TMemoryStream::WriteWord(std::uint16_t Value) {
    const std::uint8_t b[2] = {std::uint8_t(Value), std::uint8_t(Value >> 8)};
    Write(b, 2);
}

void TMemoryStream::WriteDWord(std::uint32_t Value) {
    const std::uint8_t b[4] = {std::uint8_t(Value), std::uint8_t(Value >> 8), std::uint8_t(Value >> 16),
                               std::uint8_t(Value >> 24)};
    Write(b, 4);
}

void TMemoryStream::WriteZeros(std::size_t Count) {
    // Zeros go out from a static block in chunks of at most 16 bytes, so 40 zeros are written as
    // 16, 16 and 8.
    static const std::uint8_t Zeros[16] = {};
    while (Count > 0) {
        const std::size_t n = Count < sizeof(Zeros) ? Count : sizeof(Zeros);
        Write(Zeros, n);
        Count -= n;
    }
}

std::size_t TMemoryStream::Read(void* Buffer, std::size_t Count) {
    // A position at or past the end, which Seek allows, reads nothing; without this check the
    // remaining count would underflow.
    if (FPosition >= FBytes.size()) return 0;
    const std::size_t n = std::min(Count, FBytes.size() - FPosition);
    std::memcpy(Buffer, FBytes.data() + FPosition, n);
    FPosition += n;
    return n;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
    // Opening at the end lets tellg give the file's size before the seek back to 0.
    std::ifstream in(std::filesystem::u8path(FileName), std::ios::binary | std::ios::ate);
    if (!in) throw ETessoraError(TMsg::CannotOpenNamedFile, FileName);
    const std::streamoff size = in.tellg();
    if (size < 0) throw ETessoraError(TMsg::CannotReadNamedFile, FileName);
    // One read of the whole file: byte-wise reading showed up in batch profiles.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    // An empty file skips the read and leaves an empty stream.
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        throw ETessoraError(TMsg::CannotReadNamedFile, FileName);
    // The stream is replaced only after a complete read, so a failure leaves the old bytes and
    // position as they were.
    FBytes = std::move(bytes);
    FPosition = 0;
}

void TMemoryStream::SaveToFile(const std::string& FileName) const {
    try {
        SaveFileReplacing(Utf8ToPath(FileName), FBytes.data(), FBytes.size());
    } catch (const ESaveFailed& E) {
        // The save failure is described with the file name and raised again as the engine's one
        // exception type.
        throw ETessoraError(E.Describe(FileName));
    }
}
