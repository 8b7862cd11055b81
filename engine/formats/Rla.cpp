// Wavefront/Alias RLA and RPF images: 8-bit colour channels and an optional matte channel,
// each scan line run-length encoded per channel, lines listed bottom-up in an offset table.
#include "engine/formats/DataPlausibility.h"
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Readers.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace ReaderSupport;

namespace {

constexpr std::size_t RlaHeaderSize = 740;

struct TRlaHeader {
    int Width = 0;
    int Height = 0;
    int Channels = 0;
    int Mattes = 0;
};

TRlaHeader ReadHeader(TByteReader& R) {
    if (R.Size() < RlaHeaderSize) R.Fail(TMsg::FileTruncated);
    TRlaHeader H;
    R.Seek(8);  // the active window is the image
    const int Left = std::int16_t(R.U16BE()), Right = std::int16_t(R.U16BE());
    const int Bottom = std::int16_t(R.U16BE()), Top = std::int16_t(R.U16BE());
    R.Seek(20);
    H.Channels = std::int16_t(R.U16BE());
    H.Mattes = std::int16_t(R.U16BE());
    R.Seek(658);
    const int ChannelBits = std::int16_t(R.U16BE());
    R.U16BE();  // matte type
    const int MatteBits = std::int16_t(R.U16BE());
    H.Width = Right - Left + 1;
    H.Height = Top - Bottom + 1;
    if (H.Width <= 0 || H.Height <= 0) R.Fail(TMsg::InvalidImageSizeOf, H.Width, H.Height);
    if (H.Channels != 1 && H.Channels != 3) R.Fail(TMsg::UnsupportedChannelCount, H.Channels);
    if (H.Mattes < 0 || H.Mattes > 1) R.Fail(TMsg::UnsupportedMatteCount, H.Mattes);
    if ((ChannelBits != 8 && ChannelBits != 0) || (H.Mattes == 1 && MatteBits != 8 && MatteBits != 0))
        R.Fail(TMsg::OnlyEightBitChannels);
    R.Seek(RlaHeaderSize);
    return H;
}

// A two-byte run gives at most 128 samples, but lines may share their data through the
// offset table, so a line may cost no more than its 4-byte table entry while still giving all
// of its samples.
std::uint64_t MaxSamplesPerByte(const TRlaHeader& H) {
    return std::max<std::uint64_t>(64, std::uint64_t(H.Width) * std::uint64_t(H.Channels + H.Mattes) / 4 + 1);
}

// One channel of one line: signed count byte, n >= 0 repeats the next byte n + 1 times,
// n < 0 copies -n literal bytes. Runs are cut at the line end.
void DecodeChannel(TByteReader& Line, std::uint8_t* Out, int Width) {
    const std::uint16_t Length = Line.U16BE();
    TByteReader Packed(Line.Bytes(Length), Length, "RLA");
    int X = 0;
    while (X < Width && Packed.Has(1)) {
        const std::int8_t N = std::int8_t(Packed.U8());
        if (N >= 0) {
            const std::uint8_t V = Packed.U8();
            const int Take = std::min(int(N) + 1, Width - X);
            std::memset(Out + X, V, std::size_t(Take));
            X += Take;
        } else {
            const int Count = -int(N);
            const std::uint8_t* Src = Packed.Bytes(std::uint64_t(Count));
            const int Take = std::min(Count, Width - X);
            std::memcpy(Out + X, Src, std::size_t(Take));
            X += Take;
        }
    }
}

}  // namespace

void ReadRla(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    TByteReader R(Data, Size, "RLA");
    const TRlaHeader H = ReadHeader(R);
    CheckBitmapLimits(H.Width, H.Height, "RLA");
    CheckDataCanHold(std::uint64_t(H.Width) * std::uint64_t(H.Height) * std::uint64_t(H.Channels + H.Mattes), Size,
                     MaxSamplesPerByte(H), "RLA");
    if (!R.Has(std::uint64_t(H.Height) * 4)) R.Fail(TMsg::LineOffsetTableTruncated);
    std::vector<std::uint32_t> Offsets(std::size_t(H.Height));
    for (auto& O : Offsets) {
        O = R.U32BE();
        if (O >= Size) R.Fail(TMsg::LineOutsideFile);
    }
    const int Used = H.Channels + H.Mattes;
    const TPixelFormat Format = H.Channels == 1 ? (H.Mattes ? pf32bit : pf8bit) : (H.Mattes ? pf32bit : pf24bit);
    TBitmap Image = MakeBitmap(H.Width, H.Height, Format, "RLA");
    const int Bpp = Format == pf8bit ? 1 : Format == pf24bit ? 3 : 4;

    std::vector<std::uint8_t> Samples(std::size_t(H.Width));
    for (int Line = 0; Line < H.Height; ++Line) {
        TByteReader In(Data, Size, "RLA");
        In.Seek(Offsets[std::size_t(Line)]);
        std::uint8_t* Row = Image.ScanLine(H.Height - 1 - Line);
        for (int c = 0; c < Used; ++c) {
            std::fill(Samples.begin(), Samples.end(), 0);
            DecodeChannel(In, Samples.data(), H.Width);
            const bool Matte = c == H.Channels;
            for (int x = 0; x < H.Width; ++x) {
                std::uint8_t* P = Row + std::size_t(x) * Bpp;
                if (Matte)
                    P[3] = Samples[std::size_t(x)];
                else if (H.Channels == 1)
                    std::memset(P, Samples[std::size_t(x)], std::size_t(Bpp == 1 ? 1 : 3));
                else
                    P[2 - c] = Samples[std::size_t(x)];
            }
        }
    }
    if (Format == pf8bit) AssignPalette(Image, GreyPalette(256));
    Graphic.Kind = TGraphic::TKind::Raster;
    Graphic.Image = std::move(Image);
}
