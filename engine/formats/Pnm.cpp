// Portable bitmap, grey map and pixel map (pbm, pgm, ppm) in their plain (P1-P3) and raw
// (P4-P6) forms, with any maximum value up to 65535.
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Readers.h"

#include <cstring>
#include <string>

using namespace ReaderSupport;

namespace {

class TPnmParser {
public:
    explicit TPnmParser(TByteReader& R) : FR(R) {}

    // What a number is, by the reasons it fails with.
    struct TField {
        TMsg Invalid;
        TMsg OutOfRange;
    };
    static constexpr TField Sample{TMsg::InvalidSample, TMsg::SampleOutOfRange};
    static constexpr TField Width{TMsg::InvalidWidth, TMsg::WidthOutOfRange};
    static constexpr TField Height{TMsg::InvalidHeight, TMsg::HeightOutOfRange};
    static constexpr TField MaximumValue{TMsg::InvalidMaximumValue, TMsg::MaximumValueOutOfRange};

    // Skips white space and comments, then reads one decimal number of at most MaxValue.
    std::uint32_t Number(std::uint32_t MaxValue, const TField& What) {
        SkipSpace();
        if (!FR.Has(1)) FR.Fail(TMsg::ImageDataTruncated);
        if (!IsDigit(Peek())) FR.Fail(What.Invalid);
        std::uint64_t V = 0;
        while (FR.Has(1) && IsDigit(Peek())) {
            V = V * 10 + (FR.U8() - '0');
            if (V > MaxValue) FR.Fail(What.OutOfRange);
        }
        return std::uint32_t(V);
    }

    // One pixel of a plain bitmap: a single '0' or '1', white space between them optional.
    bool PlainBit() {
        SkipSpace();
        if (!FR.Has(1)) FR.Fail(TMsg::ImageDataTruncated);
        const std::uint8_t C = FR.U8();
        if (C != '0' && C != '1') FR.Fail(TMsg::InvalidBitmapData);
        return C == '1';
    }

    // The single white-space byte that ends the header of a raw file.
    void EndOfHeader() {
        if (!FR.Has(1) || !IsSpace(FR.U8())) FR.Fail(TMsg::HeaderNotTerminated);
    }

private:
    static bool IsDigit(std::uint8_t C) { return C >= '0' && C <= '9'; }
    static bool IsSpace(std::uint8_t C) {
        return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\v' || C == '\f';
    }
    std::uint8_t Peek() const { return FR.Data()[FR.Position()]; }

    void SkipSpace() {
        while (FR.Has(1)) {
            const std::uint8_t C = Peek();
            if (C == '#') {
                while (FR.Has(1) && FR.U8() != '\n') {
                }
            } else if (IsSpace(C)) {
                FR.U8();
            } else {
                break;
            }
        }
    }

    TByteReader& FR;
};

// Samples of a grey or colour row, plain or raw, scaled to 8 bits.
std::uint8_t ReadSample(TByteReader& R, TPnmParser& P, bool Raw, std::uint32_t MaxValue) {
    std::uint32_t V = 0;
    if (!Raw)
        V = P.Number(65535, TPnmParser::Sample);
    else if (!R.Has(MaxValue > 255 ? 2 : 1))
        R.Fail(TMsg::ImageDataTruncated);
    else
        V = MaxValue > 255 ? R.U16BE() : R.U8();
    return ScaleSample(V > MaxValue ? MaxValue : V, MaxValue);
}

void ReadBitmapRows(TByteReader& R, TPnmParser& P, bool Raw, TBitmap& Image) {
    const int W = Image.Width();
    const std::size_t RowBytes = std::size_t(W + 7) / 8;
    for (int y = 0; y < Image.Height(); ++y) {
        std::uint8_t* Dst = Image.ScanLine(y);
        if (Raw) {
            if (!R.Has(RowBytes)) R.Fail(TMsg::ImageDataTruncated);
            const std::uint8_t* Src = R.Bytes(RowBytes);
            // In the file 1 is black; our monochrome palette has black at index 0.
            for (std::size_t i = 0; i < RowBytes; ++i) Dst[i] = std::uint8_t(~Src[i]);
        } else {
            for (int x = 0; x < W; ++x) PutIndex(Dst, x, P.PlainBit() ? 0 : 1, pf1bit);
        }
    }
}

}  // namespace

void ReadPnm(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    TByteReader R(Data, Size, "PNM");
    if (Size < 2 || Data[0] != 'P' || Data[1] < '1' || Data[1] > '6') R.Fail(TMsg::NotPortableMapFile);
    const int Kind = Data[1] - '0';
    R.Skip(2);
    const bool Raw = Kind >= 4;
    const int Base = Raw ? Kind - 3 : Kind;  // 1 bitmap, 2 grey map, 3 pixel map
    TPnmParser P(R);
    const std::uint32_t Width = P.Number(0x7FFFFFFF, TPnmParser::Width);
    const std::uint32_t Height = P.Number(0x7FFFFFFF, TPnmParser::Height);
    const std::uint32_t MaxValue = Base == 1 ? 1 : P.Number(65535, TPnmParser::MaximumValue);
    if (MaxValue == 0) R.Fail(TMsg::MaximumValueIsZero);
    if (Raw) P.EndOfHeader();

    const TPixelFormat Format = Base == 1 ? pf1bit : Base == 2 ? pf8bit : pf24bit;
    CheckBitmapLimits(Width, Height, "PNM");
    if (Raw) {
        const std::uint64_t SampleBytes = MaxValue > 255 ? 2 : 1;
        const std::uint64_t Need = Base == 1 ? std::uint64_t(Width + 7) / 8 * Height
                                             : std::uint64_t(Width) * Height * (Base == 3 ? 3 : 1) * SampleBytes;
        if (!R.Has(Need)) R.Fail(TMsg::ImageDataTruncated);
    } else if (!R.Has(std::uint64_t(Width) * Height * (Base == 3 ? 3 : 1))) {
        R.Fail(TMsg::ImageDataTruncated);  // every plain sample takes at least one byte
    }
    TBitmap Image = MakeBitmap(Width, Height, Format, "PNM");

    if (Base == 1) {
        ReadBitmapRows(R, P, Raw, Image);
        AssignPalette(Image, MonochromePalette());
    } else {
        for (int y = 0; y < Image.Height(); ++y) {
            std::uint8_t* Dst = Image.ScanLine(y);
            for (int x = 0; x < Image.Width(); ++x) {
                if (Base == 2) {
                    Dst[x] = ReadSample(R, P, Raw, MaxValue);
                } else {
                    const std::uint8_t Red = ReadSample(R, P, Raw, MaxValue);
                    const std::uint8_t Green = ReadSample(R, P, Raw, MaxValue);
                    PutBGR(Dst, x, Red, Green, ReadSample(R, P, Raw, MaxValue));
                }
            }
        }
        if (Base == 2) AssignPalette(Image, GreyPalette(256));
    }
    Graphic.Kind = TGraphic::TKind::Raster;
    Graphic.Image = std::move(Image);
}
