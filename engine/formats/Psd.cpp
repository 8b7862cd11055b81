// Photoshop documents (psd, pdd, and large-document psb layout): the merged composite image
// that follows the layer section, raw or PackBits-compressed, 1, 8 or 16 bits per channel.
#include "engine/formats/DataPlausibility.h"
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Readers.h"

#include <cstring>
#include <string>
#include <vector>

using namespace ReaderSupport;

namespace {

enum TPsdMode : std::uint16_t {
    pmBitmap = 0,
    pmGrey = 1,
    pmIndexed = 2,
    pmRGB = 3,
    pmCMYK = 4,
    pmMultichannel = 7,
    pmDuotone = 8
};

struct TPsdHeader {
    bool Large = false;  // version 2 (psb): wider length fields
    int Channels = 0;
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    int Depth = 0;
    std::uint16_t Mode = 0;
    TPalette Palette;
    int Compression = 0;
};

TPsdHeader ReadHeader(TByteReader& R) {
    TPsdHeader H;
    if (R.Size() < 26) R.Fail(TMsg::FileTruncated);
    if (R.U32BE() != 0x38425053) R.Fail(TMsg::NotPhotoshopFile);  // "8BPS"
    const std::uint16_t Version = R.U16BE();
    if (Version != 1 && Version != 2) R.Fail(TMsg::UnsupportedVersion, Version);
    H.Large = Version == 2;
    R.Skip(6);
    H.Channels = R.U16BE();
    H.Height = R.U32BE();
    H.Width = R.U32BE();
    H.Depth = R.U16BE();
    H.Mode = R.U16BE();
    if (H.Channels < 1 || H.Channels > 56) R.Fail(TMsg::InvalidChannelCount, H.Channels);
    if (H.Width == 0 || H.Height == 0) R.Fail(TMsg::InvalidImageSizeOf, H.Width, H.Height);
    const bool ModeOk = H.Mode == pmBitmap || H.Mode == pmGrey || H.Mode == pmIndexed || H.Mode == pmRGB ||
                        H.Mode == pmCMYK || H.Mode == pmMultichannel || H.Mode == pmDuotone;
    if (!ModeOk) R.Fail(TMsg::UnsupportedColourMode, H.Mode);
    if (H.Mode == pmBitmap ? H.Depth != 1 : (H.Depth != 8 && H.Depth != 16)) R.Fail(TMsg::UnsupportedBitDepth, H.Depth);
    const int Needed = H.Mode == pmRGB ? 3 : H.Mode == pmCMYK ? 4 : 1;
    if (H.Channels < Needed) R.Fail(TMsg::TooFewChannelsForMode);

    // Colour mode data: the palette of an indexed image, else skipped.
    const std::uint32_t ModeDataLength = R.U32BE();
    if (!R.Has(ModeDataLength)) R.Fail(TMsg::ColourModeDataTruncated);
    const std::uint8_t* ModeData = R.Bytes(ModeDataLength);
    if (H.Mode == pmIndexed) {
        if (ModeDataLength < 768) R.Fail(TMsg::ColourTableMissing);
        H.Palette.resize(256);
        for (int i = 0; i < 256; ++i)
            H.Palette[std::size_t(i)] = TPaletteEntry{ModeData[i], ModeData[256 + i], ModeData[512 + i], 0};
    }
    // Image resources and layers are skipped: the composite follows them.
    R.Skip(R.U32BE());
    std::uint64_t LayerLength = R.U32BE();
    if (H.Large) LayerLength = (LayerLength << 32) | R.U32BE();
    R.Skip(LayerLength);
    H.Compression = R.U16BE();
    if (H.Compression > 1) R.Fail(TMsg::UnsupportedCompression, H.Compression);
    return H;
}

// Channels shown and how they map onto the bitmap.
struct TPsdLayout {
    TPixelFormat Format = pf24bit;
    int Used = 0;        // channels read from the file
    bool Alpha = false;  // the channel after the colour channels is transparency
};

TPsdLayout LayoutOf(const TPsdHeader& H) {
    TPsdLayout L;
    switch (H.Mode) {
    case pmBitmap:
        L.Format = pf1bit;
        L.Used = 1;
        break;
    case pmIndexed:
        L.Format = pf8bit;
        L.Used = 1;
        break;
    case pmRGB: L.Used = 3; break;
    case pmCMYK: L.Used = 4; break;
    default:
        L.Format = pf8bit;
        L.Used = 1;
        break;  // grey, duotone, multichannel: first channel as grey
    }
    const bool AlphaCapable = H.Mode == pmRGB || H.Mode == pmCMYK || H.Mode == pmGrey || H.Mode == pmDuotone;
    if (AlphaCapable && H.Channels > L.Used) {
        L.Alpha = true;
        L.Format = pf32bit;
        ++L.Used;
    } else if (H.Mode == pmCMYK) {
        L.Format = pf24bit;
    }
    return L;
}

// Stores one row of channel Channel (8-bit samples, or the packed bits of a bitmap image).
void StoreChannelRow(const std::uint8_t* Src, std::uint8_t* Dst, int Width, int Channel, const TPsdHeader& H,
                     const TPsdLayout& L) {
    if (L.Format == pf1bit) {
        // Photoshop bitmaps store 1 for black; our monochrome palette has black at 0.
        for (int i = 0; i < (Width + 7) / 8; ++i) Dst[i] = std::uint8_t(~Src[i]);
        return;
    }
    if (L.Format == pf8bit) {
        std::memcpy(Dst, Src, std::size_t(Width));
        return;
    }
    const int Bpp = L.Format == pf32bit ? 4 : 3;
    const int ColourChannels = H.Mode == pmRGB ? 3 : H.Mode == pmCMYK ? 4 : 1;
    if (Channel == ColourChannels) {  // transparency
        for (int x = 0; x < Width; ++x) Dst[Bpp * x + 3] = Src[x];
        return;
    }
    if (ColourChannels == 1) {  // grey with alpha: grey into all three colour bytes
        for (int x = 0; x < Width; ++x) std::memset(Dst + Bpp * x, Src[x], 3);
        return;
    }
    if (H.Mode == pmCMYK && Channel == 3) {
        // Photoshop keeps CMYK inverted (255 = no ink): colour = inverted ink x inverted black.
        for (int x = 0; x < Width; ++x)
            for (int c = 0; c < 3; ++c) Dst[Bpp * x + c] = std::uint8_t(Dst[Bpp * x + c] * Src[x] / 255);
        return;
    }
    const int Offset = 2 - Channel;  // red, green, blue -> bytes 2, 1, 0
    for (int x = 0; x < Width; ++x) Dst[Bpp * x + Offset] = Src[x];
}

}  // namespace

void ReadPsd(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    TByteReader R(Data, Size, "Photoshop");
    const TPsdHeader H = ReadHeader(R);
    const TPsdLayout L = LayoutOf(H);
    CheckBitmapLimits(H.Width, H.Height, "Photoshop");

    const std::uint64_t RowBytes =
        H.Depth == 1 ? (std::uint64_t(H.Width) + 7) / 8 : std::uint64_t(H.Width) * (H.Depth / 8);
    const std::uint64_t Rows = std::uint64_t(H.Height) * std::uint64_t(H.Channels);
    // PackBits: a two-byte run gives at most 128 bytes.
    CheckDataCanHold(Rows * RowBytes, Size, H.Compression == 1 ? 64 : 1, "Photoshop");
    // Where each row of each channel starts and how long it is in the file.
    std::vector<std::uint64_t> RowStart, RowLength;
    const std::uint64_t CountBytes = H.Large ? 4 : 2;
    if (H.Compression == 1) {
        if (!R.Has(Rows * CountBytes)) R.Fail(TMsg::RowTableTruncated);
        std::uint64_t Pos = R.Position() + Rows * CountBytes, Total = 0;
        RowStart.resize(std::size_t(Rows));
        RowLength.resize(std::size_t(Rows));
        for (std::uint64_t i = 0; i < Rows; ++i) {
            RowLength[i] = H.Large ? R.U32BE() : R.U16BE();
            RowStart[i] = Pos + Total;
            Total += RowLength[i];
        }
        if (Total > R.Remaining()) R.Fail(TMsg::ImageDataTruncated);
    } else if (Rows * RowBytes > R.Remaining()) {
        R.Fail(TMsg::ImageDataTruncated);
    }
    const std::uint64_t DataStart = R.Position();

    TBitmap Image = MakeBitmap(H.Width, H.Height, L.Format, "Photoshop");
    if (L.Format == pf24bit && H.Mode == pmCMYK)
        for (int y = 0; y < Image.Height(); ++y) std::memset(Image.ScanLine(y), 0, Image.RowStride());
    std::vector<std::uint8_t> Row(static_cast<std::size_t>(RowBytes));
    std::vector<std::uint8_t> Samples(static_cast<std::size_t>(H.Width));
    for (int c = 0; c < L.Used; ++c) {
        for (std::int64_t y = 0; y < H.Height; ++y) {
            const std::uint64_t Index = std::uint64_t(c) * std::uint64_t(H.Height) + std::uint64_t(y);
            if (H.Compression == 1) {
                TByteReader RowReader(Data + RowStart[Index], std::size_t(RowLength[Index]), "Photoshop");
                std::memset(Row.data(), 0, Row.size());
                UnpackBits(RowReader, Row.data(), Row.size());
            } else {
                std::memcpy(Row.data(), Data + DataStart + Index * RowBytes, Row.size());
            }
            const std::uint8_t* Src = Row.data();
            if (H.Depth == 16) {  // big-endian: the high byte is the 8-bit sample
                for (std::int64_t x = 0; x < H.Width; ++x) Samples[x] = Row[std::size_t(2 * x)];
                Src = Samples.data();
            }
            StoreChannelRow(Src, Image.ScanLine(int(y)), int(H.Width), c, H, L);
        }
    }

    if (L.Format == pf1bit)
        AssignPalette(Image, MonochromePalette());
    else if (L.Format == pf8bit)
        AssignPalette(Image, H.Mode == pmIndexed ? H.Palette : GreyPalette(256));
    Graphic.Kind = TGraphic::TKind::Raster;
    Graphic.Image = std::move(Image);
}
