/*
 * Reads a file version from a Windows PE executable. It checks the headers, collects the section
 * table, walks the three-level resource tree to the version data and reads VS_FIXEDFILEINFO from
 * it. Every read passes through TFileBytes, which checks bounds and reports failure as an empty
 * optional. Any missing or out-of-range piece ends the search with an empty string. The
 * application's own version comes from TESSORA_VERSION, padded to four numeric fields.
 */
#include "util/VersionInfo.h"

#include "util/FileUtils.h"
#include "util/TextUtils.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

#ifndef TESSORA_VERSION
#define TESSORA_VERSION ""
#endif

namespace {

// Little-endian reads at absolute offsets of a file, every one checked against its size.
class TFileBytes {
public:
    // The size is measured once by seeking to the end. A file that fails to open keeps FSize 0, so
    // every later Read fails.
    explicit TFileBytes(const std::string& FileName) : FFile(Utf8ToPath(FileName), std::ios::binary) {
        if (!FFile) return;
        FFile.seekg(0, std::ios::end);
        const std::streamoff End = FFile.tellg();
        FSize = End > 0 ? std::uint64_t(End) : 0;
    }
    bool Read(std::uint64_t Offset, void* Buffer, std::uint64_t Count) {
        // Offset is checked first so that FSize - Offset cannot wrap. Comparing Count with the
        // remainder avoids overflow in Offset + Count.
        if (!FFile || Offset > FSize || Count > FSize - Offset) return false;
        FFile.seekg(std::streamoff(Offset));
        FFile.read(static_cast<char*>(Buffer), std::streamsize(Count));
        return bool(FFile);
    }
    std::optional<std::uint16_t> U16(std::uint64_t Offset) {
        unsigned char B[2];
        if (!Read(Offset, B, 2)) return std::nullopt;
        // Little-endian: the bytes 0x4D 0x5A give 0x5A4D.
        return std::uint16_t(B[0] | (B[1] << 8));
    }
    std::optional<std::uint32_t> U32(std::uint64_t Offset) {
        unsigned char B[4];
        if (!Read(Offset, B, 4)) return std::nullopt;
        return std::uint32_t(B[0]) | (std::uint32_t(B[1]) << 8) | (std::uint32_t(B[2]) << 16) |
               (std::uint32_t(B[3]) << 24);
    }

private:
    std::ifstream FFile;
    std::uint64_t FSize = 0;
};

struct TSection {
    std::uint32_t VirtualAddress, VirtualSize, RawOffset, RawSize;
};

struct TPeImage {
    std::vector<TSection> Sections;
    std::uint32_t ResourceRva = 0;

    // File offset of Count bytes at Rva, when they lie inside one section's raw data.
    std::optional<std::uint64_t> FileOffset(std::uint32_t Rva, std::uint32_t Count) const {
        for (const TSection& S : Sections) {
            // The larger of the two sizes selects the section. The range must still lie within
            // RawSize, because bytes beyond it have no place in the file.
            const std::uint64_t Extent = std::max(S.VirtualSize, S.RawSize);
            if (Rva < S.VirtualAddress || std::uint64_t(Rva) - S.VirtualAddress >= Extent) continue;
            const std::uint64_t Delta = std::uint64_t(Rva) - S.VirtualAddress;
            if (Delta + Count > S.RawSize) return std::nullopt;
            return std::uint64_t(S.RawOffset) + Delta;
        }
        return std::nullopt;
    }
};

constexpr std::uint32_t ResourceDirectoryIndex = 2;
constexpr std::uint32_t RtVersion = 16;
constexpr std::uint32_t SubdirectoryFlag = 0x80000000u;
constexpr std::uint32_t FixedFileInfoSignature = 0xFEEF04BDu;
constexpr std::uint16_t MaxSections = 96;  // the PE format's own limit

std::optional<TPeImage> ReadPeImage(TFileBytes& File) {
    if (File.U16(0) != std::uint16_t(0x5A4D)) return std::nullopt;  // "MZ"
    const auto PeOffset = File.U32(0x3C);
    if (!PeOffset || File.U32(*PeOffset) != std::uint32_t(0x00004550)) return std::nullopt;  // "PE\0\0"
    // The COFF header follows the 4-byte signature: NumberOfSections is at +2,
    // SizeOfOptionalHeader at +16, and the optional header starts 20 bytes in.
    const std::uint64_t Coff = std::uint64_t(*PeOffset) + 4;
    const auto SectionCount = File.U16(Coff + 2);
    const auto OptionalSize = File.U16(Coff + 16);
    if (!SectionCount || !OptionalSize || *SectionCount > MaxSections) return std::nullopt;
    const std::uint64_t Optional = Coff + 20;
    const auto Magic = File.U16(Optional);
    if (!Magic) return std::nullopt;
    std::uint64_t DirectoryCountOffset = 0;
    if (*Magic == 0x10B)
        DirectoryCountOffset = 92;  // PE32
    else if (*Magic == 0x20B)
        DirectoryCountOffset = 108;  // PE32+
    else
        return std::nullopt;
    const auto DirectoryCount = File.U32(Optional + DirectoryCountOffset);
    if (!DirectoryCount || *DirectoryCount <= ResourceDirectoryIndex) return std::nullopt;
    // The data directories follow NumberOfRvaAndSizes, 8 bytes each, with resources at index 2.
    // For PE32 this is Optional + 92 + 4 + 16 = Optional + 112.
    const std::uint64_t ResourceEntry = Optional + DirectoryCountOffset + 4 + 8 * ResourceDirectoryIndex;
    // The entry must lie inside the optional header's declared size.
    if (ResourceEntry + 8 > Optional + *OptionalSize) return std::nullopt;
    TPeImage Image;
    const auto Rva = File.U32(ResourceEntry);
    // An RVA of zero means the image has no resource directory.
    if (!Rva || *Rva == 0) return std::nullopt;
    Image.ResourceRva = *Rva;
    const std::uint64_t SectionTable = Optional + *OptionalSize;
    for (std::uint16_t I = 0; I < *SectionCount; ++I) {
        // Each section header is 40 bytes: VirtualSize at 8, VirtualAddress at 12, SizeOfRawData
        // at 16 and PointerToRawData at 20.
        const std::uint64_t Entry = SectionTable + 40ull * I;
        const auto VirtualSize = File.U32(Entry + 8), VirtualAddress = File.U32(Entry + 12);
        const auto RawSize = File.U32(Entry + 16), RawOffset = File.U32(Entry + 20);
        if (!VirtualSize || !VirtualAddress || !RawSize || !RawOffset) return std::nullopt;
        Image.Sections.push_back({*VirtualAddress, *VirtualSize, *RawOffset, *RawSize});
    }
    return Image;
}

// The OffsetToData of the entry of the resource directory at DirectoryOffset (relative
// to the resource root) whose id is Id, or of its first entry when Id is empty.
std::optional<std::uint32_t> FindResourceEntry(TFileBytes& File, const TPeImage& Image, std::uint32_t DirectoryOffset,
                                               std::optional<std::uint32_t> Id) {
    // The directory header is 16 bytes, with the named and id entry counts at 12 and 14. 8-byte
    // entries follow it.
    const auto Directory = Image.FileOffset(Image.ResourceRva + DirectoryOffset, 16);
    if (!Directory) return std::nullopt;
    const auto Named = File.U16(*Directory + 12), Ids = File.U16(*Directory + 14);
    if (!Named || !Ids) return std::nullopt;
    const std::uint32_t Count = std::uint32_t(*Named) + *Ids;
    for (std::uint32_t I = 0; I < Count; ++I) {
        const std::uint64_t Entry = *Directory + 16 + 8ull * I;
        const auto Name = File.U32(Entry), Offset = File.U32(Entry + 4);
        if (!Name || !Offset) return std::nullopt;
        // Named entries carry their high bit set, so only id entries can equal Id. With no Id, the
        // first entry wins.
        if (!Id || *Name == *Id) return *Offset;
    }
    return std::nullopt;
}

// File offset and size of the version resource's data.
std::optional<std::pair<std::uint64_t, std::uint32_t>> FindVersionResource(TFileBytes& File, const TPeImage& Image) {
    // Three levels: type, name, language; the first two lead to sub-directories.
    const auto Type = FindResourceEntry(File, Image, 0, RtVersion);
    // The high bit marks an offset to a subdirectory. At the language level it must be clear,
    // pointing at a data entry holding the RVA and the size.
    if (!Type || !(*Type & SubdirectoryFlag)) return std::nullopt;
    const auto Name = FindResourceEntry(File, Image, *Type & ~SubdirectoryFlag, std::nullopt);
    if (!Name || !(*Name & SubdirectoryFlag)) return std::nullopt;
    const auto Language = FindResourceEntry(File, Image, *Name & ~SubdirectoryFlag, std::nullopt);
    if (!Language || (*Language & SubdirectoryFlag)) return std::nullopt;
    const auto DataEntry = Image.FileOffset(Image.ResourceRva + *Language, 16);
    if (!DataEntry) return std::nullopt;
    const auto DataRva = File.U32(*DataEntry), DataSize = File.U32(*DataEntry + 4);
    if (!DataRva || !DataSize) return std::nullopt;
    // The data RVA is relative to the image, unlike the directory offsets, which are relative to
    // the resource root.
    const auto Data = Image.FileOffset(*DataRva, *DataSize);
    if (!Data) return std::nullopt;
    return std::make_pair(*Data, *DataSize);
}

struct TFixedVersion {
    std::uint32_t FileVersionMS, FileVersionLS;
};

// VS_VERSIONINFO: length, value length, type, the UTF-16 key "VS_VERSION_INFO" with its
// terminator, padding to 32 bits, then VS_FIXEDFILEINFO.
std::optional<TFixedVersion> ReadFixedFileInfo(TFileBytes& File, std::uint64_t Block, std::uint32_t BlockSize) {
    static const char Key[] = "VS_VERSION_INFO";
    // KeyBytes counts the terminator: 16 chars give 32 bytes. ValueOffset = (6 + 32 + 3) & ~3 =
    // 40, so a block needs at least 92 bytes.
    constexpr std::uint32_t KeyOffset = 6, KeyBytes = sizeof Key * 2;
    constexpr std::uint32_t ValueOffset = (KeyOffset + KeyBytes + 3) & ~3u;
    constexpr std::uint32_t FixedInfoSize = 52;
    if (BlockSize < ValueOffset + FixedInfoSize) return std::nullopt;
    const auto Length = File.U16(Block), ValueLength = File.U16(Block + 2);
    if (!Length || !ValueLength || *Length > BlockSize || *Length < ValueOffset + FixedInfoSize ||
        *ValueLength < FixedInfoSize)
        return std::nullopt;
    // Each UTF-16 unit, including the terminator, must equal the ASCII character.
    for (std::uint32_t I = 0; I < sizeof Key; ++I)
        if (File.U16(Block + KeyOffset + 2 * I) != std::uint16_t(static_cast<unsigned char>(Key[I])))
            return std::nullopt;
    const std::uint64_t Fixed = Block + ValueOffset;
    if (File.U32(Fixed) != FixedFileInfoSignature) return std::nullopt;
    // FileVersionMS and FileVersionLS follow the signature and the structure version.
    const auto MS = File.U32(Fixed + 8), LS = File.U32(Fixed + 12);
    if (!MS || !LS) return std::nullopt;
    return TFixedVersion{*MS, *LS};
}

std::string JoinVersion(std::uint16_t Major, std::uint16_t Minor, std::uint16_t Release, std::uint16_t Build) {
    return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release) + "." +
           std::to_string(Build);
}

}  // namespace

std::string GetFileVersionText(const std::string& FileName, std::uint16_t& Major, std::uint16_t& Minor,
                               std::uint16_t& Release, std::uint16_t& Build) {
    // Any exception gives an empty string. The out parameters are written only after every step
    // succeeds, so on failure they keep their values.
    try {
        TFileBytes File(FileName);
        const auto Image = ReadPeImage(File);
        if (!Image) return {};
        const auto Resource = FindVersionResource(File, *Image);
        if (!Resource) return {};
        const auto Fixed = ReadFixedFileInfo(File, Resource->first, Resource->second);
        if (!Fixed) return {};
        Major = std::uint16_t(Fixed->FileVersionMS >> 16);
        Minor = std::uint16_t(Fixed->FileVersionMS & 0xFFFF);
        Release = std::uint16_t(Fixed->FileVersionLS >> 16);
        Build = std::uint16_t(Fixed->FileVersionLS & 0xFFFF);
        return JoinVersion(Major, Minor, Release, Build);
    } catch (...) {
        return {};
    }
}

std::string GetFileVersionText(const std::string& FileName) {
    std::uint16_t Major = 0, Minor = 0, Release = 0, Build = 0;
    return GetFileVersionText(FileName, Major, Minor, Release, Build);
}

std::string GetAppVersion() {
    std::vector<std::string> Fields;
    // With TESSORA_VERSION left "", SplitAtChar adds nothing and the result is empty.
    SplitAtChar(TESSORA_VERSION, '.', Fields);
    if (Fields.empty() || Fields.size() > 4) return {};
    while (Fields.size() < 4) Fields.push_back("0");
    std::string Text;
    for (const std::string& Field : Fields) {
        // An empty or non-numeric field, as in "1..2" or "1.2-beta", rejects the whole version.
        if (Field.empty() || Field.find_first_not_of("0123456789") != std::string::npos) return {};
        Text += (Text.empty() ? "" : ".") + Field;
    }
    return Text;
}

std::string GetAppVersionSuffix() {
    const std::string Version = GetAppVersion();
    return Version.empty() ? std::string() : " v" + Version;
}

bool IsDevEnvironmentRunning() { return false; }
