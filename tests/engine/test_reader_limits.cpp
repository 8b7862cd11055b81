// Every reader refuses a header that declares a picture beyond the bitmap limits, with a
// clear message, before it allocates anything in proportion to the declared size. The files
// are a header and a few bytes, so any large allocation could only come from trusting it.
#include "engine/TessoraError.h"
#include "engine/kbsDirectIcon.h"
#include "engine/srGraphics.h"
#include "support/ByteWriter.h"
#include "support/LibraryImageMakers.h"
#include "support/OwnFormatMakers.h"
#include "util/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Largest single C++ allocation while a TLargestAllocation is alive (bitmaps, row buffers and
// the other containers of the readers all come through here).
namespace {
std::atomic<bool> TrackAllocations{false};
std::atomic<std::size_t> LargestAllocation{0};
// Allocations of at least BitmapSizedBytes: one per bitmap a reader makes.
constexpr std::size_t BitmapSizedBytes = 128u << 10;
std::atomic<int> BitmapSizedAllocations{0};

void NoteAllocation(std::size_t Size) {
    if (!TrackAllocations.load(std::memory_order_relaxed)) return;
    if (Size >= BitmapSizedBytes) ++BitmapSizedAllocations;
    std::size_t Seen = LargestAllocation.load(std::memory_order_relaxed);
    while (Size > Seen && !LargestAllocation.compare_exchange_weak(Seen, Size)) {
    }
}
void* Allocate(std::size_t Size) noexcept {
    NoteAllocation(Size);
    return std::malloc(Size ? Size : 1);
}
void* AllocateAligned(std::size_t Size, std::align_val_t Alignment) noexcept {
    NoteAllocation(Size);
    const std::size_t Align = std::max(std::size_t(Alignment), sizeof(void*));
    return std::aligned_alloc(Align, (std::max<std::size_t>(Size, 1) + Align - 1) / Align * Align);
}
}  // namespace

// Every plain, array and aligned form (large bitmaps are aligned) is replaced so that each
// pointer is freed by its own allocator. Not inlined, so the compiler does not pair a
// new-expression with the free() inside.
[[gnu::noinline]] void* operator new(std::size_t Size) {
    if (void* P = Allocate(Size)) return P;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t Size) { return operator new(Size); }
[[gnu::noinline]] void* operator new(std::size_t Size, const std::nothrow_t&) noexcept { return Allocate(Size); }
[[gnu::noinline]] void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept { return Allocate(Size); }
[[gnu::noinline]] void operator delete(void* P) noexcept { std::free(P); }
[[gnu::noinline]] void operator delete[](void* P) noexcept { std::free(P); }
[[gnu::noinline]] void operator delete(void* P, std::size_t) noexcept { std::free(P); }
[[gnu::noinline]] void operator delete[](void* P, std::size_t) noexcept { std::free(P); }
[[gnu::noinline]] void operator delete(void* P, const std::nothrow_t&) noexcept { std::free(P); }
[[gnu::noinline]] void operator delete[](void* P, const std::nothrow_t&) noexcept { std::free(P); }
[[gnu::noinline]] void* operator new(std::size_t Size, std::align_val_t Alignment) {
    if (void* P = AllocateAligned(Size, Alignment)) return P;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t Size, std::align_val_t Alignment) {
    return operator new(Size, Alignment);
}
[[gnu::noinline]] void operator delete(void* P, std::align_val_t) noexcept { std::free(P); }
[[gnu::noinline]] void operator delete[](void* P, std::align_val_t) noexcept { std::free(P); }
[[gnu::noinline]] void operator delete(void* P, std::size_t, std::align_val_t) noexcept { std::free(P); }
[[gnu::noinline]] void operator delete[](void* P, std::size_t, std::align_val_t) noexcept { std::free(P); }

namespace {

using ::testing::HasSubstr;

class TLargestAllocation {
public:
    TLargestAllocation() {
        LargestAllocation = 0;
        BitmapSizedAllocations = 0;
        TrackAllocations = true;
    }
    ~TLargestAllocation() { TrackAllocations = false; }
    std::size_t Bytes() const { return LargestAllocation.load(); }
    int BitmapSized() const { return BitmapSizedAllocations.load(); }
};

// A reader that trusted the header would ask for gigabytes; a few megabytes of working
// buffers are fine.
constexpr std::size_t SmallAllocation = 4u << 20;

constexpr unsigned Huge = 60000;

TBytes BitmapInfoHeader(std::uint32_t Width, std::uint32_t Height, unsigned Bits) {
    return TWriter().U32LE(40).U32LE(Width).U32LE(Height).U16LE(1).U16LE(Bits).U32LE(0).U32LE(0).Zeros(16).B;
}

TBytes HugeBmp() {
    return TWriter().Str("BM").U32LE(70).U32LE(0).U32LE(54).Raw(BitmapInfoHeader(Huge, Huge, 24)).Zeros(16).B;
}

// One directory entry whose bitmap header declares Huge x Huge (the height counts mask rows too).
TBytes HugeIcon() {
    TWriter O;
    O.U16LE(0).U16LE(1).U16LE(1);
    O.U8(0).U8(0).U8(0).U8(0).U16LE(1).U16LE(32).U32LE(56).U32LE(22);
    return O.Raw(BitmapInfoHeader(Huge, 2 * Huge, 32)).Zeros(16).B;
}

TBytes HugeTarga(unsigned Side = Huge, bool Rle = false) {
    TWriter O;
    O.U8(0).U8(0).U8(Rle ? 10 : 2).Zeros(5).U16LE(0).U16LE(0).U16LE(Side).U16LE(Side).U8(24).U8(0);
    return O.Zeros(16).B;
}

TBytes HugePcx(unsigned Side = Huge, bool Rle = true) {
    TWriter O;
    O.U8(0x0A).U8(5).U8(Rle ? 1 : 0).U8(8).U16LE(0).U16LE(0).U16LE(Side - 1).U16LE(Side - 1).U16LE(72).U16LE(72);
    return O.Zeros(48).U8(0).U8(3).U16LE(Side).U16LE(1).Zeros(58).Zeros(16).B;
}

TBytes HugePsd(unsigned Side = Huge, bool PackBits = false) {
    TWriter O;
    O.Str("8BPS").U16BE(1).Zeros(6).U16BE(3).U32BE(Side).U32BE(Side).U16BE(8).U16BE(3);
    return O.U32BE(0).U32BE(0).U32BE(0).U16BE(PackBits ? 1 : 0).Zeros(16).B;
}

TBytes HugeSgi(unsigned Side = Huge, bool Rle = false) {
    TWriter O;
    O.U16BE(474).U8(Rle ? 1 : 0).U8(1).U16BE(3).U16BE(Side).U16BE(Side).U16BE(3).U32BE(0).U32BE(255);
    return O.Zeros(512 - O.B.size()).Zeros(16).B;
}

TBytes HugeCut(unsigned Side = Huge) { return TWriter().U16LE(Side).U16LE(Side).U16LE(0).Zeros(16).B; }

TBytes HugeCel() {
    return TWriter().U16LE(0x9119).U16LE(Huge).U16LE(Huge).U16LE(0).U16LE(0).U8(8).U8(0).U32LE(0).Zeros(16).Zeros(16).B;
}

// The active window's corners are signed 16-bit: -30000 .. 29999 spans 60,000 pixels.
TBytes HugeRla(unsigned Side = Huge) {
    TWriter O;
    const unsigned Low = 0x10000 - Side / 2, High = Side / 2 - 1;
    O.Zeros(8).U16BE(Low).U16BE(High).U16BE(Low).U16BE(High).Zeros(4).U16BE(3).U16BE(0);
    O.Zeros(658 - O.B.size()).U16BE(8).U16BE(0).U16BE(8);
    return O.Zeros(740 - O.B.size()).Zeros(16).B;
}

// 8-bit grey TIFF with SHORT tags and no pixels to speak of.
TBytes HugeTiff(unsigned Width = Huge, unsigned Height = Huge, unsigned Compression = 1) {
    TWriter T;
    T.Str("II").U16LE(42).U32LE(8);
    const unsigned Tags[][2] = {{256, Width}, {257, Height}, {258, 8},      {259, Compression}, {262, 1},
                                {273, 200},   {277, 1},      {278, Height}, {279, 16}};
    T.U16LE(9);
    for (const auto& Tag : Tags) T.U16LE(Tag[0]).U16LE(3).U32LE(1).U16LE(Tag[1]).U16LE(0);
    T.U32LE(0);
    return T.Zeros(200 + 16 - T.B.size()).B;
}

TBytes HugeEps() { return fixtures::EpsWithPreview("%!PS-Adobe-\n", HugeTiff()); }

TBytes HugePng() {
    TWriter Ihdr;
    Ihdr.U32BE(Huge).U32BE(Huge).U8(8).U8(2).U8(0).U8(0).U8(0);
    TWriter O;
    O.Raw(fixtures::PngSignature());
    fixtures::PngChunk(O, "IHDR", Ihdr.B);
    return O.Zeros(16).B;
}

// A real JPEG whose frame header is made to declare Huge x Huge.
TBytes HugeJpeg() {
    fixtures::TJpegSpec S;
    S.Width = 8, S.Height = 8, S.Components = 3;
    TBytes J = fixtures::MakeJpeg(S, TBytes(8 * 8 * 3, 128));
    for (std::size_t i = 0; i + 8 < J.size(); ++i)
        if (J[i] == 0xFF && J[i + 1] == 0xC0) {
            J[i + 5] = J[i + 7] = std::uint8_t(Huge >> 8);
            J[i + 6] = J[i + 8] = std::uint8_t(Huge & 0xFF);
            return J;
        }
    ADD_FAILURE() << "the JPEG fixture has no baseline frame header";
    return J;
}

TBytes HugeGif() {
    TWriter O;
    O.Str("GIF89a").U16LE(Huge).U16LE(Huge).U8(0x80).U8(0).U8(0).U8(0).U8(0).U8(0).U8(255).U8(255).U8(255);
    O.U8(0x2C).U16LE(0).U16LE(0).U16LE(Huge).U16LE(Huge).U8(0);
    return O.U8(2).U8(2).U8(0x4C).U8(0x01).U8(0).U8(0x3B).B;
}

TBytes HugePnm() { return TWriter().Str("P6\n60000 60000\n255\n").Zeros(16).B; }

struct TCase {
    const char* Extension;
    TBytes Bytes;
};

}  // namespace

TEST(ReaderLimits, HugeDeclaredSizesFailBeforeAllocating) {
    const std::vector<TCase> Cases = {
        {"bmp", HugeBmp()},  {"ico", HugeIcon()}, {"tga", HugeTarga()}, {"pcx", HugePcx()},  {"ppm", HugePnm()},
        {"psd", HugePsd()},  {"sgi", HugeSgi()},  {"cut", HugeCut()},   {"cel", HugeCel()},  {"rla", HugeRla()},
        {"tif", HugeTiff()}, {"eps", HugeEps()},  {"png", HugePng()},   {"jpg", HugeJpeg()}, {"gif", HugeGif()},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Extension);
        TMemoryStream Stream(C.Bytes);
        std::unique_ptr<TGraphic> Graphic;
        std::string Error;
        bool Loaded = true;
        std::size_t Largest = 0;
        {
            const TLargestAllocation Allocations;
            Loaded = LoadGraphicFromStream(Stream, C.Extension, Graphic, Error);
            Largest = Allocations.Bytes();
        }
        EXPECT_FALSE(Loaded);
        EXPECT_EQ(Graphic, nullptr);
        EXPECT_THAT(Error, HasSubstr("60000 x 60000 pixels exceeds the supported size"));
        EXPECT_LT(Largest, SmallAllocation);
    }
}

TEST(ReaderLimits, IconAnalyzerRefusesAHugeImageBeforeDecodingIt) {
    TDirectIcon Icon;
    Icon.LoadFromBytes(HugeIcon());
    ASSERT_EQ(Icon.ImageCount(), 1);
    TBitmap Colour, Mask;
    const TLargestAllocation Allocations;
    try {
        Icon.ExtractImage(0, &Colour, nullptr, &Mask);
        ADD_FAILURE() << "a 60000 x 120000 icon image was decoded";
    } catch (const ETessoraError& Error) {
        EXPECT_THAT(Error.what(), HasSubstr("is not a valid icon size"));
    }
    EXPECT_LT(Allocations.Bytes(), SmallAllocation);
}

// Within the limits, but far more pixels than the bytes present could code: refused before the
// bitmap is made (16,000 x 16,000 would be 256 MB of grey from a 216-byte file).
TEST(ReaderLimits, TiffDeclaringMorePixelsThanItsDataCanCodeFailsBeforeAllocating) {
    for (const unsigned Compression : {1u /* none */, 5u /* LZW */, 8u /* deflate */, 32773u /* PackBits */}) {
        SCOPED_TRACE(Compression);
        TMemoryStream Stream(HugeTiff(16000, 16000, Compression));
        std::unique_ptr<TGraphic> Graphic;
        std::string Error;
        const TLargestAllocation Allocations;
        EXPECT_FALSE(LoadGraphicFromStream(Stream, "tif", Graphic, Error));
        EXPECT_EQ(Error, "TIFF: the file is too small for the image size it declares.");
        EXPECT_LT(Allocations.Bytes(), SmallAllocation);
    }
}

// Within the limits, but a header and a few bytes cannot code 16,000 x 16,000 pixels in any of
// these formats, raw or run-length encoded: refused before the bitmap is made.
TEST(ReaderLimits, OwnReadersDeclaringMorePixelsThanTheirDataCanCodeFailBeforeAllocating) {
    constexpr unsigned Side = 16000;
    struct TPlausibilityCase {
        const char* Name;
        const char* Extension;
        TBytes Bytes;
        const char* Format;
    };
    const std::vector<TPlausibilityCase> Cases = {
        {"tga raw", "tga", HugeTarga(Side, false), "Targa"},
        {"tga rle", "tga", HugeTarga(Side, true), "Targa"},
        {"pcx raw", "pcx", HugePcx(Side, false), "PCX"},
        {"pcx rle", "pcx", HugePcx(Side, true), "PCX"},
        {"sgi raw", "sgi", HugeSgi(Side, false), "SGI"},
        {"sgi rle", "sgi", HugeSgi(Side, true), "SGI"},
        {"psd raw", "psd", HugePsd(Side, false), "Photoshop"},
        {"psd packbits", "psd", HugePsd(Side, true), "Photoshop"},
        {"cut", "cut", HugeCut(Side), "Dr. Halo"},
        {"rla", "rla", HugeRla(Side), "RLA"},
    };
    for (const TPlausibilityCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TMemoryStream Stream(C.Bytes);
        std::unique_ptr<TGraphic> Graphic;
        std::string Error;
        const TLargestAllocation Allocations;
        EXPECT_FALSE(LoadGraphicFromStream(Stream, C.Extension, Graphic, Error));
        EXPECT_EQ(Error, std::string(C.Format) + ": the file is too small for the image size it declares.");
        EXPECT_LT(Allocations.Bytes(), SmallAllocation);
    }
}

namespace {

// An icon whose Count directory entries all point at their image in Images (cycled).
TBytes IconOfEntries(int Count, const std::vector<TBytes>& Images) {
    TWriter O;
    O.U16LE(0).U16LE(1).U16LE(unsigned(Count));
    std::vector<std::uint32_t> Offsets;
    std::uint32_t Offset = 6 + 16 * std::uint32_t(Count);
    for (const TBytes& Image : Images) {
        Offsets.push_back(Offset);
        Offset += std::uint32_t(Image.size());
    }
    for (int i = 0; i < Count; ++i) {
        const std::size_t k = std::size_t(i) % Images.size();
        O.U8(0).U8(0).U8(0).U8(0).U16LE(1).U16LE(32).U32LE(std::uint32_t(Images[k].size())).U32LE(Offsets[k]);
    }
    for (const TBytes& Image : Images) O.Raw(Image);
    return O.B;
}

// A 256 x 256 RGBA PNG whose pixel data fails its checksum: the reader makes the bitmap, then
// fails. Salt keeps copies apart.
TBytes PngFailingAfterItsBitmap(unsigned Salt) {
    fixtures::TPngSpec S;
    S.Width = S.Height = 256, S.ColorType = PNG_COLOR_TYPE_RGB_ALPHA;
    TBytes Png = fixtures::MakePng(S, std::vector<TBytes>(256, TBytes(256 * 4, std::uint8_t(Salt))));
    for (std::size_t i = 0; i + 8 < Png.size(); ++i)
        if (std::memcmp(&Png[i], "IDAT", 4) == 0) {
            Png[i + 6] ^= 0x55;
            return Png;
        }
    ADD_FAILURE() << "the PNG fixture has no IDAT chunk";
    return Png;
}

constexpr unsigned Side16k = 16384;

// A bitmap file of header and palette only (ClrUsed colours), declaring Side16k x Side16k.
TBytes HeaderOnlyBmp(unsigned Bits, unsigned Compression, unsigned ClrUsed) {
    TWriter Info;
    Info.U32LE(40).U32LE(Side16k).U32LE(Side16k).U16LE(1).U16LE(Bits).U32LE(Compression).Zeros(12);
    Info.U32LE(ClrUsed).U32LE(0).Zeros(4 * ClrUsed);
    const std::uint32_t Bits0 = 14 + std::uint32_t(Info.B.size());
    return TWriter().Str("BM").U32LE(Bits0 + 16).U32LE(0).U32LE(Bits0).Raw(Info.B).Zeros(16).B;
}

// Twenty entries at one truncated 16384 x 16384 RLE8 bitmap: 1,406 bytes that once took
// seconds per entry, each allocating and clearing the whole bitmap before finding no data.
TBytes IconOfOneTruncatedRleImage() {
    TWriter Dib;
    Dib.U32LE(40).U32LE(Side16k).U32LE(2 * Side16k).U16LE(1).U16LE(8).U32LE(1 /* RLE8 */).Zeros(20).Zeros(1024);
    for (unsigned Value = 1; Value <= 7; ++Value) Dib.U8(255).U8(Value);
    return IconOfEntries(20, {Dib.Zeros(2).B});
}

TBytes ArithmeticJpeg16k() {
    fixtures::TJpegSpec S;
    S.Width = 8, S.Height = 8, S.Components = 3, S.Progressive = true, S.Arithmetic = true;
    TBytes J = fixtures::MakeJpeg(S, TBytes(8 * 8 * 3, 90));
    for (std::size_t i = 0; i + 8 < J.size(); ++i)
        if (J[i] == 0xFF && J[i + 1] == 0xCA) {  // progressive arithmetic frame header
            J[i + 5] = J[i + 7] = std::uint8_t(Side16k >> 8);
            J[i + 6] = J[i + 8] = std::uint8_t(Side16k & 0xFF);
            return J;
        }
    ADD_FAILURE() << "the JPEG fixture has no progressive arithmetic frame header";
    return J;
}

// A large-document file whose layer section length, added to the position, wraps it back
// into the header.
TBytes PsbWithWrappingLayerLength() {
    TWriter O;
    O.Str("8BPS").U16BE(2).Zeros(6).U16BE(3).U32BE(2).U32BE(2).U16BE(8).U16BE(3);
    return O.U32BE(0).U32BE(0).U32BE(0xFFFFFFFF).U32BE(0xFFFFFFF0).U16BE(0).Zeros(12).B;
}

// A 4 x 2 8-bit image whose 769-byte palette trailer is missing.
TBytes PcxCutBeforeItsPalette() {
    TWriter O;
    O.U8(0x0A).U8(5).U8(1).U8(8).U16LE(0).U16LE(0).U16LE(3).U16LE(1).U16LE(72).U16LE(72).Zeros(48);
    O.U8(0).U8(1).U16LE(4).U16LE(1).Zeros(58);
    for (unsigned i = 0; i < 8; ++i) O.U8(i);
    return O.B;
}

}  // namespace

// Files of a few hundred bytes whose headers stay within the size limits: each is refused with
// its own reason before anything in proportion to the declared picture is allocated.
TEST(ReaderLimits, HostileHeadersFailBeforeAllocating) {
    struct THostileCase {
        const char* Name;
        const char* Extension;
        TBytes Bytes;
        std::string Error;
    };
    const std::string TooSmall = ": the file is too small for the image size it declares.";
    const std::vector<THostileCase> Cases = {
        {"bmp 24-bit, header only", "bmp", HeaderOnlyBmp(24, 0, 0), "Bitmap: image data is truncated."},
        {"bmp rle8, header only", "bmp", HeaderOnlyBmp(8, 1, 2), "Bitmap: image data is truncated."},
        {"bmp rle4, header only", "bmp", HeaderOnlyBmp(4, 2, 2), "Bitmap: image data is truncated."},
        {"ico, 20 entries at one truncated rle8 image", "ico", IconOfOneTruncatedRleImage(),
         "Icon: image data is truncated."},
        {"tif, unknown codec", "tif", HugeTiff(Side16k, Side16k, 12345),
         "TIFF: compression scheme 12345 is not supported."},
        {"tif, lzma", "tif", HugeTiff(Side16k, Side16k, 34925), "TIFF" + TooSmall},
        {"tif, zstd", "tif", HugeTiff(Side16k, Side16k, 50000), "TIFF" + TooSmall},
        {"jpg, progressive arithmetic", "jpg", ArithmeticJpeg16k(), "JPEG" + TooSmall},
        {"psb, layer length wraps", "psd", PsbWithWrappingLayerLength(),
         "Photoshop: a length of 18446744073709551600 runs past the end of the file."},
        {"pcx, cut before its palette", "pcx", PcxCutBeforeItsPalette(),
         "PCX: the file is truncated before its palette."},
    };
    for (const THostileCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TMemoryStream Stream(C.Bytes);
        std::unique_ptr<TGraphic> Graphic;
        std::string Error;
        const TLargestAllocation Allocations;
        EXPECT_FALSE(LoadGraphicFromStream(Stream, C.Extension, Graphic, Error));
        EXPECT_EQ(Error, C.Error);
        EXPECT_LT(Allocations.Bytes(), SmallAllocation);
    }
}

// Images that fail only after their bitmap is made: an image listed many times is tried once,
// and many distinct failing images get a small, fixed number of attempts.
TEST(ReaderLimits, IconReaderTriesFewFailingImagesAndEachOnlyOnce) {
    struct TBudgetCase {
        const char* Name;
        std::vector<TBytes> Images;
        int MaxAttempts;
    };
    std::vector<TBytes> Distinct;
    for (unsigned i = 0; i < 20; ++i) Distinct.push_back(PngFailingAfterItsBitmap(i));
    const std::vector<TBudgetCase> Cases = {
        {"one image, 20 entries", {Distinct[0]}, 1},
        {"20 images", Distinct, 4},
    };
    for (const TBudgetCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TMemoryStream Stream(IconOfEntries(20, C.Images));
        std::unique_ptr<TGraphic> Graphic;
        std::string Error;
        const TLargestAllocation Allocations;
        EXPECT_FALSE(LoadGraphicFromStream(Stream, "ico", Graphic, Error));
        EXPECT_THAT(Error, HasSubstr("PNG"));
        EXPECT_GE(Allocations.BitmapSized(), 1);
        EXPECT_LE(Allocations.BitmapSized(), C.MaxAttempts);
    }
}

// Source files are refused from their size and first bytes, before the rest is read (a 1.5 GB
// file named .png was once read whole to find it is not one), and each refusal names its cause.
TEST(ReaderLimits, SourceFilesAreRefusedFromTheirSizeAndHeadWithTheirCause) {
    namespace fs = std::filesystem;
    const TTempFolder Folder;
    const auto Sparse = [&](const std::string& Name, std::uintmax_t Size) {
        const fs::path File = Folder.Write(Name, "");
        fs::resize_file(File, Size);
        return File.string();
    };
    fs::create_directory(Folder.Path() / "folder.png");
    fs::create_symlink(Folder.Path() / "loop.png", Folder.Path() / "loop.png");
    struct TSourceCase {
        const char* Name;
        std::string Path;
        std::string Error;
    };
    const std::vector<TSourceCase> Cases = {
        {"1.5 GB of zeros named png", Sparse("zeros.png", 1536ull << 20), "PNG: the file is not a PNG image."},
        {"larger than any image", Sparse("huge.tga", MaxSourceFileSize + 1),
         "The file is too large to be an image (" + std::to_string((MaxSourceFileSize + 1) >> 20) + " MB; at most " +
             std::to_string(MaxSourceFileSize >> 20) + " MB)."},
        {"folder", (Folder.Path() / "folder.png").string(), "This is a folder, not an image file."},
        {"symlink loop", (Folder.Path() / "loop.png").string(), "Too many levels of symbolic links."},
        {"missing", (Folder.Path() / "missing.png").string(), "File do not exist"},
    };
    for (const TSourceCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::unique_ptr<TGraphic> Graphic;
        std::string Error;
        const TLargestAllocation Allocations;
        EXPECT_FALSE(LoadGraphicFile(C.Path, Graphic, Error));
        EXPECT_EQ(Error, C.Error);
        EXPECT_LT(Allocations.Bytes(), SmallAllocation);
    }
}
