// Autodesk Animator cels and pictures (cel, pic): a 32-byte header, a palette of 6-bit
// components and uncompressed 8-bit indexes.
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Readers.h"

#include <cstring>

using namespace ReaderSupport;

namespace {

// Reads an Autodesk Animator picture in three steps. It checks the 32-byte header (magic, 8-bit
// depth, no compression, nonzero size), then reads a 256-entry palette of 6-bit components, then
// copies one byte per pixel into an 8-bit bitmap. Every byte length is checked before the bitmap
// is allocated.
constexpr std::uint16_t CelMagic = 0x9119;
constexpr std::size_t CelHeaderSize = 32;
constexpr std::size_t CelPaletteSize = 768;

}  // namespace

void ReadCel(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    TByteReader R(Data, Size, "Autodesk");
    if (Size < CelHeaderSize) R.Fail(TMsg::FileTruncated);
    if (R.U16LE() != CelMagic) R.Fail(TMsg::NotAutodeskAnimatorImage);
    const int Width = R.U16LE();
    const int Height = R.U16LE();
    R.Skip(4);  // position
    const int Bits = R.U8();
    const int Compression = R.U8();
    if (Bits != 8) R.Fail(TMsg::UnsupportedBitDepth, Bits);
    if (Compression != 0) R.Fail(TMsg::UnsupportedCompression, Compression);
    if (Width == 0 || Height == 0) R.Fail(TMsg::InvalidImageSizeOf, Width, Height);
    CheckBitmapLimits(Width, Height, "Autodesk");
    // The header fields read so far end at offset 12; the rest up to 32 is skipped to reach the
    // palette.
    R.Seek(CelHeaderSize);
    // The file needs 768 palette bytes plus Width*Height index bytes, e.g. 320x200 needs
    // 768+64000.
    if (!R.Has(CelPaletteSize + std::uint64_t(Width) * Height)) R.Fail(TMsg::ImageDataTruncated);

    TPalette Palette(256);
    for (TPaletteEntry& E : Palette) {
        // Only the low six bits are kept, scaled against a maximum of 63.
        E.peRed = ScaleSample(R.U8() & 63, 63);
        E.peGreen = ScaleSample(R.U8() & 63, 63);
        E.peBlue = ScaleSample(R.U8() & 63, 63);
    }
    TBitmap Image = MakeBitmap(Width, Height, pf8bit, "Autodesk");
    // Rows are stored top row first with no padding, Width bytes each.
    for (int y = 0; y < Height; ++y) std::memcpy(Image.ScanLine(y), R.Bytes(std::uint64_t(Width)), std::size_t(Width));
    AssignPalette(Image, std::move(Palette));
    Graphic.Kind = TGraphic::TKind::Raster;
    Graphic.Image = std::move(Image);
}
