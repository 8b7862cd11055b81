// ZSoft Paintbrush (pcx, pcc, scr): 1, 2, 4 and 8 bits in one plane, 2 to 4 one-bit planes,
// and 3 or 4 eight-bit planes; run-length encoded or raw.
#include "engine/formats/DataPlausibility.h"
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Readers.h"

#include <cstring>
#include <string>
#include <vector>

using namespace ReaderSupport;

namespace {

// The header's fields are read one by one, then the reader is placed at this offset, where the
// pixel data begins.
constexpr std::size_t PcxHeaderSize = 128;
constexpr std::size_t PaletteTrailerSize = 769;  // marker 0x0C and 256 RGB triples
// Value of the first byte of every accepted file.
constexpr std::uint8_t PcxManufacturer = 0x0A;

// Values as ReadHeader leaves them: sizes already validated and kept in 64 bits. HeaderPalette
// points into the file's data and is valid only while that data lives.
struct TPcxHeader {
    std::uint8_t Version = 0;
    std::uint8_t Encoding = 0;
    int BitsPerPixel = 0;
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    const std::uint8_t* HeaderPalette = nullptr;  // 16 RGB triples
    int Planes = 0;
    std::uint64_t BytesPerLine = 0;
};

TPcxHeader ReadHeader(TByteReader& R) {
    if (R.Size() < PcxHeaderSize) R.Fail(TMsg::FileTruncated);
    TPcxHeader H;
    if (R.U8() != PcxManufacturer) R.Fail(TMsg::NotPcxFile);
    H.Version = R.U8();
    H.Encoding = R.U8();
    H.BitsPerPixel = R.U8();
    // The bounds are inclusive, so the width is XMax - XMin + 1. Example: XMin 0, XMax 639 gives
    // 640.
    const int XMin = R.U16LE(), YMin = R.U16LE(), XMax = R.U16LE(), YMax = R.U16LE();
    R.Skip(4);  // resolution
    H.HeaderPalette = R.Bytes(48);
    R.Skip(1);
    H.Planes = R.U8();
    H.BytesPerLine = R.U16LE();
    R.Seek(PcxHeaderSize);

    // Encoding 1 is decoded as run-length and 0 as raw bytes.
    if (H.Encoding > 1) R.Fail(TMsg::UnsupportedEncoding, H.Encoding);
    H.Width = std::int64_t(XMax) - XMin + 1;
    H.Height = std::int64_t(YMax) - YMin + 1;
    if (H.Width <= 0 || H.Height <= 0) R.Fail(TMsg::InvalidImageSize);
    const int B = H.BitsPerPixel, P = H.Planes;
    const bool Known = (P == 1 && (B == 1 || B == 2 || B == 4 || B == 8)) || (B == 1 && P >= 2 && P <= 4) ||
                       (B == 8 && (P == 3 || P == 4));
    if (!Known) R.Fail(TMsg::UnsupportedBitsAndPlanes, B, P);
    // Each plane's line must hold Width pixels of B bits. Example: Width 641 at 1 bit needs (641 +
    // 7) / 8 = 81 bytes.
    if (H.BytesPerLine < (std::uint64_t(H.Width) * B + 7) / 8) R.Fail(TMsg::BytesPerLineTooFew);
    return H;
}

// Single-plane 2-bit images and 2 to 4 bit planes all give indices below 16, so they share pf4bit.
TPixelFormat FormatOf(const TPcxHeader& H) {
    if (H.Planes == 1 && H.BitsPerPixel == 1) return pf1bit;
    if (H.BitsPerPixel == 8) return H.Planes == 1 ? pf8bit : H.Planes == 3 ? pf24bit : pf32bit;
    return pf4bit;
}

TPalette HeaderPalette(const TPcxHeader& H) {
    // Version 3 files carry no palette: they use the standard colours.
    if (H.Version == 3) return StandardPalette16();
    TPalette P(16);
    for (int i = 0; i < 16; ++i)
        P[std::size_t(i)] =
            TPaletteEntry{H.HeaderPalette[3 * i], H.HeaderPalette[3 * i + 1], H.HeaderPalette[3 * i + 2], 0};
    return P;
}

// An 8-bit image keeps its palette in the last 769 bytes; a file without it was cut short.
TPalette TrailerPalette(TByteReader& R) {
    // The 0x0C marker must sit exactly 769 bytes before the end, after at least a full header.
    const std::size_t Size = R.Size();
    if (Size < PcxHeaderSize + PaletteTrailerSize || R.Data()[Size - PaletteTrailerSize] != 0x0C)
        R.Fail(TMsg::FileTruncatedBeforePalette);
    const std::uint8_t* T = R.Data() + Size - PaletteTrailerSize + 1;
    TPalette P(256);
    for (int i = 0; i < 256; ++i) P[std::size_t(i)] = TPaletteEntry{T[3 * i], T[3 * i + 1], T[3 * i + 2], 0};
    return P;
}

// Fills one scan line (all planes) from the run-length stream. Runs may cross lines, so an
// unfinished run carries over.
class TPcxDecoder {
public:
    TPcxDecoder(TByteReader& R, bool Rle) : FR(R), FRle(Rle) {}

    // Raw lines are copied whole. Run-length lines take runs until Bytes are filled.
    void NextLine(std::uint8_t* Out, std::size_t Bytes) {
        if (!FRle) {
            if (!FR.Has(Bytes)) FR.Fail(TMsg::ImageDataTruncated);
            std::memcpy(Out, FR.Bytes(Bytes), Bytes);
            return;
        }
        std::size_t Pos = 0;
        while (Pos < Bytes) {
            if (FRunLeft == 0) {
                if (!FR.Has(1)) FR.Fail(TMsg::ImageDataTruncated);
                const std::uint8_t C = FR.U8();
                // A byte with both top bits set is a count of 0 to 63 followed by the value; any
                // other byte is one literal pixel byte. A count of 0 produces nothing, and the
                // loop reads the next code.
                if ((C & 0xC0) == 0xC0) {
                    FRunLeft = C & 0x3F;
                    if (!FR.Has(1)) FR.Fail(TMsg::ImageDataTruncated);
                    FRunValue = FR.U8();
                } else {
                    FRunLeft = 1;
                    FRunValue = C;
                }
                continue;
            }
            // A run longer than the rest of the line is cut here. Example: a run of 63 with 50
            // bytes left writes 50 now and 13 at the start of the next line.
            const std::size_t Take = std::min<std::size_t>(FRunLeft, Bytes - Pos);
            std::memset(Out + Pos, FRunValue, Take);
            Pos += Take;
            FRunLeft -= Take;
        }
    }

private:
    TByteReader& FR;
    bool FRle;
    std::size_t FRunLeft = 0;
    std::uint8_t FRunValue = 0;
};

void StoreLine(const std::uint8_t* Line, std::uint8_t* Dst, const TPcxHeader& H, TPixelFormat Format) {
    const int W = int(H.Width);
    const std::size_t Bpl = std::size_t(H.BytesPerLine);
    // These layouts are copied as they stand, only the bytes that hold Width pixels, leaving the
    // line padding behind.
    if (H.Planes == 1 && (H.BitsPerPixel == 1 || H.BitsPerPixel == 4 || H.BitsPerPixel == 8)) {
        std::memcpy(Dst, Line, std::size_t((std::int64_t(W) * H.BitsPerPixel + 7) / 8));
    } else if (H.Planes == 1) {  // 2 bits
        // Four pixels per byte, leftmost in the top bits. Example: x = 5 reads byte 1 shifted
        // right by 4.
        for (int x = 0; x < W; ++x) PutIndex(Dst, x, (Line[x >> 2] >> (6 - 2 * (x & 3))) & 3, pf4bit);
    } else if (H.BitsPerPixel == 1) {  // bit planes
        for (int x = 0; x < W; ++x) {
            unsigned Index = 0;
            // Planes follow one another, each Bpl bytes long; plane p gives bit p of the index.
            // Example: bits 1, 0, 1, 1 give 13.
            for (int p = 0; p < H.Planes; ++p) Index |= unsigned(RowBit(Line + std::size_t(p) * Bpl, x)) << p;
            PutIndex(Dst, x, Index, pf4bit);
        }
    } else {  // 8-bit red, green, blue (and alpha) planes
        for (int x = 0; x < W; ++x) {
            // The red, green, blue and alpha planes each start Bpl bytes after the previous one.
            const std::uint8_t R = Line[x], G = Line[Bpl + x], B = Line[2 * Bpl + x];
            if (Format == pf32bit)
                PutBGRA(Dst, x, R, G, B, Line[3 * Bpl + x]);
            else
                PutBGR(Dst, x, R, G, B);
        }
    }
}

}  // namespace

void ReadPcx(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    TByteReader R(Data, Size, "PCX");
    const TPcxHeader H = ReadHeader(R);
    CheckBitmapLimits(H.Width, H.Height, "PCX");
    // Includes each plane's padding, since the stream stores whole BytesPerLine lines.
    const std::uint64_t LineBytes = H.BytesPerLine * std::uint64_t(H.Planes);
    // A code pair yields at most 63 bytes: a file too short for the raster fails before
    // anything big is allocated.
    const std::uint64_t Total = LineBytes * std::uint64_t(H.Height);
    CheckDataCanHold(Total, Size, H.Encoding == 1 ? 32 : 1, "PCX");
    // Example: Total 630 run-length bytes need at least (630 + 62) / 63 = 10 pairs, so 20 bytes.
    if (!R.Has(H.Encoding == 1 ? (Total + 62) / 63 * 2 : Total)) R.Fail(TMsg::ImageDataTruncated);

    const TPixelFormat Format = FormatOf(H);
    TPalette Palette;
    // The palette is read before the bitmap is allocated, so a file cut short fails first.
    if (Format == pf8bit) Palette = TrailerPalette(R);
    TBitmap Image = MakeBitmap(H.Width, H.Height, Format, "PCX");
    TPcxDecoder Decoder(R, H.Encoding == 1);
    std::vector<std::uint8_t> Line(static_cast<std::size_t>(LineBytes));
    for (int y = 0; y < Image.Height(); ++y) {
        Decoder.NextLine(Line.data(), Line.size());
        StoreLine(Line.data(), Image.ScanLine(y), H, Format);
    }
    // Pixel data that ran into the palette means both are incomplete.
    if (Format == pf8bit && R.Position() > Size - PaletteTrailerSize) R.Fail(TMsg::ImageDataTruncated);

    // 24-bit images get no palette. A 32-bit image whose alpha plane is all zero is made opaque
    // rather than fully transparent.
    if (Format == pf1bit)
        AssignPalette(Image, MonochromePalette());
    else if (Format == pf8bit)
        AssignPalette(Image, std::move(Palette));
    else if (Format == pf4bit)
        AssignPalette(Image, HeaderPalette(H));
    else if (Format == pf32bit && AlphaAllZero(Image))
        MakeOpaque(Image);
    // Graphic is only written once decoding has succeeded.
    Graphic.Kind = TGraphic::TKind::Raster;
    Graphic.Image = std::move(Image);
}
