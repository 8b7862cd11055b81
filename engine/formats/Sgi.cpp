// SGI images (sgi, rgba, rgb, bw): 1 to 4 channels of 8 or 16 bits, raw or run-length
// encoded, rows stored bottom-up one channel after the other.
#include "engine/formats/DataPlausibility.h"
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Readers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace ReaderSupport;

namespace {

constexpr std::size_t SgiHeaderSize = 512;
constexpr std::uint16_t SgiMagic = 474;

struct TSgiHeader {
    bool Rle = false;
    int BytesPerSample = 1;
    int Width = 0;
    int Height = 0;
    int Channels = 0;
    std::uint32_t PixMax = 0;
};

TSgiHeader ReadHeader(TByteReader& R) {
    if (R.Size() < SgiHeaderSize) R.Fail(TMsg::FileTruncated);
    if (R.U16BE() != SgiMagic) R.Fail(TMsg::NotSgiImage);
    TSgiHeader H;
    const std::uint8_t Storage = R.U8();
    H.BytesPerSample = R.U8();
    const std::uint16_t Dimension = R.U16BE();
    H.Width = R.U16BE();
    H.Height = R.U16BE();
    H.Channels = R.U16BE();
    R.U32BE();  // minimum pixel value
    H.PixMax = R.U32BE();
    R.Seek(104);
    const std::uint32_t ColourMap = R.U32BE();

    if (Storage > 1) R.Fail(TMsg::UnsupportedStorage, Storage);
    H.Rle = Storage == 1;
    if (H.BytesPerSample != 1 && H.BytesPerSample != 2) R.Fail(TMsg::UnsupportedSampleSize, H.BytesPerSample);
    if (Dimension < 1 || Dimension > 3) R.Fail(TMsg::InvalidDimension, Dimension);
    if (Dimension == 1) H.Height = 1;
    if (Dimension < 3) H.Channels = 1;
    if (ColourMap != 0) R.Fail(TMsg::ColourMappedNotSupported);
    if (H.Width == 0 || H.Height == 0 || H.Channels == 0) R.Fail(TMsg::InvalidImageSizeOf, H.Width, H.Height);
    return H;
}

TPixelFormat FormatOf(int Channels) {
    switch (Channels) {
    case 1: return pf8bit;
    case 3: return pf24bit;
    default: return pf32bit;  // grey with alpha, RGBA, and extra channels beyond alpha dropped
    }
}

// Offsets of the colour and alpha bytes of channel c in a pixel of the bitmap.
int ByteOffset(int Channel, int UsedChannels) {
    if (UsedChannels == 2) return Channel == 0 ? 0 : 3;
    return Channel < 3 ? 2 - Channel : 3;
}

// Raw samples take at least a byte each. A run of two bytes gives at most 127 samples, but
// the offset table lets rows share their data, so a row may cost no more than its 8 bytes of
// table entries while still giving a full row.
std::uint64_t MaxSamplesPerByte(const TSgiHeader& H) {
    if (!H.Rle) return 1;
    return std::max<std::uint64_t>(64, std::uint64_t(H.Width) / 8 + 1);
}

class TSgiRows {
public:
    TSgiRows(TByteReader& R, const TSgiHeader& H) : FR(R), FH(H), FSamples(std::size_t(H.Width)) {
        const std::uint64_t Rows = std::uint64_t(H.Height) * std::uint64_t(H.Channels);
        if (!H.Rle) {
            if (std::uint64_t(SgiHeaderSize) + Rows * H.Width * H.BytesPerSample > R.Size())
                R.Fail(TMsg::ImageDataTruncated);
            return;
        }
        // Offset and length tables: every entry must lie inside the file.
        if (!R.Has(Rows * 8)) R.Fail(TMsg::RowTablesTruncated);
        R.Seek(SgiHeaderSize);
        FStarts.resize(std::size_t(Rows));
        FLengths.resize(std::size_t(Rows));
        for (auto& S : FStarts) S = R.U32BE();
        for (auto& L : FLengths) L = R.U32BE();
        for (std::size_t i = 0; i < FStarts.size(); ++i)
            if (std::uint64_t(FStarts[i]) + FLengths[i] > R.Size()) R.Fail(TMsg::RowOutsideFile);
    }

    // 8-bit samples of row Row (0 = bottom) of channel Channel.
    const std::uint8_t* Read(int Row, int Channel) {
        const std::size_t Index = std::size_t(Channel) * std::size_t(FH.Height) + std::size_t(Row);
        if (FH.Rle)
            DecodeRle(FStarts[Index], FLengths[Index]);
        else
            ReadRaw(SgiHeaderSize + std::uint64_t(Index) * FH.Width * FH.BytesPerSample);
        return FSamples.data();
    }

private:
    std::uint8_t ToByte(std::uint32_t V) const {
        if (FH.BytesPerSample == 1) return std::uint8_t(V);
        if (FH.PixMax > 255 && FH.PixMax < 65535) return ScaleSample(V, FH.PixMax);
        return std::uint8_t(V >> 8);
    }

    std::uint32_t Sample(TByteReader& R) const { return FH.BytesPerSample == 2 ? R.U16BE() : R.U8(); }

    void ReadRaw(std::uint64_t Pos) {
        FR.Seek(Pos);
        for (int x = 0; x < FH.Width; ++x) FSamples[std::size_t(x)] = ToByte(Sample(FR));
    }

    // Count byte (or word): low 7 bits = count, 0 ends the row; high bit set = that many
    // literal samples follow, else the next sample repeats. Runs are cut at the row end.
    void DecodeRle(std::uint32_t Start, std::uint32_t Length) {
        TByteReader Row(FR.Data() + Start, Length, "SGI");
        std::fill(FSamples.begin(), FSamples.end(), 0);
        std::size_t X = 0;
        const std::size_t W = FSamples.size();
        while (X < W && Row.Has(FH.BytesPerSample)) {
            const std::uint32_t C = Sample(Row);
            const std::size_t Count = C & 0x7F;
            if (Count == 0) break;
            if (C & 0x80) {
                for (std::size_t i = 0; i < Count; ++i) {
                    const std::uint8_t V = ToByte(Sample(Row));
                    if (X < W) FSamples[X++] = V;
                }
            } else {
                const std::uint8_t V = ToByte(Sample(Row));
                for (std::size_t i = 0; i < Count && X < W; ++i) FSamples[X++] = V;
            }
        }
    }

    TByteReader& FR;
    const TSgiHeader& FH;
    std::vector<std::uint8_t> FSamples;
    std::vector<std::uint32_t> FStarts, FLengths;
};

}  // namespace

void ReadSgi(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    TByteReader R(Data, Size, "SGI");
    const TSgiHeader H = ReadHeader(R);
    CheckBitmapLimits(H.Width, H.Height, "SGI");
    CheckDataCanHold(std::uint64_t(H.Width) * H.Height * H.Channels, Size, MaxSamplesPerByte(H), "SGI");
    TSgiRows Rows(R, H);
    const int Used = std::min(H.Channels, 4);
    const TPixelFormat Format = FormatOf(Used);
    TBitmap Image = MakeBitmap(H.Width, H.Height, Format, "SGI");
    const int Bpp = Format == pf8bit ? 1 : Format == pf24bit ? 3 : 4;

    for (int c = 0; c < Used; ++c) {
        const int Offset = Format == pf8bit ? 0 : ByteOffset(c, Used);
        for (int Row = 0; Row < H.Height; ++Row) {
            const std::uint8_t* Src = Rows.Read(Row, c);
            std::uint8_t* Dst = Image.ScanLine(H.Height - 1 - Row);
            for (int x = 0; x < H.Width; ++x) Dst[Bpp * x + Offset] = Src[x];
            if (Used == 2 && c == 0)  // grey: copy into green and red too
                for (int x = 0; x < H.Width; ++x) Dst[Bpp * x + 1] = Dst[Bpp * x + 2] = Src[x];
        }
    }
    if (Format == pf8bit) AssignPalette(Image, GreyPalette(256));
    Graphic.Kind = TGraphic::TKind::Raster;
    Graphic.Image = std::move(Image);
}
