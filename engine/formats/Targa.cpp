// Truevision Targa (tga, vst, vda, win, icb): colour-mapped, true-colour and grey images,
// raw or run-length encoded, with either origin. The image keeps the file's own depth.
#include "engine/formats/DataPlausibility.h"
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Readers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace ReaderSupport;

namespace {

constexpr std::size_t TargaHeaderSize = 18;

struct TTargaHeader {
    std::uint8_t IdLength = 0;
    std::uint8_t ColourMapType = 0;
    std::uint8_t ImageType = 0;
    std::uint16_t MapFirst = 0;
    std::uint16_t MapLength = 0;
    std::uint8_t MapEntryBits = 0;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint8_t PixelBits = 0;
    std::uint8_t Descriptor = 0;

    bool Rle() const { return ImageType >= 9; }
    int BaseType() const { return ImageType & 7; }  // 1 mapped, 2 true colour, 3 grey
    bool TopOrigin() const { return (Descriptor & 0x20) != 0; }
    bool RightOrigin() const { return (Descriptor & 0x10) != 0; }
};

TTargaHeader ReadHeader(TByteReader& R) {
    if (R.Size() < TargaHeaderSize) R.Fail(TMsg::FileTruncated);
    TTargaHeader H;
    H.IdLength = R.U8();
    H.ColourMapType = R.U8();
    H.ImageType = R.U8();
    H.MapFirst = R.U16LE();
    H.MapLength = R.U16LE();
    H.MapEntryBits = R.U8();
    R.Skip(4);  // x and y origin
    H.Width = R.U16LE();
    H.Height = R.U16LE();
    H.PixelBits = R.U8();
    H.Descriptor = R.U8();

    if (H.ImageType == 0) R.Fail(TMsg::FileHoldsNoImageData);
    if (H.Width == 0 || H.Height == 0) R.Fail(TMsg::InvalidImageSizeOf, H.Width, H.Height);
    const int Base = H.BaseType();
    if ((H.ImageType != 1 && H.ImageType != 2 && H.ImageType != 3 && H.ImageType != 9 && H.ImageType != 10 &&
         H.ImageType != 11))
        R.Fail(TMsg::UnsupportedImageType, H.ImageType);
    if (H.ColourMapType > 1) R.Fail(TMsg::InvalidColourMapType);
    const int Bits = H.PixelBits;
    if ((Base == 1 && Bits != 8) || (Base == 2 && Bits != 15 && Bits != 16 && Bits != 24 && Bits != 32) ||
        (Base == 3 && Bits != 8 && Bits != 16))
        R.Fail(TMsg::UnsupportedPixelDepth, Bits);
    if (Base == 1) {
        if (H.ColourMapType != 1) R.Fail(TMsg::ColourMappedWithoutMap);
        if (H.MapEntryBits != 15 && H.MapEntryBits != 16 && H.MapEntryBits != 24 && H.MapEntryBits != 32)
            R.Fail(TMsg::UnsupportedColourMapEntrySize, H.MapEntryBits);
    }
    return H;
}

TPaletteEntry MapEntry(const std::uint8_t* P, int Bits) {
    if (Bits <= 16) {
        const unsigned W = unsigned(P[0] | (P[1] << 8));
        return TPaletteEntry{Expand5(W >> 10), Expand5(W >> 5), Expand5(W), 0};
    }
    return TPaletteEntry{P[2], P[1], P[0], 0};
}

// Reads the colour map (which follows the ID field); returns the palette of a mapped image
// or skips the map of any other image.
TPalette ReadColourMap(TByteReader& R, const TTargaHeader& H) {
    R.Skip(H.IdLength);
    if (H.ColourMapType == 0) return {};
    const int EntryBytes = (H.MapEntryBits + 7) / 8;
    const std::uint64_t MapBytes = std::uint64_t(H.MapLength) * std::uint64_t(EntryBytes);
    if (!R.Has(MapBytes)) R.Fail(TMsg::ColourMapTruncated);
    const std::uint8_t* Map = R.Bytes(MapBytes);
    if (H.BaseType() != 1) return {};
    TPalette P(256);
    for (int j = 0; j < H.MapLength && H.MapFirst + j < 256; ++j)
        P[std::size_t(H.MapFirst + j)] = MapEntry(Map + std::size_t(j) * EntryBytes, H.MapEntryBits);
    return P;
}

// Delivers the pixel data row by row. Run-length packets may cross rows, so a packet's
// remainder carries over to the next row.
class TTargaPixels {
public:
    TTargaPixels(TByteReader& R, bool Rle, int PixelBytes) : FR(R), FRle(Rle), FPixelBytes(PixelBytes) {}

    void NextRow(std::uint8_t* Out, std::size_t Bytes) {
        if (!FRle) {
            if (!FR.Has(Bytes)) FR.Fail(TMsg::ImageDataTruncated);
            std::memcpy(Out, FR.Bytes(Bytes), Bytes);
            return;
        }
        for (std::size_t Pos = 0; Pos < Bytes; Pos += FPixelBytes) {
            if (FLeft == 0) StartPacket();
            if (FRun) {
                std::memcpy(Out + Pos, FPixel, FPixelBytes);
            } else {
                std::memcpy(Out + Pos, FR.Bytes(FPixelBytes), FPixelBytes);
            }
            --FLeft;
        }
    }

private:
    void StartPacket() {
        if (!FR.Has(1)) FR.Fail(TMsg::ImageDataTruncated);
        const std::uint8_t Packet = FR.U8();
        FLeft = std::size_t(Packet & 0x7F) + 1;
        FRun = (Packet & 0x80) != 0;
        if (!FR.Has(std::uint64_t(FRun ? 1 : FLeft) * FPixelBytes)) FR.Fail(TMsg::ImageDataTruncated);
        if (FRun) std::memcpy(FPixel, FR.Bytes(FPixelBytes), FPixelBytes);
    }

    TByteReader& FR;
    bool FRle;
    int FPixelBytes;
    std::size_t FLeft = 0;
    bool FRun = false;
    std::uint8_t FPixel[4] = {0, 0, 0, 0};
};

// The least number of bytes the pixel data can take, checked before the bitmap is made so
// that a small file cannot make us allocate a huge image.
std::uint64_t MinimumDataSize(const TTargaHeader& H, int PixelBytes) {
    const std::uint64_t Pixels = std::uint64_t(H.Width) * H.Height;
    if (!H.Rle()) return Pixels * PixelBytes;
    return (Pixels + 127) / 128 * (1 + std::uint64_t(PixelBytes));
}

TPixelFormat FormatOf(const TTargaHeader& H) {
    switch (H.PixelBits) {
    case 8: return pf8bit;
    case 15: return pf15bit;
    case 16: return H.BaseType() == 3 ? pf32bit : pf15bit;  // grey with alpha keeps the alpha
    case 24: return pf24bit;
    default: return pf32bit;
    }
}

void StoreRow(const std::uint8_t* Src, std::uint8_t* Dst, int Width, const TTargaHeader& H, TPixelFormat Format) {
    const int PixelBytes = (H.PixelBits + 7) / 8;
    for (int i = 0; i < Width; ++i) {
        const int X = H.RightOrigin() ? Width - 1 - i : i;
        const std::uint8_t* P = Src + std::size_t(i) * PixelBytes;
        switch (Format) {
        case pf8bit: Dst[X] = P[0]; break;
        case pf15bit: {
            const std::uint16_t W = std::uint16_t((P[0] | (P[1] << 8)) & 0x7FFF);
            Dst[2 * X] = std::uint8_t(W);
            Dst[2 * X + 1] = std::uint8_t(W >> 8);
            break;
        }
        case pf24bit: std::memcpy(Dst + 3 * std::size_t(X), P, 3); break;
        default:
            if (H.PixelBits == 16)
                PutBGRA(Dst, X, P[0], P[0], P[0], P[1]);
            else
                std::memcpy(Dst + 4 * std::size_t(X), P, 4);
            break;
        }
    }
}

}  // namespace

void ReadTarga(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    TByteReader R(Data, Size, "Targa");
    const TTargaHeader H = ReadHeader(R);
    const TPixelFormat Format = FormatOf(H);
    CheckBitmapLimits(H.Width, H.Height, "Targa");
    TPalette Palette = ReadColourMap(R, H);
    const int PixelBytes = (H.PixelBits + 7) / 8;
    // Raw pixels take at least a byte each; a run packet of two bytes (header and a one-byte
    // pixel) gives at most 128 pixels.
    CheckDataCanHold(std::uint64_t(H.Width) * H.Height, Size, H.Rle() ? 64 : 1, "Targa");
    if (!R.Has(MinimumDataSize(H, PixelBytes))) R.Fail(TMsg::ImageDataTruncated);
    TBitmap Image = MakeBitmap(H.Width, H.Height, Format, "Targa");

    TTargaPixels Source(R, H.Rle(), PixelBytes);
    std::vector<std::uint8_t> Row(std::size_t(H.Width) * PixelBytes);
    for (int i = 0; i < H.Height; ++i) {
        Source.NextRow(Row.data(), Row.size());
        StoreRow(Row.data(), Image.ScanLine(H.TopOrigin() ? i : H.Height - 1 - i), H.Width, H, Format);
    }

    if (Format == pf8bit) AssignPalette(Image, H.BaseType() == 1 ? std::move(Palette) : GreyPalette(256));
    // Alpha that is 0 everywhere was never written: such an image is opaque.
    if (Format == pf32bit && AlphaAllZero(Image)) MakeOpaque(Image);
    Graphic.Kind = TGraphic::TKind::Raster;
    Graphic.Image = std::move(Image);
}
