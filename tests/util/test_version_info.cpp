/*
 * Tests reading the fixed file version from PE executables built in memory by TPeBuilder, a
 * minimal file with a one-entry resource tree leading to a version block. A valid file gives
 * "Major.Minor.Release.Build" and fills four 16-bit outputs. A broken, truncated, non-PE or
 * missing file gives an empty text and leaves the outputs as they were. Each case writes its bytes
 * to a temporary file first, because the reader takes a file name. A last test checks the running
 * program's own version text.
 */
#include "util/VersionInfo.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// A minimal 32-bit PE file: DOS header, PE headers, one ".rsrc" section holding the
// resource tree type 16 (version) -> name 1 -> language 0x409 -> VS_VERSIONINFO.
class TPeBuilder {
public:
    static constexpr std::uint32_t PeOffset = 0x40;
    static constexpr std::uint32_t OptionalOffset = PeOffset + 24;
    static constexpr std::uint32_t OptionalSize = 224;
    // The section table follows the 224-byte optional header: 0x40 + 24 + 224 = 0x118.
    static constexpr std::uint32_t SectionTable = OptionalOffset + OptionalSize;
    static constexpr std::uint32_t RawOffset = 0x200;
    static constexpr std::uint32_t SectionRva = 0x1000;
    static constexpr std::uint32_t VersionBlock = 0x58;  // inside the section

    // The file is 0x400 zero bytes, with the section's raw data in its second half. Without a
    // version, the resource data directory stays zero, so the file has no resources at all.
    explicit TPeBuilder(bool WithVersion, std::uint32_t VersionMS = 0, std::uint32_t VersionLS = 0) {
        Bytes.assign(RawOffset + 0x200, 0);
        Put16(0, 0x5A4D);
        Put32(0x3C, PeOffset);
        Put32(PeOffset, 0x00004550);
        Put16(PeOffset + 4, 0x14C);  // i386
        Put16(PeOffset + 6, 1);      // one section
        Put16(PeOffset + 20, OptionalSize);
        Put16(OptionalOffset, 0x10B);    // PE32
        Put32(OptionalOffset + 92, 16);  // data directories
        Put32(SectionTable + 8, 0x200);
        Put32(SectionTable + 12, SectionRva);
        Put32(SectionTable + 16, 0x200);
        Put32(SectionTable + 20, RawOffset);
        if (!WithVersion) return;
        // Data directory entries are 8 bytes each from offset 96 of the optional header, and entry
        // 2 names the resource area.
        Put32(OptionalOffset + 96 + 8 * 2, SectionRva);  // resource directory
        Put32(OptionalOffset + 96 + 8 * 2 + 4, 0x200);
        // Three directory levels sit at section offsets 0x00, 0x18 and 0x30. The high bit in a
        // target marks a further directory, and the last level points to the data entry at 0x48.
        Directory(0x00, 16, 0x80000000u | 0x18);
        Directory(0x18, 1, 0x80000000u | 0x30);
        Directory(0x30, 0x409, 0x48);
        const std::uint32_t BlockSize = 40 + 52;
        // The data entry gives the block's RVA (0x1000 + 0x58) and its size: a 40-byte header plus
        // 52 bytes of fixed information.
        Put32(RawOffset + 0x48, SectionRva + VersionBlock);
        Put32(RawOffset + 0x48 + 4, BlockSize);
        const std::uint32_t Block = RawOffset + VersionBlock;
        // The block header holds its total length and value length. The key follows in 16-bit
        // characters from offset 6: 16 characters including the terminator end at 38, and the
        // value is placed at 40.
        Put16(Block, BlockSize);
        Put16(Block + 2, 52);
        const char Key[] = "VS_VERSION_INFO";
        for (std::uint32_t I = 0; I < sizeof Key; ++I) Put16(Block + 6 + 2 * I, std::uint8_t(Key[I]));
        Put32(Block + 40, 0xFEEF04BDu);
        Put32(Block + 44, 0x00010000);
        // The version's high and low 32-bit halves sit at block offsets 48 and 52, so the version
        // ends 56 bytes into the block.
        Put32(Block + 48, VersionMS);
        Put32(Block + 52, VersionLS);
    }

    // Every value is stored little-endian, low byte first.
    void Put16(std::uint32_t At, std::uint16_t V) {
        Bytes[At] = std::uint8_t(V);
        Bytes[At + 1] = std::uint8_t(V >> 8);
    }
    void Put32(std::uint32_t At, std::uint32_t V) {
        Put16(At, std::uint16_t(V));
        Put16(At + 2, std::uint16_t(V >> 16));
    }
    std::string Text() const { return std::string(Bytes.begin(), Bytes.end()); }

    std::vector<std::uint8_t> Bytes;

private:
    // A resource directory with one id entry, at Offset from the section start.
    void Directory(std::uint32_t Offset, std::uint32_t Id, std::uint32_t Target) {
        Put16(RawOffset + Offset + 14, 1);
        Put32(RawOffset + Offset + 16, Id);
        Put32(RawOffset + Offset + 20, Target);
    }
};

struct TVersion {
    std::string Text;
    // Starting every field at 7 lets a test see whether the reader wrote it: four untouched fields
    // sum to 28.
    std::uint16_t Major = 7, Minor = 7, Release = 7, Build = 7;  // untouched unless read
};

TVersion ReadVersion(const std::string& FileName) {
    TVersion V;
    V.Text = GetFileVersionText(FileName, V.Major, V.Minor, V.Release, V.Build);
    return V;
}

}  // namespace

TEST(VersionInfo, ReadsTheFixedFileVersion) {
    TTempFolder Temp;
    // (2<<16)|1 splits into major 2 and minor 1, and 35 with an upper half of 0 gives release 0
    // and build 35.
    const TPeBuilder Pe(true, (2u << 16) | 1, (0u << 16) | 35);
    const TVersion V = ReadVersion(Temp.Write("app.exe", Pe.Text()).string());
    EXPECT_EQ(V.Text, "2.1.0.35");
    EXPECT_EQ(V.Major, 2);
    EXPECT_EQ(V.Minor, 1);
    EXPECT_EQ(V.Release, 0);
    EXPECT_EQ(V.Build, 35);
    // Each 32-bit half splits into two unsigned 16-bit fields, so 0xFFFEFFFD reads as 65534.65533
    // with no sign.
    EXPECT_EQ(GetFileVersionText(Temp.Write("max.exe", TPeBuilder(true, 0xFFFFFFFFu, 0xFFFEFFFDu).Text()).string()),
              "65535.65535.65534.65533");
}

TEST(VersionInfo, FilesWithoutAReadableVersionGiveEmpty) {
    TTempFolder Temp;
    TPeBuilder BadSignature(true, 0x10002, 3);
    BadSignature.Put32(TPeBuilder::RawOffset + TPeBuilder::VersionBlock + 40, 0x12345678);
    TPeBuilder OutsideSection(true, 0x10002, 3);
    // This RVA lies far outside the section's range of 0x1000 to 0x1200, so it maps to no file
    // data.
    OutsideSection.Put32(TPeBuilder::RawOffset + 0x48, 0x7FFFFFF0);  // data RVA far away
    TPeBuilder HugeOffsetToPe(true, 0x10002, 3);
    // A header offset near 4 GB must be refused, not followed past the end of the file.
    HugeOffsetToPe.Put32(0x3C, 0xFFFFFFF0);
    const std::pair<const char*, std::string> Files[] = {
        {"no-resource.exe", TPeBuilder(false).Text()},
        {"bad-signature.exe", BadSignature.Text()},
        {"outside-section.exe", OutsideSection.Text()},
        {"huge-pe-offset.exe", HugeOffsetToPe.Text()},
        {"text.txt", "MZ but nothing more"},
        {"empty.exe", ""},
    };
    for (const auto& [Name, Content] : Files) {
        const TVersion V = ReadVersion(Temp.Write(Name, Content).string());
        EXPECT_EQ(V.Text, "") << Name;
        EXPECT_EQ(V.Major + V.Minor + V.Release + V.Build, 28) << Name;
    }
    EXPECT_EQ(ReadVersion((Temp.Path() / "missing.exe").string()).Text, "");
}

TEST(VersionInfo, TruncatedFilesAreReadOnlyAsFarAsTheyGo) {
    TTempFolder Temp;
    const std::string Full = TPeBuilder(true, 0x10002, 3).Text();
    // The file version ends 56 bytes into the block; nothing after it is needed.
    const std::size_t VersionEnd = TPeBuilder::RawOffset + TPeBuilder::VersionBlock + 56;
    // Cuts go in steps of 4 up to 0x400 bytes. The version needs bytes up to 0x200 + 0x58 + 56 =
    // 656, so every cut from 656 on still reads 1.2.0.3.
    for (std::size_t Length = 0; Length < Full.size(); Length += 4) {
        const TVersion V = ReadVersion(Temp.Write("cut.exe", Full.substr(0, Length)).string());
        EXPECT_EQ(V.Text, Length < VersionEnd ? "" : "1.2.0.3") << Length;
    }
}

TEST(VersionInfo, AppVersionHasFourFields) {
    const std::string Version = GetAppVersion();
    ASSERT_FALSE(Version.empty());
    // The version must start with the build's TESSORA_VERSION and have four dot-separated fields.
    // The suffix must be " v" followed by it, and under the test runner no development environment
    // is reported.
    EXPECT_EQ(Version.rfind(TESSORA_VERSION, 0), 0u);
    EXPECT_EQ(std::count(Version.begin(), Version.end(), '.'), 3);
    EXPECT_EQ(GetAppVersionSuffix(), " v" + Version);
    EXPECT_FALSE(IsDevEnvironmentRunning());
}
