// Windows bitmaps (bmp, dib, rle, msk): every DIB header from the OS/2 core header to V5,
// 1 to 32 bits, RLE4/RLE8, bit-field masks of any width, both row orders.
#include "engine/formats/DibDecoder.h"
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Readers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

using namespace ReaderSupport;

namespace {

enum : std::uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
    BI_JPEG = 4,
    BI_PNG = 5,
    BI_ALPHABITFIELDS = 6
};

constexpr std::uint32_t CoreHeaderSize = 12;
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t MaxHeaderSize = 1024;

struct TDibHeader {
    std::uint32_t Size = 0;
    std::int64_t Width = 0;
    std::int64_t Height = 0;  // rows of the colour image
    bool TopDown = false;
    int BitCount = 0;
    std::uint32_t Compression = BI_RGB;
    std::uint32_t SizeImage = 0;
    std::uint32_t ClrUsed = 0;
    std::uint32_t Masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    int PaletteEntrySize = 4;
    std::uint64_t PalettePos = 0;  // absolute position of the colour table
    std::uint32_t PaletteCount = 0;
    std::uint64_t PaletteEnd = 0;  // first byte after the colour table
};

// OS/2 2.x headers have sizes other than those of the Windows headers and give the
// compression codes 3 and 4 other meanings.
bool IsOs2v2Header(std::uint32_t Size) {
    return Size != InfoHeaderSize && Size != 52 && Size != 56 && Size >= 16 && Size <= 64;
}

TDibHeader ReadDibHeader(TByteReader& R, std::uint64_t HeaderPos, bool IconImage) {
    TDibHeader H;
    R.Seek(HeaderPos);
    H.Size = R.U32LE();
    if (H.Size == CoreHeaderSize) {
        H.Width = R.U16LE();
        H.Height = R.U16LE();
        R.U16LE();  // planes
        H.BitCount = R.U16LE();
        H.PaletteEntrySize = 3;
    } else if (H.Size >= 16 && H.Size <= MaxHeaderSize) {
        R.Need(H.Size - 4);
        const std::size_t End = R.Position() + H.Size - 4;
        auto Field32 = [&](std::uint32_t Offset) -> std::uint32_t {
            if (Offset + 4 > H.Size) return 0;
            R.Seek(HeaderPos + Offset);
            return R.U32LE();
        };
        H.Width = std::int32_t(Field32(4));
        const std::int32_t RawHeight = std::int32_t(Field32(8));
        R.Seek(HeaderPos + 14);
        H.BitCount = R.U16LE();
        H.Compression = Field32(16);
        H.SizeImage = Field32(20);
        H.ClrUsed = Field32(32);
        H.TopDown = RawHeight < 0;
        H.Height = RawHeight < 0 ? -std::int64_t(RawHeight) : std::int64_t(RawHeight);
        if (IsOs2v2Header(H.Size)) {
            if (H.Compression == 3) R.Fail(TMsg::Os2HuffmanNotSupported);
            if (H.Compression == 4) R.Fail(TMsg::Os2Rle24NotSupported);
        }
        if (H.Size >= 52)
            for (int i = 0; i < 3; ++i) H.Masks[i] = Field32(40 + 4 * std::uint32_t(i));
        if (H.Size >= 56) H.Masks[3] = Field32(52);
        R.Seek(End);
    } else {
        R.Fail(TMsg::UnsupportedHeaderSize, H.Size);
    }

    if (IconImage) H.Height /= 2;
    if (H.Width <= 0 || H.Height <= 0) R.Fail(TMsg::InvalidImageSizeOf, H.Width, H.Height);

    // Masks of a 40-byte header follow it.
    if (H.Size == InfoHeaderSize && (H.Compression == BI_BITFIELDS || H.Compression == BI_ALPHABITFIELDS)) {
        const int Count = H.Compression == BI_ALPHABITFIELDS ? 4 : 3;
        for (int i = 0; i < Count; ++i) H.Masks[i] = R.U32LE();
    }

    H.PalettePos = R.Position();
    if (H.BitCount <= 8 && H.BitCount > 0) {
        const std::uint32_t Full = 1u << H.BitCount;
        H.PaletteCount = (H.ClrUsed == 0 || H.Size == CoreHeaderSize) ? Full : std::min(H.ClrUsed, Full);
    } else {
        // True-colour bitmaps may carry an optional colour table; it is only skipped.
        H.PaletteCount = H.Size == CoreHeaderSize ? 0 : std::min<std::uint32_t>(H.ClrUsed, 256);
    }
    H.PaletteEnd = H.PalettePos + std::uint64_t(H.PaletteCount) * std::uint64_t(H.PaletteEntrySize);
    return H;
}

void ValidateDepth(const TDibHeader& H, TByteReader& R) {
    switch (H.Compression) {
    case BI_RGB:
        if (H.BitCount != 1 && H.BitCount != 2 && H.BitCount != 4 && H.BitCount != 8 && H.BitCount != 16 &&
            H.BitCount != 24 && H.BitCount != 32)
            R.Fail(TMsg::UnsupportedBitDepth, H.BitCount);
        break;
    case BI_RLE8:
        if (H.BitCount != 8) R.Fail(TMsg::Rle8NeedsEightBits);
        break;
    case BI_RLE4:
        if (H.BitCount != 4) R.Fail(TMsg::Rle4NeedsFourBits);
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        if (H.BitCount != 16 && H.BitCount != 32) R.Fail(TMsg::BitFieldsNeed16Or32Bits);
        if (H.Masks[0] == 0 && H.Masks[1] == 0 && H.Masks[2] == 0) R.Fail(TMsg::ColourMasksEmpty);
        break;
    default: R.Fail(TMsg::UnsupportedCompression, H.Compression);
    }
}

TPalette ReadDibPalette(TByteReader& R, const TDibHeader& H) {
    if (H.PaletteEnd > R.Size()) R.Fail(TMsg::PaletteTruncated);
    R.Seek(H.PalettePos);
    TPalette P(H.PaletteCount);
    for (auto& E : P) {
        E.peBlue = R.U8();
        E.peGreen = R.U8();
        E.peRed = R.U8();
        if (H.PaletteEntrySize == 4) R.U8();
    }
    return P;
}

// One colour component described by a bit-field mask.
struct TMaskField {
    std::uint32_t Mask = 0;
    int Shift = 0;
    int Bits = 0;
    explicit TMaskField(std::uint32_t M) : Mask(M) {
        if (M == 0) return;
        Shift = std::countr_zero(M);
        Bits = 32 - std::countl_zero(M >> Shift);
    }
    std::uint8_t Extract(std::uint32_t Pixel) const {
        const std::uint32_t V = (Pixel & Mask) >> Shift;
        if (Bits >= 8) return std::uint8_t(V >> (Bits - 8));
        return ScaleSample(V, (1u << Bits) - 1);
    }
};

// Pixel format a bit-field bitmap is stored as: its own layout when that is one of ours,
// else widened to 24 bits (32 with an alpha mask).
TPixelFormat BitFieldFormat(const TDibHeader& H, bool& DirectCopy) {
    const std::uint32_t* M = H.Masks;
    DirectCopy = true;
    if (H.BitCount == 16) {
        if (M[0] == 0x7C00 && M[1] == 0x03E0 && M[2] == 0x001F && M[3] == 0) return pf15bit;
        if (M[0] == 0xF800 && M[1] == 0x07E0 && M[2] == 0x001F && M[3] == 0) return pf16bit;
    } else if (M[0] == 0x00FF0000 && M[1] == 0x0000FF00 && M[2] == 0x000000FF && (M[3] == 0 || M[3] == 0xFF000000)) {
        return pf32bit;
    }
    DirectCopy = false;
    return M[3] != 0 ? pf32bit : pf24bit;
}

TPixelFormat FormatOfDepth(int BitCount) {
    switch (BitCount) {
    case 1: return pf1bit;
    case 2:
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16: return pf15bit;
    case 24: return pf24bit;
    default: return pf32bit;
    }
}

std::uint64_t DibStride(std::int64_t Width, int Bits) { return ((std::uint64_t(Width) * Bits + 31) / 32) * 4; }

void DecodeBitFieldRow(const std::uint8_t* Src, std::uint8_t* Dst, const TDibHeader& H, TPixelFormat Format) {
    const TMaskField R(H.Masks[0]), G(H.Masks[1]), B(H.Masks[2]), A(H.Masks[3]);
    for (int x = 0; x < H.Width; ++x) {
        std::uint32_t Pixel;
        if (H.BitCount == 16) {
            Pixel = std::uint32_t(Src[2 * x] | (Src[2 * x + 1] << 8));
        } else {
            const std::uint8_t* P = Src + 4 * std::size_t(x);
            Pixel = std::uint32_t(P[0]) | (std::uint32_t(P[1]) << 8) | (std::uint32_t(P[2]) << 16) |
                    (std::uint32_t(P[3]) << 24);
        }
        if (Format == pf32bit)
            PutBGRA(Dst, x, R.Extract(Pixel), G.Extract(Pixel), B.Extract(Pixel), A.Extract(Pixel));
        else
            PutBGR(Dst, x, R.Extract(Pixel), G.Extract(Pixel), B.Extract(Pixel));
    }
}

// Uncompressed rows take a fixed number of bytes, so their absence shows before decoding.
void CheckUncompressedData(const TByteReader& R, std::uint64_t Bits, const TDibHeader& H) {
    const std::uint64_t Stride = DibStride(H.Width, H.BitCount);
    const std::uint64_t RowBytes = (std::uint64_t(H.Width) * H.BitCount + 7) / 8;
    const std::uint64_t Need = Stride * std::uint64_t(H.Height - 1) + RowBytes;
    if (Bits > R.Size() || Need > R.Size() - Bits) R.Fail(TMsg::ImageDataTruncated);
}

void DecodeUncompressed(TByteReader& R, std::uint64_t Bits, const TDibHeader& H, bool IconImage, TBitmap& Image) {
    const std::uint64_t Stride = DibStride(H.Width, H.BitCount);
    const std::uint64_t RowBytes = (std::uint64_t(H.Width) * H.BitCount + 7) / 8;

    bool DirectCopy = true;
    const bool BitFields = H.Compression == BI_BITFIELDS || H.Compression == BI_ALPHABITFIELDS;
    if (BitFields) BitFieldFormat(H, DirectCopy);
    const TPixelFormat Format = Image.PixelFormat();
    for (std::int64_t i = 0; i < H.Height; ++i) {
        const std::uint8_t* Src = R.Data() + Bits + Stride * std::uint64_t(i);
        std::uint8_t* Dst = Image.ScanLine(int(H.TopDown ? i : H.Height - 1 - i));
        if (H.BitCount == 2) {
            for (int x = 0; x < H.Width; ++x) PutIndex(Dst, x, (Src[x >> 2] >> (6 - 2 * (x & 3))) & 3, pf4bit);
        } else if (!DirectCopy) {
            DecodeBitFieldRow(Src, Dst, H, Format);
        } else {
            std::memcpy(Dst, Src, std::size_t(RowBytes));
        }
    }
    // The fourth byte of a 32-bit pixel is alpha only when someone wrote it: a bitmap whose
    // alpha bytes are all 0 (or that declares no alpha mask) is an opaque picture. Icon
    // images decide this together with their AND mask.
    if (IconImage || Format != pf32bit) return;
    if (AlphaAllZero(Image) || (BitFields && H.Masks[3] == 0)) MakeOpaque(Image);
}

// Walks an RLE4/RLE8 stream: runs are cut at the row end, delta escapes move the position,
// end-of-bitmap stops. Run(Line, X, Count, Value, Literal) gets each run already cut to the row,
// with Line in file order and Literal the absolute run's bytes (nullptr for a repeated Value).
// Data that ends before the last line or end-of-bitmap fails.
template <typename TRunSink> void WalkRle(TByteReader& R, std::uint64_t Bits, const TDibHeader& H, TRunSink&& Run) {
    if (Bits > R.Size()) R.Fail(TMsg::ImageDataTruncated);
    R.Seek(Bits);
    const bool Four = H.Compression == BI_RLE4;
    const std::int64_t W = H.Width;
    std::int64_t X = 0, Line = 0;
    auto Cut = [&](unsigned Count) { return X < W ? int(std::min<std::int64_t>(Count, W - X)) : 0; };
    while (Line < H.Height) {
        if (!R.Has(2)) R.Fail(TMsg::ImageDataTruncated);
        const std::uint8_t Count = R.U8();
        const std::uint8_t Value = R.U8();
        if (Count > 0) {
            Run(Line, X, Cut(Count), Value, nullptr);
            X += Count;
            continue;
        }
        switch (Value) {
        case 0:  // end of line
            X = 0;
            ++Line;
            break;
        case 1:  // end of bitmap
            return;
        case 2: {  // delta
            const std::uint8_t Dx = R.U8();
            const std::uint8_t Dy = R.U8();
            X += Dx;
            Line += Dy;
            break;
        }
        default: {  // absolute run of Value pixels, padded to a 16-bit boundary
            const std::size_t Bytes = Four ? (Value + 1u) / 2 : Value;
            const std::uint8_t* Src = R.Bytes(Bytes);
            if (Bytes & 1) R.Skip(1);
            Run(Line, X, Cut(Value), Value, Src);
            X += Value;
            break;
        }
        }
    }
}

// A run-length stream can code a whole image in a few bytes (end-of-bitmap), so its size says
// nothing; walking it once without pixels proves it is complete before the bitmap is made.
void CheckRleComplete(TByteReader& R, std::uint64_t Bits, const TDibHeader& H) {
    WalkRle(R, Bits, H, [](std::int64_t, std::int64_t, int, std::uint8_t, const std::uint8_t*) {});
}

// Pixels never written keep index 0.
void DecodeRle(TByteReader& R, std::uint64_t Bits, const TDibHeader& H, TBitmap& Image) {
    for (int y = 0; y < Image.Height(); ++y) std::memset(Image.ScanLine(y), 0, Image.RowStride());
    const bool Four = H.Compression == BI_RLE4;
    const TPixelFormat Format = Image.PixelFormat();
    WalkRle(R, Bits, H,
            [&](std::int64_t Line, std::int64_t X, int Count, std::uint8_t Value, const std::uint8_t* Literal) {
                std::uint8_t* Row = Image.ScanLine(int(H.TopDown ? Line : H.Height - 1 - Line));
                for (int i = 0; i < Count; ++i) {
                    unsigned Index = Value;
                    if (Literal)
                        Index = Four ? ((i & 1) ? (Literal[i / 2] & 0x0F) : (Literal[i / 2] >> 4)) : Literal[i];
                    else if (Four)
                        Index = (i & 1) ? (Value & 0x0F) : (Value >> 4);
                    PutIndex(Row, int(X + i), Index, Format);
                }
            });
}

void ReadEmbedded(TByteReader& R, std::uint64_t Bits, const TDibHeader& H, TBitmap& Image) {
    if (Bits >= R.Size()) R.Fail(TMsg::ImageDataTruncated);
    std::uint64_t Length = R.Size() - Bits;
    if (H.SizeImage != 0 && H.SizeImage < Length) Length = H.SizeImage;
    TGraphic Inner;
    if (H.Compression == BI_PNG)
        ReadPng(R.Data() + Bits, std::size_t(Length), Inner);
    else
        ReadJpeg(R.Data() + Bits, std::size_t(Length), Inner);
    Image = std::move(Inner.Image);
}

void ReadIconMask(TByteReader& R, std::uint64_t Pos, const TDibHeader& H, TBitmap& Mask) {
    const std::uint64_t Stride = DibStride(H.Width, 1);
    if (Pos > R.Size() || Stride * std::uint64_t(H.Height) > R.Size() - Pos) return;  // no AND mask
    Mask = TBitmap(int(H.Width), int(H.Height), pf1bit);
    AssignPalette(Mask, MonochromePalette());
    const std::size_t RowBytes = std::size_t((H.Width + 7) / 8);
    for (std::int64_t i = 0; i < H.Height; ++i)
        std::memcpy(Mask.ScanLine(int(H.Height - 1 - i)), R.Data() + Pos + Stride * std::uint64_t(i), RowBytes);
}

}  // namespace

bool PeekDibSize(const std::uint8_t* Data, std::size_t Size, bool IconImage, TDibSize& Out) {
    try {
        TByteReader R(Data, Size, "Bitmap");
        const TDibHeader H = ReadDibHeader(R, 0, IconImage);
        Out.Width = H.Width;
        Out.Height = H.Height;
        Out.BitCount = H.BitCount;
        return true;
    } catch (const ETessoraError&) {
        return false;
    }
}

void DecodeDib(TByteReader& R, std::uint64_t HeaderPos, std::uint64_t BitsOffset, bool IconImage, TBitmap& Image,
               TBitmap& Mask) {
    const TDibHeader H = ReadDibHeader(R, HeaderPos, IconImage);
    const std::uint64_t Bits = BitsOffset != 0 ? BitsOffset : H.PaletteEnd;
    if ((H.Compression == BI_PNG || H.Compression == BI_JPEG) && !IconImage) {
        ReadEmbedded(R, Bits, H, Image);
        return;
    }
    ValidateDepth(H, R);

    TPixelFormat Format = FormatOfDepth(H.BitCount);
    if (H.Compression == BI_BITFIELDS || H.Compression == BI_ALPHABITFIELDS) {
        bool Direct = false;
        Format = BitFieldFormat(H, Direct);
    }
    // Everything the file must hold is checked before the bitmap is made.
    CheckBitmapLimits(H.Width, H.Height, "Bitmap");
    TPalette Palette;
    if (H.BitCount <= 8) Palette = ReadDibPalette(R, H);
    const bool Rle = H.Compression == BI_RLE4 || H.Compression == BI_RLE8;
    if (Rle)
        CheckRleComplete(R, Bits, H);
    else
        CheckUncompressedData(R, Bits, H);
    Image = MakeBitmap(H.Width, H.Height, Format, "Bitmap");
    if (H.BitCount <= 8) AssignPalette(Image, std::move(Palette));

    if (Rle) {
        DecodeRle(R, Bits, H, Image);
        return;
    }
    DecodeUncompressed(R, Bits, H, IconImage, Image);
    if (IconImage) ReadIconMask(R, Bits + DibStride(H.Width, H.BitCount) * std::uint64_t(H.Height), H, Mask);
}

void ReadBmp(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    TByteReader R(Data, Size, "Bitmap");
    std::uint64_t HeaderPos = 0, BitsOffset = 0;
    if (Size >= 2 && Data[0] == 'B' && Data[1] == 'M') {
        R.Skip(10);
        const std::uint32_t OffBits = R.U32LE();
        HeaderPos = 14;
        // Trust the stored raster offset only when it points past the info header.
        const std::uint32_t HeaderSize = R.U32LE();
        if (OffBits >= HeaderPos + HeaderSize && OffBits < Size) BitsOffset = OffBits;
    } else {
        // A packed DIB without file header: it must at least start with a known header size.
        const std::uint32_t HeaderSize = R.U32LE();
        if (HeaderSize != CoreHeaderSize && (HeaderSize < 16 || HeaderSize > MaxHeaderSize))
            R.Fail(TMsg::NotWindowsBitmap);
    }
    Graphic.Kind = TGraphic::TKind::Raster;
    TBitmap Unused;
    DecodeDib(R, HeaderPos, BitsOffset, false, Graphic.Image, Unused);
}
