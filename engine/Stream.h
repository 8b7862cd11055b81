#pragma once
// A growable, seekable in-memory byte stream: the icon writer writes into it, readers read
// from it, and files are loaded into and saved from it whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> Bytes) : FBytes(std::move(Bytes)) {}

    std::size_t Size() const { return FBytes.size(); }
    // Grows with zero bytes or truncates; the position is clamped to the new size.
    void SetSize(std::size_t NewSize);
    std::size_t Position() const { return FPosition; }
    // Moves to an absolute position; positions past the end are allowed (a write fills the gap).
    void Seek(std::size_t Position) { FPosition = Position; }

    // Writes Count bytes at the position, growing the stream as needed.
    void Write(const void* Buffer, std::size_t Count);
    void WriteByte(std::uint8_t Value) { Write(&Value, 1); }
    void WriteWord(std::uint16_t Value);   // little-endian
    void WriteDWord(std::uint32_t Value);  // little-endian
    void WriteZeros(std::size_t Count);
    // Reads up to Count bytes from the position; returns the number read.
    std::size_t Read(void* Buffer, std::size_t Count);

    const std::uint8_t* Data() const { return FBytes.data(); }
    const std::vector<std::uint8_t>& Bytes() const { return FBytes; }

    // Reads a whole file; throws ETessoraError when it cannot be read.
    void LoadFromFile(const std::string& FileName);
    // Writes the whole stream to a file with SaveFileReplacing: a failure or an interruption
    // never leaves a half-written or temporary file, a replaced file keeps its permission
    // bits and a symbolic link stays one. Throws ETessoraError when the file cannot be written.
    void SaveToFile(const std::string& FileName) const;

private:
    std::vector<std::uint8_t> FBytes;
    std::size_t FPosition = 0;
};
