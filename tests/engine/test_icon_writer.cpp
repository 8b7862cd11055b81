/*
 * Tests the icon writer by parsing its output with a small independent parser and comparing header
 * fields, row sizes, padding bytes, pixels and mask bits with the inputs. TParser reads the header
 * and each 16-byte directory entry. It then reads the BITMAPINFOHEADER, palette, bottom-up XOR
 * rows and AND rows that the entry points to, storing rows top first for Pixel and MaskBit to
 * index. Inputs come from seeded random images and a fixed mask pattern, so expectations can be
 * computed. Further tests cover shared masks, refused inputs and their warnings, an empty icon,
 * and 256-pixel images written as bitmaps or as PNG streams.
 */
#include "engine/ImageWriters.h"
#include "engine/kbsIcon.h"
#include "engine/kbsQuickPixel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace {

// --- A small parser of our own, independent of the writer, for checking what it wrote. ---

struct TParsedImage {
    // Directory entry
    int Width = 0, Height = 0, ColorCount = 0, Reserved = 0, Planes = 0, BitCount = 0;
    // BytesInRes and ImageOffset locate the image's data in the file.
    std::uint32_t BytesInRes = 0, ImageOffset = 0;
    // BITMAPINFOHEADER
    std::uint32_t biSize = 0, biWidth = 0, biHeight = 0, biPlanes = 0, biBitCount = 0, biCompression = 0,
                  biSizeImage = 0, biXPels = 0, biYPels = 0, biClrUsed = 0, biClrImportant = 0;
    // Four bytes per palette entry, read only for 8 bits and fewer.
    std::vector<std::uint8_t> PaletteBytes;
    std::vector<std::vector<std::uint8_t>> XorRows;  // top row first, padding included
    std::vector<std::vector<std::uint8_t>> AndRows;  // top row first, padding included

    // Raw pixel value as B | G << 8 | R << 16 | A << 24 (palette formats: the entry's colour).
    std::uint32_t Pixel(int X, int Y) const {
        const std::vector<std::uint8_t>& Row = XorRows.at(std::size_t(Y));
        // Palette colours come back without the flags byte, as B | G << 8 | R << 16 with zero on
        // top.
        auto FromPalette = [&](unsigned Index) {
            const std::uint8_t* Q = PaletteBytes.data() + 4 * Index;
            if (4 * Index + 4 > PaletteBytes.size()) throw std::out_of_range("palette index");
            return std::uint32_t(Q[0]) | std::uint32_t(Q[1]) << 8 | std::uint32_t(Q[2]) << 16;
        };
        switch (BitCount) {
        // Even X is the high nibble of byte X / 2, odd X the low nibble.
        case 4: return FromPalette((X % 2 == 0) ? Row.at(std::size_t(X / 2)) >> 4 : Row.at(std::size_t(X / 2)) & 15);
        case 8: return FromPalette(Row.at(std::size_t(X)));
        case 24:
            return std::uint32_t(Row.at(3 * X)) | std::uint32_t(Row.at(3 * X + 1)) << 8 |
                   std::uint32_t(Row.at(3 * X + 2)) << 16;
        case 32:
            return std::uint32_t(Row.at(4 * X)) | std::uint32_t(Row.at(4 * X + 1)) << 8 |
                   std::uint32_t(Row.at(4 * X + 2)) << 16 | std::uint32_t(Row.at(4 * X + 3)) << 24;
        default: throw std::logic_error("unexpected bit count");
        }
    }
    // Bits run most significant first within each byte.
    bool MaskBit(int X, int Y) const { return (AndRows.at(std::size_t(Y)).at(std::size_t(X / 8)) >> (7 - X % 8)) & 1; }
};

struct TParsedIcon {
    int Reserved = 0, Type = 0, Count = 0;
    std::vector<TParsedImage> Images;
};

class TParser {
public:
    // Only a reference is kept, so the bytes must outlive the parser.
    explicit TParser(const std::vector<std::uint8_t>& Bytes) : FBytes(Bytes) {}
    std::uint32_t U8(std::size_t At) const { return FBytes.at(At); }
    std::uint32_t U16(std::size_t At) const { return U8(At) | U8(At + 1) << 8; }
    // Little-endian throughout; at() makes any read past the end throw std::out_of_range.
    std::uint32_t U32(std::size_t At) const { return U16(At) | U16(At + 2) << 16; }
    std::vector<std::uint8_t> Slice(std::size_t At, std::size_t Count) const {
        // Throws rather than build a slice that runs past the end.
        if (At + Count > FBytes.size()) throw std::out_of_range("slice");
        return {FBytes.begin() + std::ptrdiff_t(At), FBytes.begin() + std::ptrdiff_t(At + Count)};
    }

    TParsedIcon Parse() const {
        TParsedIcon Icon;
        Icon.Reserved = int(U16(0));
        Icon.Type = int(U16(2));
        Icon.Count = int(U16(4));
        for (int i = 0; i < Icon.Count; ++i) {
            const std::size_t E = 6 + 16 * std::size_t(i);
            TParsedImage Im;
            Im.Width = int(U8(E));
            Im.Height = int(U8(E + 1));
            Im.ColorCount = int(U8(E + 2));
            Im.Reserved = int(U8(E + 3));
            Im.Planes = int(U16(E + 4));
            Im.BitCount = int(U16(E + 6));
            Im.BytesInRes = U32(E + 8);
            Im.ImageOffset = U32(E + 12);
            // Each image's header is read at the offset its entry gives, not assumed to follow the
            // previous image.
            std::size_t At = Im.ImageOffset;
            Im.biSize = U32(At);
            Im.biWidth = U32(At + 4);
            Im.biHeight = U32(At + 8);
            Im.biPlanes = U16(At + 12);
            Im.biBitCount = U16(At + 14);
            Im.biCompression = U32(At + 16);
            Im.biSizeImage = U32(At + 20);
            Im.biXPels = U32(At + 24);
            Im.biYPels = U32(At + 28);
            Im.biClrUsed = U32(At + 32);
            Im.biClrImportant = U32(At + 36);
            At += 40;
            // The palette length comes from biClrUsed rather than from the bit count, so a shorter
            // palette is read at its true size.
            const std::size_t PaletteSize = Im.BitCount <= 8 ? 4 * std::size_t(Im.biClrUsed) : 0;
            Im.PaletteBytes = Slice(At, PaletteSize);
            At += PaletteSize;
            // biHeight counts the XOR and AND halves together, so the image height is half of it.
            const int H = int(Im.biHeight / 2);
            // Rows are padded to whole 4-byte words. For example, 33 pixels at 4 bits is 132 bits,
            // which rounds up to 160 bits, i.e. 20 bytes; the AND row for 33 pixels is 8 bytes.
            const std::size_t XorRow = (std::size_t(Im.biWidth) * std::size_t(Im.BitCount) + 31) / 32 * 4;
            const std::size_t AndRow = (std::size_t(Im.biWidth) + 31) / 32 * 4;
            Im.XorRows.resize(std::size_t(H));
            Im.AndRows.resize(std::size_t(H));
            // The file holds rows bottom first, so filling from H - 1 down leaves row 0 as the top
            // row.
            for (int r = H - 1; r >= 0; --r, At += XorRow) Im.XorRows[std::size_t(r)] = Slice(At, XorRow);
            // All AND rows follow the last XOR row.
            for (int r = H - 1; r >= 0; --r, At += AndRow) Im.AndRows[std::size_t(r)] = Slice(At, AndRow);
            Icon.Images.push_back(std::move(Im));
        }
        return Icon;
    }

private:
    const std::vector<std::uint8_t>& FBytes;
};

// Parses the whole stream from byte 0.
TParsedIcon Parse(const TMemoryStream& S) { return TParser(S.Bytes()).Parse(); }

// A mask whose bits form a recognisable pattern: bit 1 where (x + 2y) % 3 == 0.
TBitmap PatternMask(int W, int H) {
    TBitmap M(W, H, pf1bit);
    TQuickPixel Q(M);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) Q.SetBit(x, y, (x + 2 * y) % 3 == 0);
    return M;
}

// Random pixels: random indexes for palette formats, random bytes (alpha too) for true colour.
TBitmap RandomImage(int W, int H, TPixelFormat F, unsigned Seed) {
    TBitmap B(W, H, F);
    std::mt19937 Rng(Seed);
    // Counts only the bytes that hold pixels; row padding stays untouched.
    const int BytesPerRow = (W * StorageBitsPerPixel(F) + 7) / 8;
    for (int y = 0; y < H; ++y)
        for (int i = 0; i < BytesPerRow; ++i) B.ScanLine(y)[i] = std::uint8_t(Rng());
    if (F == pf4bit && W % 2) {
        // For an odd width, the last byte's low nibble holds no pixel and is cleared.
        for (int y = 0; y < H; ++y) B.ScanLine(y)[BytesPerRow - 1] &= 0xF0;  // unused low nibble
    }
    return B;
}

std::uint32_t RawOf(const TBitmap& B, int X, int Y) {
    // TQuickPixel needs a non-const bitmap; the bitmap is only read here.
    TBitmap& Mutable = const_cast<TBitmap&>(B);
    TQuickPixel Q(Mutable);
    const std::uint32_t Raw = Q.GetRawColor(X, Y);
    // Alpha is kept only for 32 bits, matching what Pixel returns for the other formats.
    return B.PixelFormat() == pf32bit ? Raw : Raw & 0x00FFFFFF;
}

std::vector<std::string> Warnings;
// Appends each warning to Warnings; tests that inspect it clear it first.
const TIconWarningEvent Collect = [](const std::string& M) { Warnings.push_back(M); };

}  // namespace

TEST(IconWriter, SingleSixteenColourImageHasEveryFieldAsTabled) {
    const TBitmap Image = RandomImage(16, 16, pf4bit, 1);
    const TBitmap Mask = PatternMask(16, 16);
    TMemoryStream S;
    ASSERT_TRUE(WriteIcon(Image, Mask, S));
    // 318 is 22 bytes of header and entry plus 296 image bytes.
    ASSERT_EQ(S.Size(), 318u);
    const TParsedIcon Icon = Parse(S);
    EXPECT_EQ(Icon.Reserved, 0);
    EXPECT_EQ(Icon.Type, 1);
    ASSERT_EQ(Icon.Count, 1);
    const TParsedImage& I = Icon.Images[0];
    EXPECT_EQ(I.Width, 16);
    EXPECT_EQ(I.Height, 16);
    EXPECT_EQ(I.ColorCount, 16);
    EXPECT_EQ(I.Reserved, 0);
    EXPECT_EQ(I.Planes, 1);
    EXPECT_EQ(I.BitCount, 4);
    // 296 is 40 header + 64 palette + 16 rows of 8 XOR bytes + 16 rows of 4 AND bytes.
    EXPECT_EQ(I.BytesInRes, 296u);
    EXPECT_EQ(I.ImageOffset, 22u);
    EXPECT_EQ(I.biSize, 40u);
    EXPECT_EQ(I.biWidth, 16u);
    EXPECT_EQ(I.biHeight, 32u);
    EXPECT_EQ(I.biPlanes, 1u);
    EXPECT_EQ(I.biBitCount, 4u);
    EXPECT_EQ(I.biCompression, 0u);
    // biSizeImage counts both pixel arrays but neither header nor palette.
    EXPECT_EQ(I.biSizeImage, 16u * 8 + 16u * 4);
    EXPECT_EQ(I.biXPels + I.biYPels + I.biClrImportant, 0u);
    EXPECT_EQ(I.biClrUsed, 16u);
    // Palette entries are blue, green, red, flags.
    EXPECT_THAT(std::vector<std::uint8_t>(I.PaletteBytes.begin() + 4 * 9, I.PaletteBytes.begin() + 4 * 10),
                testing::ElementsAre(0, 0, 255, 0));
    // Bottom row first: the first XOR byte after the palette is row 15 of the bitmap.
    EXPECT_EQ(S.Bytes()[22 + 40 + 64], Image.ScanLine(15)[0]);
}

TEST(IconWriter, RowSizesPaddingAndPaletteSizes) {
    struct Case {
        int W, H;
        TPixelFormat Format;
        std::uint32_t BytesInRes;
        int ColorCount;
        std::uint32_t ClrUsed;
        std::size_t XorRow, XorData, AndRow, AndData;
    };
    // Fields are W, H, format, BytesInRes, ColorCount, biClrUsed, then XOR row stride and data
    // bytes, then AND row stride and data bytes. For example, 33 x 2 at 4 bits gives 40 + 64 + 2 *
    // 20 + 2 * 8 = 160; 255 pixels at 8 bits fill 255 of a 256-byte row.
    const Case Cases[] = {
        {32, 32, pf32bit, 4264, 0, 0, 128, 128, 4, 4},
        {16, 16, pf8bit, 40 + 1024 + 256 + 64, 0, 256, 16, 16, 4, 2},
        {33, 2, pf4bit, 40 + 64 + 2 * 20 + 2 * 8, 16, 16, 20, 17, 8, 5},
        {20, 3, pf24bit, 40 + 3 * 60 + 3 * 4, 0, 0, 60, 60, 4, 3},
        {255, 1, pf8bit, 40 + 1024 + 256 + 32, 0, 256, 256, 255, 32, 32},
    };
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckRow = [&](const Case& C) {
        TBitmap Image = RandomImage(C.W, C.H, C.Format, 3);
        // Fill every pixel bit so that padding written as anything but zero would show.
        for (int y = 0; y < C.H; ++y) std::fill_n(Image.ScanLine(y), C.XorData, std::uint8_t(0xFF));
        TBitmap Mask(C.W, C.H, pf1bit);  // all ones: transparent
        TMemoryStream S;
        ASSERT_TRUE(WriteIcon(Image, Mask, S));
        EXPECT_EQ(S.Size(), 22u + C.BytesInRes);
        const TParsedImage I = Parse(S).Images.at(0);
        EXPECT_EQ(I.BytesInRes, C.BytesInRes);
        EXPECT_EQ(I.ColorCount, C.ColorCount);
        EXPECT_EQ(I.biClrUsed, C.ClrUsed);
        EXPECT_EQ(I.PaletteBytes.size(), 4 * std::size_t(C.ClrUsed));
        // H rows of both XOR and AND strides.
        EXPECT_EQ(I.biSizeImage, C.H * (C.XorRow + C.AndRow));
        for (int y = 0; y < C.H; ++y) {
            ASSERT_EQ(I.XorRows[std::size_t(y)].size(), C.XorRow);
            for (std::size_t b = 0; b < C.XorRow; ++b)
                ASSERT_EQ(I.XorRows[std::size_t(y)][b], b < C.XorData ? 0xFF : 0) << "XOR byte " << b;
            for (std::size_t b = 0; b < C.AndRow; ++b)
                ASSERT_EQ(I.AndRows[std::size_t(y)][b], b < C.AndData ? Mask.ScanLine(y)[b] : 0) << "AND byte " << b;
        }
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::to_string(C.W) + "x" + std::to_string(C.H) + " " + PixelFormatName(C.Format));
        CheckRow(C);
    }
}

TEST(IconWriter, SharedMaskOffsetChainAndExactLength) {
    const TBitmap A = RandomImage(24, 24, pf32bit, 4), B = RandomImage(24, 24, pf8bit, 5),
                  C = RandomImage(24, 24, pf4bit, 6), D = RandomImage(16, 16, pf24bit, 7);
    const TBitmap Shared = PatternMask(24, 24), Small = PatternMask(16, 16);
    TMemoryStream S;
    // The test expects the icon at byte 0 and the stream cut to its exact length, whatever the
    // earlier size and position.
    S.SetSize(100000);  // older, longer content
    S.Seek(777);
    // Index {1, 1, 1, 0}: the three 24 x 24 images share mask position 1, and D uses the 16 x 16
    // mask at position 0, so there are fewer masks than images.
    ASSERT_TRUE(WriteIcons({&A, &B, &C, &D}, {&Small, &Shared}, {1, 1, 1, 0}, 4, S));
    const TParsedIcon Icon = Parse(S);
    ASSERT_EQ(Icon.Count, 4);
    // Data starts after the 6-byte header and four 16-byte entries, at 70, and each image follows
    // the one before.
    std::uint32_t Expected = 6 + 16 * 4;
    for (const TParsedImage& I : Icon.Images) {
        EXPECT_EQ(I.ImageOffset, Expected);
        Expected += I.BytesInRes;
    }
    EXPECT_EQ(S.Size(), Expected) << "the last image ends at the end of the stream";
    // Every image carries a full copy of its mask's rows.
    for (const TParsedImage& I : Icon.Images)
        for (int y = 0; y < I.Height; ++y)
            for (int x = 0; x < I.Width; ++x) ASSERT_EQ(I.MaskBit(x, y), (x + 2 * y) % 3 == 0) << x << "," << y;
    // D kept its 16 x 16 size, so it was paired with the small mask.
    EXPECT_EQ(Icon.Images[3].Width, 16);
}

TEST(IconWriter, RoundTripKeepsPixelsAndMasks) {
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckFormat = [&](TPixelFormat F) {
        std::vector<TBitmap> Images, Masks;
        // Sides 1, 7 and 48 with heights two greater give single-pixel, odd-width and padded rows.
        for (int Side : {1, 7, 48}) {
            Images.push_back(RandomImage(Side, Side + 2, F, unsigned(Side)));
            Masks.push_back(PatternMask(Side, Side + 2));
        }
        if (F == pf8bit) {  // a palette of the image's own, shorter than 256
            TPalette P;
            for (int i = 0; i < 256; ++i) P.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2), 0});
            Images[1].SetPalette(P);
        }
        std::vector<const TBitmap*> IP, MP;
        for (const TBitmap& B : Images) IP.push_back(&B);
        for (const TBitmap& M : Masks) MP.push_back(&M);
        TMemoryStream S;
        // Image k uses mask k.
        ASSERT_TRUE(WriteIcons(IP, MP, {0, 1, 2}, 3, S));
        const TParsedIcon Icon = Parse(S);
        ASSERT_EQ(Icon.Count, 3);
        for (std::size_t k = 0; k < 3; ++k) {
            const TParsedImage& I = Icon.Images[k];
            ASSERT_EQ(I.Width, Images[k].Width());
            ASSERT_EQ(I.Height, Images[k].Height());
            for (int y = 0; y < I.Height; ++y)
                for (int x = 0; x < I.Width; ++x) {
                    // Every pixel must equal RawOf on the source bitmap, and every mask bit the
                    // pattern.
                    ASSERT_EQ(I.Pixel(x, y), RawOf(Images[k], x, y)) << k << ": " << x << "," << y;
                    ASSERT_EQ(I.MaskBit(x, y), (x + 2 * y) % 3 == 0);
                }
        }
    };
    for (TPixelFormat F : {pf4bit, pf8bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(PixelFormatName(F));
        CheckFormat(F);
    }
}

TEST(IconWriter, RefusesInputsThatWouldReadOutOfBounds) {
    const TBitmap Good = RandomImage(16, 16, pf24bit, 8), Mask = PatternMask(16, 16);
    // Huge is 257 wide, one past the 256 a directory entry can describe; Empty is 0 x 0.
    const TBitmap WrongSize = PatternMask(16, 15), WrongFormat(16, 16, pf8bit), Huge(257, 2, pf24bit),
                  HugeMask(257, 2, pf1bit), Empty;
    struct Case {
        const char* Name;
        std::vector<const TBitmap*> Images, Masks;
        std::vector<int> Index;
        std::uint16_t Count;
        const char* MessagePart;
    };
    const Case Cases[] = {
        {"null image", {nullptr}, {&Mask}, {0}, 1, "no image"},
        {"null mask", {&Good}, {nullptr}, {0}, 1, "no mask"},
        {"mask size", {&Good}, {&WrongSize}, {0}, 1, "16 x 15"},
        {"mask format", {&Good}, {&WrongFormat}, {0}, 1, "pf8bit"},
        {"index high", {&Good}, {&Mask}, {1}, 1, "mask position 1"},
        {"index negative", {&Good}, {&Mask}, {-1}, 1, "mask position -1"},
        {"too wide", {&Huge}, {&HugeMask}, {0}, 1, "257 x 2"},
        {"empty image", {&Empty}, {&Empty}, {0}, 1, "0 x 0"},
        {"count beyond images", {&Good}, {&Mask}, {0, 0}, 2, "only 1 were given"},
        {"count beyond indexes", {&Good, &Good}, {&Mask}, {0}, 2, "mask positions"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Warnings.clear();
        // The stream starts with 5 bytes of 0xAB, so any write would change its size.
        TMemoryStream S(std::vector<std::uint8_t>(5, 0xAB));
        EXPECT_FALSE(WriteIcons(C.Images, C.Masks, C.Index, C.Count, S, Collect));
        // Exactly one warning, and it must contain the case's text.
        EXPECT_THAT(Warnings, testing::ElementsAre(testing::HasSubstr(C.MessagePart)));
        EXPECT_EQ(S.Size(), 5u) << "nothing written before the check";
    }
}

TEST(IconWriter, WarningsWithoutAHandlerGoToStandardError) {
    const TBitmap Image(4, 4, pf24bit), Mask(4, 3, pf1bit);
    TMemoryStream S;
    testing::internal::CaptureStderr();
    // No handler is passed, so the warning about the 4 x 3 mask goes to standard error.
    EXPECT_FALSE(WriteIcon(Image, Mask, S));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("the mask is 4 x 3 pixels"));
}

TEST(IconWriter, ZeroImagesGiveABareHeader) {
    TMemoryStream S;
    Warnings.clear();
    ASSERT_TRUE(WriteIcons({}, {}, {}, 0, S, Collect));
    // Reserved 0, type 1 and count 0, each as a little-endian 16-bit value.
    EXPECT_THAT(S.Bytes(), testing::ElementsAre(0, 0, 1, 0, 0, 0));
    EXPECT_TRUE(Warnings.empty());
}

TEST(IconWriter, LargeImagesHaveZeroSidesAndArePngStreamsOnlyWhenAsked) {
    const TBitmap Large = RandomImage(256, 256, pf32bit, 3), Small = RandomImage(16, 16, pf8bit, 4);
    const TBitmap LargeMask = PatternMask(256, 256), SmallMask = PatternMask(16, 16);
    // Small is written twice around Large, both copies using mask position 0.
    const std::vector<const TBitmap*> Images{&Small, &Large, &Small}, Masks{&SmallMask, &LargeMask};
    const std::vector<int> Index{0, 1, 0};

    TMemoryStream AsBitmap, AsPng, SmallOnly;
    ASSERT_TRUE(WriteIcons(Images, Masks, Index, 3, AsBitmap));
    // TIconWriteOptions{true} asks for PNG streams. SmallOnly, written with that option but
    // holding only a 16 x 16 image, gives the size of the bitmap entry that follows the stream.
    ASSERT_TRUE(WriteIcons(Images, Masks, Index, 3, AsPng, {}, TIconWriteOptions{true}));
    ASSERT_TRUE(WriteIcons({&Small}, {&SmallMask}, {0}, 1, SmallOnly, {}, TIconWriteOptions{true}));

    // The bitmap entry: sides 0 in the directory, 256 in its header, all rows there.
    const TParsedIcon B = Parse(AsBitmap);
    // A side of 256 is stored as 0 in the one-byte directory fields.
    EXPECT_EQ(B.Images[1].Width, 0);
    EXPECT_EQ(B.Images[1].Height, 0);
    EXPECT_EQ(B.Images[1].biWidth, 256u);
    EXPECT_EQ(B.Images[1].biHeight, 512u);
    // 256 rows of 1024 colour bytes plus 256 AND rows of 32 bytes.
    EXPECT_EQ(B.Images[1].BytesInRes, 40u + 256 * 1024 + 256 * 32);
    EXPECT_EQ(B.Images[1].Pixel(200, 100), RawOf(Large, 200, 100));
    // (3 + 2 * 0) % 3 == 0, so this bit is set in the pattern.
    EXPECT_EQ(B.Images[1].MaskBit(3, 0), true);

    // The PNG entry: the same directory fields but the stream in place of the bitmap; the
    // entries around it are byte for byte what a file without PNG coding holds.
    const std::vector<std::uint8_t>& P = AsPng.Bytes();
    const TParser Raw(P);
    // Entry 1, the large image.
    const std::size_t E = 6 + 16;
    EXPECT_EQ(Raw.U8(E), 0u);
    EXPECT_EQ(Raw.U8(E + 1), 0u);
    EXPECT_EQ(Raw.U16(E + 6), 32u);
    const std::uint32_t Length = Raw.U32(E + 8), Offset = Raw.U32(E + 12);
    const std::vector<std::uint8_t> Stream = Raw.Slice(Offset, Length);
    EXPECT_EQ(Stream, EncodeIconPng(Large, LargeMask));
    EXPECT_EQ(Raw.U32(E + 16 + 12), Offset + Length) << "the next image follows the stream";
    // The file ends right after the final small image, whose bitmap size SmallOnly supplies.
    EXPECT_EQ(P.size(), std::size_t(Offset + Length + Parse(SmallOnly).Images[0].BytesInRes));
    const TParsedImage& After = B.Images[2];
    EXPECT_EQ(Raw.Slice(Offset + Length, After.BytesInRes),
              TParser(AsBitmap.Bytes()).Slice(After.ImageOffset, After.BytesInRes));
    // 6 + 48 is past the header and three entries, where the first image's data starts; it must be
    // unchanged by the PNG option.
    EXPECT_EQ(Raw.Slice(6 + 48, B.Images[0].BytesInRes),
              TParser(AsBitmap.Bytes()).Slice(B.Images[0].ImageOffset, B.Images[0].BytesInRes));
}
