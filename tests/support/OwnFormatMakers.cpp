/*
 * Every maker reads its picture only through TPicture's Pixel, Index and Entry callbacks and
 * appends fields to a TWriter, whose byte buffer B it returns. Bitmaps go in two steps:
 * IndexedDib, TrueColourDib or Dib16 fill a TDibSpec whose Raster comes from DibRaster.
 * DibHeaderAndPalette then writes the header and palette for that spec. Bmp puts a file header in
 * front, while IconDib doubles the height field and appends an AndMask, and Ico wraps such blobs
 * or PNG streams in a directory. StoredPng computes its own CRC and Adler checksums. The other
 * makers write one header and then raw or simply run-length coded samples.
 */
#include "support/OwnFormatMakers.h"

#include <algorithm>
#include <cstring>

namespace fixtures {

// Takes entries 0 to Count - 1 from Entry, so a Count of 0 gives an empty palette.
TPalette TPicture::Palette(int Count) const {
    TPalette Result;
    for (int i = 0; i < Count; ++i) Result.push_back(Entry(unsigned(i)));
    return Result;
}

// Byte size rounds up and index x starts at bit x * Bits counted from the top of the byte. With
// Width 3 and Bits 4 the row is 2 bytes: x 0 and 1 fill the high and low nibble of byte 0, and x 2
// the high nibble of byte 1. This keeps each index inside one byte only for Bits of 1, 2, 4 or 8.
// An Index wider than Bits would spill into its neighbour's bits.
TBytes TPicture::PackedRow(int Y, int Bits) const {
    TBytes Row(std::size_t((Width * Bits + 7) / 8), 0);
    for (int x = 0; x < Width; ++x) {
        const int Bit = x * Bits;
        Row[std::size_t(Bit / 8)] |= std::uint8_t(Index(x, Y, Bits) << (8 - Bits - Bit % 8));
    }
    return Row;
}

// ---- Windows bitmaps and icons --------------------------------------------------------------

TPixelWriter BgrWriter(const TPicture& P) {
    // The lambda keeps a reference to P, so the picture must outlive the returned writer.
    return [&P](TWriter& O, int X, int Y) {
        const TRgba C = P.Pixel(X, Y);
        O.U8(C.B).U8(C.G).U8(C.R);
    };
}

TPixelWriter BgraWriter(const TPicture& P) {
    return [&P](TWriter& O, int X, int Y) {
        const TRgba C = P.Pixel(X, Y);
        O.U8(C.B).U8(C.G).U8(C.R).U8(C.A);
    };
}

// i counts rows in file order and Y is the picture row it holds. At 24 bits a width of 3 writes 9
// bytes and then 3 zero bytes, giving 12. For Bits of 8 or less, Pixel is never called and may be
// empty.
TBytes DibRaster(const TPicture& P, int Bits, bool TopDown, const TPixelWriter& Pixel) {
    TWriter Out;
    for (int i = 0; i < P.Height; ++i) {
        const int Y = TopDown ? i : P.Height - 1 - i;
        const std::size_t Start = Out.B.size();
        if (Bits <= 8)
            Out.Raw(P.PackedRow(Y, Bits));
        else
            for (int x = 0; x < P.Width; ++x) Pixel(Out, x, Y);
        while ((Out.B.size() - Start) % 4) Out.U8(0);
    }
    return Out.B;
}

// The palette always has 1 << Bits entries, for example 16 at 4 bits, and the raster is bottom-up.
TDibSpec IndexedDib(const TPicture& P, int Bits) {
    TDibSpec S;
    S.Bits = Bits;
    S.Palette = P.Palette(1 << Bits);
    S.Raster = DibRaster(P, Bits);
    return S;
}

// Only 24 selects the three-byte writer; any other depth writes four bytes per pixel.
TDibSpec TrueColourDib(const TPicture& P, int Bits, bool TopDown) {
    TDibSpec S;
    S.Bits = Bits;
    S.TopDown = TopDown;
    S.Raster = DibRaster(P, Bits, TopDown, Bits == 24 ? BgrWriter(P) : BgraWriter(P));
    return S;
}

// The raster is always bottom-up, with each Pack result stored little-endian. The masks are only
// kept in the spec; whether they reach the file is decided by DibHeaderAndPalette.
TDibSpec Dib16(const TPicture& P, std::uint32_t Compression, std::array<std::uint32_t, 4> Masks,
               const std::function<std::uint16_t(TRgba)>& Pack) {
    TDibSpec S;
    S.Bits = 16;
    S.Compression = Compression;
    S.Masks = Masks;
    S.Raster = DibRaster(P, 16, false, [&](TWriter& O, int X, int Y) { O.U16LE(Pack(P.Pixel(X, Y))); });
    return S;
}

// A 12-byte header has 16-bit width and height fields, no compression fields, and 3-byte palette
// entries. Larger headers use 32-bit fields. A top-down image stores the negated height and
// ignores HeightFactor, so a height of 4 becomes 0xFFFFFFFC.
TBytes DibHeaderAndPalette(const TPicture& P, const TDibSpec& S) {
    TWriter O;
    if (S.HeaderSize == 12) {
        O.U32LE(12).U16LE(P.Width).U16LE(P.Height * S.HeightFactor).U16LE(1).U16LE(S.Bits);
    } else {
        O.U32LE(S.HeaderSize)
            .U32LE(P.Width)
            .U32LE(std::uint32_t(S.TopDown ? -P.Height : P.Height * S.HeightFactor))
            .U16LE(1)
            .U16LE(S.Bits);
        // The image-size field is the raster's byte count.
        O.U32LE(S.Compression).U32LE(std::uint32_t(S.Raster.size())).U32LE(2835).U32LE(2835);
        // Colours used equals the palette size, and the important-colours field is 0.
        O.U32LE(std::uint32_t(S.Palette.size())).U32LE(0);
        // All four masks follow the 40 bytes of fields, making 56 bytes, and zeros fill the rest;
        // a 108-byte header gets 52 zeros.
        if (S.HeaderSize >= 52) {
            for (std::uint32_t M : S.Masks) O.U32LE(M);
            O.Zeros(S.HeaderSize - 56);
        } else if (S.Compression == 3) {
            for (int i = 0; i < 3; ++i) O.U32LE(S.Masks[std::size_t(i)]);
        }
    }
    // Entries are written blue, green, red, plus a zero byte unless the header is the 12-byte one.
    for (const TPaletteEntry& E : S.Palette) {
        O.U8(E.peBlue).U8(E.peGreen).U8(E.peRed);
        if (S.HeaderSize != 12) O.U8(0);
    }
    return O.B;
}

// The 14-byte file header holds the total size and the raster offset, which is 14 plus the header
// and palette bytes.
TBytes Bmp(const TPicture& P, const TDibSpec& S) {
    const TBytes Head = DibHeaderAndPalette(P, S);
    TWriter O;
    O.Str("BM")
        .U32LE(std::uint32_t(14 + Head.size() + S.Raster.size()))
        .U32LE(0)
        .U32LE(std::uint32_t(14 + Head.size()));
    O.Raw(Head).Raw(S.Raster);
    return O.B;
}

// S is taken by value, so setting HeightFactor does not touch the caller's spec. The height field
// then counts raster and mask rows, while the raster itself is unchanged and the mask follows it.
TBytes IconDib(const TPicture& P, TDibSpec S, const TBytes& Mask) {
    S.HeightFactor = 2;
    TWriter O;
    O.Raw(DibHeaderAndPalette(P, S)).Raw(S.Raster).Raw(Mask);
    return O.B;
}

// Rows are rounded up to 4 bytes: a width of 20 gives (20 + 31) / 32 * 4 = 4. Bit 7 of a byte is
// its leftmost pixel, and rows go bottom first, so the first row written is Height - 1.
TBytes AndMask(const TPicture& P, int Tx, int Ty) {
    const std::size_t RowBytes = std::size_t((P.Width + 31) / 32 * 4);
    TWriter O;
    for (int i = 0; i < P.Height; ++i) {
        const int Y = P.Height - 1 - i;
        TBytes Row(RowBytes, 0);
        if (Y == Ty) Row[std::size_t(Tx / 8)] = std::uint8_t(0x80 >> (Tx % 8));
        O.Raw(Row);
    }
    return O.B;
}

// The 6-byte header is followed by one 16-byte entry per image, then the blobs in the same order.
// With two images the first offset is 6 + 32 = 38. Every entry gets the same Width, Height, one
// plane and 32 bits.
TBytes Ico(const std::vector<TBytes>& Images, int Width, int Height) {
    TWriter O;
    O.U16LE(0).U16LE(1).U16LE(unsigned(Images.size()));
    std::uint32_t Offset = std::uint32_t(6 + 16 * Images.size());
    for (const TBytes& I : Images) {
        O.U8(unsigned(Width)).U8(unsigned(Height)).U8(0).U8(0).U16LE(1).U16LE(32);
        O.U32LE(std::uint32_t(I.size())).U32LE(Offset);
        Offset += std::uint32_t(I.size());
    }
    for (const TBytes& I : Images) O.Raw(I);
    return O.B;
}

namespace {

// Bitwise reflected CRC-32 without a table. 0u - (C & 1) is all ones when the low bit is set, so
// the polynomial is XORed in only then.
std::uint32_t Crc32(const std::uint8_t* P, std::size_t N) {
    std::uint32_t C = 0xFFFFFFFF;
    for (std::size_t i = 0; i < N; ++i) {
        C ^= P[i];
        for (int k = 0; k < 8; ++k) C = (C >> 1) ^ (0xEDB88320u & (0u - (C & 1)));
    }
    return ~C;
}

}  // namespace

TBytes PngSignature() { return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }

// The checksum covers the type and data but not the length, as PNG requires.
void PngChunk(TWriter& O, const char* Type, const TBytes& Data) {
    O.U32BE(std::uint32_t(Data.size()));
    TWriter C;
    C.Str(Type).Raw(Data);
    O.Raw(C.B).U32BE(Crc32(C.B.data(), C.B.size()));
}

// Each row is a filter byte of 0 followed by 4 bytes per pixel, so a 2 x 2 picture gives 18 raw
// bytes.
TBytes StoredPng(const TPicture& P) {
    TBytes Raw;
    for (int y = 0; y < P.Height; ++y) {
        Raw.push_back(0);  // filter none
        for (int x = 0; x < P.Width; ++x) {
            const TRgba C = P.Pixel(x, y);
            Raw.insert(Raw.end(), {C.R, C.G, C.B, C.A});
        }
    }
    // One stored block holds at most 65535 bytes.
    TWriter Z;
    // The two-byte zlib stream header.
    Z.U8(0x78).U8(0x01);
    for (std::size_t At = 0; At < Raw.size(); At += 65535) {
        const std::size_t N = std::min<std::size_t>(65535, Raw.size() - At);
        // The first byte marks the final block, and LEN is followed by its ones' complement. For
        // 70000 raw bytes this writes a non-final block of 65535 bytes, then a final one of 4465.
        Z.U8(At + N == Raw.size() ? 1 : 0).U16LE(unsigned(N)).U16LE(~unsigned(N) & 0xFFFF);
        Z.Raw(TBytes(Raw.begin() + long(At), Raw.begin() + long(At + N)));
    }
    // Adler-32 of the uncompressed data, stored big-endian after the blocks as zlib requires.
    std::uint32_t A = 1, B = 0;
    for (std::uint8_t V : Raw) A = (A + V) % 65521, B = (B + A) % 65521;
    Z.U32BE((B << 16) | A);
    TWriter Ihdr;
    // Bit depth 8, colour type 6 (RGBA), and zero for compression, filter and interlace.
    Ihdr.U32BE(std::uint32_t(P.Width)).U32BE(std::uint32_t(P.Height)).U8(8).U8(6).U8(0).U8(0).U8(0);
    TWriter O;
    O.Raw(PngSignature());
    PngChunk(O, "IHDR", Ihdr.B);
    PngChunk(O, "IDAT", Z.B);
    PngChunk(O, "IEND", {});
    return O.B;
}

// ---- other raster formats ---------------------------------------------------------------------

TBytes Targa(const TPicture& P, int ImageType, int Bits, bool TopOrigin, const TPalette& Map, int MapFirst) {
    // An ID length of 3 matches the "abc" written below. A map type of 1 and 24-bit map entries
    // are set only when Map is not empty. The descriptor byte sets 0x20 for a top origin and 8
    // alpha bits at 32 bits.
    TWriter O;
    O.U8(3).U8(Map.empty() ? 0 : 1).U8(ImageType).U16LE(MapFirst).U16LE(unsigned(Map.size())).U8(Map.empty() ? 0 : 24);
    O.U16LE(0).U16LE(0).U16LE(P.Width).U16LE(P.Height).U8(Bits).U8((TopOrigin ? 0x20 : 0) | (Bits == 32 ? 8 : 0));
    O.Str("abc");  // image ID
    for (const TPaletteEntry& E : Map) O.U8(E.peBlue).U8(E.peGreen).U8(E.peRed);
    std::vector<TBytes> Pixels;
    for (int i = 0; i < P.Height; ++i) {
        const int Y = TopOrigin ? i : P.Height - 1 - i;
        for (int x = 0; x < P.Width; ++x) {
            TWriter Px;
            const TRgba C = P.Pixel(x, Y);
            // Types 3 and 11 (grey) take the red sample; other 8-bit types take the index shifted
            // by MapFirst, so index 2 with MapFirst 16 is stored as 18.
            if (Bits == 8)
                Px.U8(ImageType % 8 == 3 ? C.R : P.Index(x, Y, 8) + unsigned(MapFirst));
            else if (Bits == 16)
                Px.U16LE(((C.R >> 3) << 10) | ((C.G >> 3) << 5) | (C.B >> 3));
            else if (Bits == 24)
                Px.U8(C.B).U8(C.G).U8(C.R);
            else
                Px.U8(C.B).U8(C.G).U8(C.R).U8(C.A);
            Pixels.push_back(Px.B);
        }
    }
    if (ImageType < 8) {
        for (const TBytes& Px : Pixels) O.Raw(Px);
    } else {
        // One raw packet of a row and one pixel, which crosses the row end, then single raw packets.
        const std::size_t First = std::min(Pixels.size(), std::size_t(P.Width) + 1);
        // A header byte with the high bit clear is a raw packet of header + 1 pixels. With a width
        // of 4, First is 5 and the header is 4; a one-pixel picture gives First 1.
        O.U8(unsigned(First - 1));
        for (std::size_t i = 0; i < First; ++i) O.Raw(Pixels[i]);
        // Each later pixel gets its own raw packet with header 0.
        for (std::size_t i = First; i < Pixels.size(); ++i) O.U8(0).Raw(Pixels[i]);
    }
    return O.B;
}

TBytes Pcx(const TPicture& P, int Bits, int Planes, const TPalette& HeaderPalette, bool Rle) {
    // A width of 10 at 1 bit needs 2 bytes, so each plane line is 4 bytes.
    const int Need = (P.Width * Bits + 7) / 8;
    const int Bpl = Need + 2;  // extra padding bytes per plane line
    TWriter O;
    // The window's maximum coordinates are inclusive, hence Width - 1 and Height - 1.
    O.U8(0x0A).U8(5).U8(Rle ? 1 : 0).U8(Bits).U16LE(0).U16LE(0).U16LE(P.Width - 1).U16LE(P.Height - 1);
    O.U16LE(72).U16LE(72);
    // The 16-entry header palette; missing entries are written as zeros.
    for (int i = 0; i < 16; ++i) {
        const TPaletteEntry E = i < int(HeaderPalette.size()) ? HeaderPalette[std::size_t(i)] : TPaletteEntry{};
        O.U8(E.peRed).U8(E.peGreen).U8(E.peBlue);
    }
    // These fields plus 58 zero bytes bring the header to 128 bytes.
    O.U8(0).U8(Planes).U16LE(Bpl).U16LE(1).Zeros(58);
    TBytes Plain;
    // Each row is stored plane by plane, so all lines of row y come before row y + 1.
    for (int y = 0; y < P.Height; ++y)
        for (int p = 0; p < Planes; ++p) {
            TBytes Line(std::size_t(Bpl), 0);
            for (int x = 0; x < P.Width; ++x) {
                const TRgba C = P.Pixel(x, y);
                // At 8 bits with 3 or more planes, plane p holds one channel. One 8-bit plane
                // holds indexes. Several planes at 1 bit each store bit p of the pixel's index,
                // leftmost pixel first, so index 5 sets a bit in planes 0 and 2.
                if (Bits == 8 && Planes >= 3)
                    Line[std::size_t(x)] = p == 0 ? C.R : p == 1 ? C.G : p == 2 ? C.B : C.A;
                else if (Bits == 8)
                    Line[std::size_t(x)] = std::uint8_t(P.Index(x, y, 8));
                else if (Planes > 1)
                    Line[std::size_t(x / 8)] |= std::uint8_t(((P.Index(x, y, Planes) >> p) & 1) << (7 - x % 8));
            }
            // One plane below 8 bits is overwritten with the packed row, and its padding bytes
            // stay zero.
            if (Bits < 8 && Planes == 1) {
                const TBytes Packed = P.PackedRow(y, Bits);
                std::copy(Packed.begin(), Packed.end(), Line.begin());
            }
            Plain.insert(Plain.end(), Line.begin(), Line.end());
        }
    if (!Rle) return O.Raw(Plain).B;
    // Runs of equal bytes, single bytes of 0xC0 and above escaped as runs of one; the padding
    // bytes of a line are coded together with the next line's first byte when equal.
    for (std::size_t i = 0; i < Plain.size();) {
        // The count fits in the low 6 bits, hence the cap of 63. Runs cross line and row ends
        // because Plain is one buffer. A lone 0xC5 is written as C1 C5.
        std::size_t N = 1;
        while (i + N < Plain.size() && Plain[i + N] == Plain[i] && N < 63) ++N;
        if (N > 1 || Plain[i] >= 0xC0) O.U8(unsigned(0xC0 | N));
        O.U8(Plain[i]);
        i += N;
    }
    return O.B;
}

// Appends 769 bytes: the 0x0C marker and 256 RGB entries. A shorter palette is padded with zeros,
// and entries past 256 are dropped.
TBytes WithPcxTrailer(TBytes File, const TPalette& Palette) {
    File.push_back(0x0C);
    for (int i = 0; i < 256; ++i) {
        const TPaletteEntry E = i < int(Palette.size()) ? Palette[std::size_t(i)] : TPaletteEntry{};
        File.push_back(E.peRed), File.push_back(E.peGreen), File.push_back(E.peBlue);
    }
    return File;
}

TBytes Psd(const TPicture& P, int Mode, int Channels, int Depth, bool Rle) {
    TWriter O;
    // Signature, version 1, six reserved bytes, channels, height, width, depth and mode.
    O.Str("8BPS").U16BE(1).Zeros(6).U16BE(Channels).U32BE(P.Height).U32BE(P.Width).U16BE(Depth).U16BE(Mode);
    if (Mode == 2) {
        // Indexed mode stores 768 bytes of colour data: all reds, then all greens, then all blues.
        O.U32BE(768);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) {
                const TPaletteEntry E = P.Entry(unsigned(i));
                O.U8(c == 0 ? E.peRed : c == 1 ? E.peGreen : E.peBlue);
            }
    } else {
        O.U32BE(0);
    }
    // Four arbitrary bytes, so a reader must skip the section by its length.
    O.U32BE(4).U32BE(0xDEADBEEF);  // image resources, skipped
    O.U32BE(2).U16BE(0);           // layer section, skipped
    O.U16BE(Rle ? 1 : 0);
    std::vector<TBytes> Rows;
    // Rows are grouped by channel: every row of channel 0, then every row of channel 1.
    for (int c = 0; c < Channels; ++c)
        for (int y = 0; y < P.Height; ++y) {
            TWriter R;
            if (Mode == 0) {
                const TBytes Packed = P.PackedRow(y, 1);
                for (std::uint8_t V : Packed) R.U8(std::uint8_t(~V));  // 1 is black in the file
            } else {
                for (int x = 0; x < P.Width; ++x) {
                    const TRgba C = P.Pixel(x, y);
                    // Grey uses red for channel 0 and alpha after it. Every mode above 2 takes R,
                    // G, B, A by channel number, CMYK included.
                    const std::uint8_t V = Mode == 2   ? std::uint8_t(P.Index(x, y, 8))
                                           : Mode == 1 ? (c == 0 ? C.R : C.A)
                                                       : (c == 0   ? C.R
                                                          : c == 1 ? C.G
                                                          : c == 2 ? C.B
                                                                   : C.A);
                    // A 16-bit sample is big-endian with V as its high byte.
                    if (Depth == 16)
                        R.U8(V).U8(0x5A);
                    else
                        R.U8(V);
                }
            }
            Rows.push_back(R.B);
        }
    if (!Rle) {
        for (const TBytes& R : Rows) O.Raw(R);
        return O.B;
    }
    std::vector<TBytes> Packed;
    for (const TBytes& R : Rows) {
        TWriter Run;
        // The first byte as a literal of one, the rest as one literal run.
        Run.U8(0).U8(R[0]);
        if (R.size() > 1) {
            // A header n up to 127 means n + 1 literal bytes. A 5-byte row becomes 00 b0 03 b1 b2
            // b3 b4.
            Run.U8(std::uint8_t(R.size() - 2));
            Run.Raw(TBytes(R.begin() + 1, R.end()));
        }
        Packed.push_back(Run.B);
    }
    // All rows' 16-bit byte counts come first, then the data in the same order.
    for (const TBytes& Run : Packed) O.U16BE(unsigned(Run.size()));
    for (const TBytes& Run : Packed) O.Raw(Run);
    return O.B;
}

TBytes Sgi(const TPicture& P, int Channels, int BytesPerChannel, bool Rle) {
    const int W = P.Width, H = P.Height;
    const auto Sample = [&](int X, int Y, int C) -> std::uint32_t {
        const TRgba Px = P.Pixel(X, Y);
        const std::uint32_t V = Channels <= 2 ? (C == 0 ? Px.R : Px.A)
                                              : (C == 0   ? Px.R
                                                 : C == 1 ? Px.G
                                                 : C == 2 ? Px.B
                                                          : Px.A);
        // Multiplying by 257 maps 255 to 65535, and one or two channels are read as grey and
        // alpha.
        return BytesPerChannel == 2 ? V * 257 : V;
    };
    TWriter O;
    // Dimension is 2 for a single channel and 3 otherwise.
    O.U16BE(474).U8(Rle ? 1 : 0).U8(BytesPerChannel).U16BE(Channels == 1 ? 2 : 3).U16BE(W).U16BE(H).U16BE(Channels);
    O.U32BE(0).U32BE(BytesPerChannel == 2 ? 65535 : 255).Zeros(4).Zeros(80).U32BE(0);
    // Zeros pad the header to 512 bytes.
    O.Zeros(512 - O.B.size());
    const auto Put = [&](std::uint32_t V) {
        if (BytesPerChannel == 2)
            O.U16BE(V);
        else
            O.U8(V);
    };
    // Rows are stored bottom first.
    if (!Rle) {
        for (int c = 0; c < Channels; ++c)
            for (int r = 0; r < H; ++r)
                for (int x = 0; x < W; ++x) Put(Sample(x, H - 1 - r, c));
        return O.B;
    }
    // An offset table and then a length table are reserved, each with H * Channels 32-bit entries
    // indexed by channel * H + row. Line counts in that order, and both entries are filled once
    // the line is written.
    const std::size_t Tables = O.B.size();
    O.Zeros(std::size_t(H * Channels) * 8);
    std::size_t Line = 0;
    for (int c = 0; c < Channels; ++c)
        for (int r = 0; r < H; ++r, ++Line) {
            const std::uint32_t Start = std::uint32_t(O.B.size());
            // A literal run of all samples but the last, then a repeat run of the last.
            const int Y = H - 1 - r;
            // A byte with the high bit set starts a literal of W - 1 samples, a count of 1 repeats
            // the next sample once, and 0 ends the line. At width 4 with 1 byte per sample this
            // gives 0x83 s0 s1 s2 0x01 s3 0x00, a length of 7.
            Put(0x80 | std::uint32_t(W - 1));
            for (int x = 0; x < W - 1; ++x) Put(Sample(x, Y, c));
            Put(1);
            Put(Sample(W - 1, Y, c));
            Put(0);
            O.PutBE32At(Tables + 4 * Line, Start);
            O.PutBE32At(Tables + 4 * (std::size_t(H * Channels) + Line), std::uint32_t(O.B.size() - Start));
        }
    return O.B;
}

TBytes Cel(const TPicture& P) {
    TWriter O;
    O.U16LE(0x9119).U16LE(P.Width).U16LE(P.Height).U16LE(0).U16LE(0).U8(8).U8(0);
    // The size field is Width * Height, one byte per pixel.
    O.U32LE(std::uint32_t(P.Width * P.Height)).Zeros(16);
    // The palette does not come from the picture; every value is below 64.
    for (int i = 0; i < 256; ++i) O.U8(i % 64).U8(63 - i % 64).U8(21);
    for (int y = 0; y < P.Height; ++y)
        for (int x = 0; x < P.Width; ++x) O.U8(P.Index(x, y, 8));
    return O.B;
}

TBytes Rla(const TPicture& P, int Channels, int Mattes) {
    const int W = P.Width, H = P.Height;
    TWriter O;
    O.Zeros(8).U16BE(0).U16BE(W - 1).U16BE(0).U16BE(H - 1).U16BE(0).U16BE(0).U16BE(Channels).U16BE(Mattes);
    // The values here sit at fixed byte offsets, and the line offset table starts at 740.
    O.Zeros(658 - O.B.size()).U16BE(8).U16BE(0).U16BE(8);
    O.Zeros(740 - O.B.size());
    const std::size_t Table = O.B.size();
    O.Zeros(4 * std::size_t(H));
    for (int Line = 0; Line < H; ++Line) {
        // Lines go bottom first, and each offset is filled in when its line starts.
        O.PutBE32At(Table + 4 * std::size_t(Line), std::uint32_t(O.B.size()));
        const int Y = H - 1 - Line;
        for (int c = 0; c < Channels + Mattes; ++c) {
            // The length 1 + W counts the run byte and W samples. The run byte as a signed value
            // is -W: at width 4 this gives 00 05 FC and then 4 samples.
            O.U16BE(unsigned(1 + W)).U8(unsigned(0x100 - W));
            for (int x = 0; x < W; ++x) {
                const TRgba Px = P.Pixel(x, Y);
                // Every channel from 3 upward takes alpha, so extra mattes repeat it.
                O.U8(c == 0 ? Px.R : c == 1 ? Px.G : c == 2 ? Px.B : Px.A);
            }
        }
    }
    return O.B;
}

TBytes EpsWithPreview(const std::string& PostScript, const TBytes& Tiff) {
    TWriter O;
    // The 30-byte header gives the PostScript at offset 30 and its length, zeros for the unused
    // section, then the TIFF offset just after the PostScript, its length, and 0xFFFF in the
    // checksum field.
    O.U8(0xC5).U8(0xD0).U8(0xD3).U8(0xC6).U32LE(30).U32LE(std::uint32_t(PostScript.size())).U32LE(0).U32LE(0);
    O.U32LE(std::uint32_t(30 + PostScript.size())).U32LE(std::uint32_t(Tiff.size())).U16LE(0xFFFF);
    return O.Str(PostScript).Raw(Tiff).B;
}

TBytes PhotoCd(std::uint8_t Fill) {
    // 0x30000 bytes plus 768 * 512 * 3 / 2 = 589824 gives 786432 bytes, all of them Fill except
    // the signature at 0x800.
    TBytes File(0x30000 + 768 * 512 * 3 / 2, Fill);
    std::memcpy(File.data() + 0x800, "PCD_IPI", 7);
    return File;
}

}  // namespace fixtures
