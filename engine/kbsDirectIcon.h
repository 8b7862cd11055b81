#pragma once
// Reading half of the icon unit: loads an icon file whole into memory, keeps its header,
// directory and bitmap headers, produces the analyzer's report lines and decodes one
// image with its mask at a time.
#include "engine/Bitmap.h"
#include "engine/IconFileLayout.h"
#include "engine/Stream.h"
#include "engine/formats/FormatReader.h"
#include "engine/formats/PngHeader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a PNG-coded entry's stream says about itself: its IHDR chunk and the length of its
// chunks up to IEND.
struct TPngStreamInfo {
    bool HasHeader = false;  // an IHDR chunk follows the signature
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint8_t BitDepth = 0;
    std::uint8_t ColourType = 0;
    std::uint8_t Interlace = 0;
    bool HasEnd = false;  // the chunks reach an IEND inside the file
    // Bytes from the signature through IEND, or through the last whole chunk without one.
    std::uint32_t StreamBytes = 0;
};

// Description of the icon object built by ExtractImage.
struct TIconInfo {
    bool fIcon = false;
    std::uint32_t xHotspot = 0;
    std::uint32_t yHotspot = 0;
    TBitmap hbmMask;
    TBitmap hbmColor;
};

// Larger files are refused before they are read into memory.
constexpr std::uint64_t MaxIconFileSize = 256ull * 1024 * 1024;

// True when the file name's extension, lower-cased, is ".ico" or ".cur" (the analyzer opens
// nothing else).
bool IsIconFileName(const std::string& FileName);

class TDirectIcon {
public:
    TDirectIcon();
    virtual ~TDirectIcon();
    TDirectIcon(const TDirectIcon&) = delete;
    TDirectIcon& operator=(const TDirectIcon&) = delete;

    // Read the whole file (or the given bytes) and its structure: header, directory, and
    // the bitmap header at every image offset. Throws ETessoraError naming what is wrong.
    // After a failure the object keeps the header (when it was read) and the images whose
    // directory entry and bitmap header were both read completely, nothing half-read.
    void LoadFromFile(const std::string& FileName);
    void LoadFromBytes(std::vector<std::uint8_t> Bytes);
    void LoadFromStream(const TMemoryStream& Stream);

    // Append the report blocks of image n (0-based; throws ETessoraError when image n
    // was not read).
    void AddDirEntryReport(std::vector<std::string>& Lines, int n) const;
    void AddBitmapInfoReport(std::vector<std::string>& Lines, int n) const;
    void AddCalcReport(std::vector<std::string>& Lines, int n) const;
    // The block that stands for the bitmap header block when image n is a PNG stream.
    void AddPngInfoReport(std::vector<std::string>& Lines, int n) const;

    // Decodes image Index (an out-of-range number is taken as 0) into the outputs given:
    // Colour gets the colour image, Icon an icon object (image plus mask), Mask the one-bit
    // mask (bit 1 = transparent). PNG-compressed entries go through the PNG reader.
    // Throws ETessoraError when the image cannot be decoded.
    void ExtractImage(int Index, TBitmap* Colour, TGraphic* Icon = nullptr, TBitmap* Mask = nullptr);

    const std::string& FileName() const { return FFileName; }
    // The header, or nullptr before a header was read.
    const TIconHeader* Header() const { return FHeader.get(); }
    // Number of images whose directory entry and bitmap header were read; equals idCount
    // after a successful load. Reports and image stepping go over 0 .. ImageCount() - 1.
    int ImageCount() const { return int(FBitmapInfos.size()); }
    const TIconDirEntry& DirEntry(int n) const;
    const TBitmapInfoHeader& BitmapInfo(int n) const;
    // The PNG stream's description when image n is PNG-coded, else nullptr.
    const TPngStreamInfo* PngInfo(int n) const;
    // Position of the stream: after loading, the end of the last bitmap header read.
    std::size_t StreamPosition() const { return FStream.Position(); }
    const TIconInfo& IconInfo() const { return FIconInfo; }
    // The whole file as loaded.
    const std::vector<std::uint8_t>& FileBytes() const { return FStream.Bytes(); }

private:
    void Clear();
    void ReadStructure();
    void CheckImageNumber(int n) const;
    void DecodeBitmapImage(int n, TBitmap& Colour, TBitmap& Mask);
    void DecodePngImage(int n, TBitmap& Colour, TBitmap& Mask);

    std::string FFileName;
    TMemoryStream FStream;
    std::unique_ptr<TIconHeader> FHeader;
    std::vector<TIconDirEntry> FDirEntries;
    std::vector<TBitmapInfoHeader> FBitmapInfos;
    std::vector<std::optional<TPngStreamInfo>> FPngInfos;
    TIconInfo FIconInfo;
};

// Loads FileName into Icon: the text of a failed load (what was read before it stays in Icon),
// else empty.
std::string LoadIconFile(TDirectIcon& Icon, const std::string& FileName);

// The analyzer's whole report for what Icon holds: the count and header lines, then per
// image its banner and the directory, bitmap header (or PNG stream) and calculation blocks.
std::vector<std::string> BuildIconReport(const TDirectIcon& Icon);

// The consistency figure of the calculation block, in unsigned 32-bit arithmetic. A side of
// 0 in the directory counts as 256 when the bitmap header says 256 (the large icon).
std::uint32_t CalculatedIconBytes(const TIconDirEntry& Entry, const TBitmapInfoHeader& Info);
