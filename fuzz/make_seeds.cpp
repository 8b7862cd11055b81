// Writes small valid files of every format the fuzz targets read, as starting points for the
// fuzzer: own writers (icon, PNG), tiny encoders below, and the image libraries' encoders.
// Usage: fuzz_make_seeds OUTPUT_FOLDER   (one sub-folder per fuzz target)
#include "engine/Bitmap.h"
#include "engine/ByteWriter.h"
#include "engine/ImageWriters.h"
#include "engine/LibraryImageMakers.h"
#include "engine/kbsIcon.h"
#include "engine/srGraphics.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The seed picture: odd width (row padding), a few rows (row order), a transparent corner.
constexpr int W = 7, H = 5;
struct TRgba {
    std::uint8_t R, G, B, A;
};
TRgba Px(int X, int Y) {
    return {std::uint8_t(X * 36), std::uint8_t(Y * 60), std::uint8_t(255 - X * 30),
            std::uint8_t(X == 0 && Y == 0 ? 0 : 255)};
}
unsigned Idx(int X, int Y, int Bits) { return unsigned(X + 3 * Y) % (1u << Bits); }
std::uint8_t Grey(int X, int Y) { return std::uint8_t((X * 37 + Y * 11) & 0xFF); }

// Packed indexed row, most significant bits first.
TBytes PackedRow(int Y, int Bits) {
    TBytes Row(std::size_t((W * Bits + 7) / 8), 0);
    for (int x = 0; x < W; ++x) {
        const unsigned I = Idx(x, Y, Bits);
        const int Bit = x * Bits;
        Row[std::size_t(Bit / 8)] |= std::uint8_t(I << (8 - Bits - Bit % 8));
    }
    return Row;
}

// ---- Windows bitmaps -----------------------------------------------------------------

TBytes Bmp(int Bits, std::uint32_t Compression = 0, bool TopDown = false, bool Os2 = false) {
    const int Colours = Bits <= 8 ? 1 << Bits : 0;
    TWriter Raster;
    if (Compression == 1 || Compression == 2) {
        // RLE8 / RLE4: one encoded run and one absolute run per row, a delta, then the end.
        for (int y = H - 1; y >= 0; --y) {
            Raster.U8(3).U8(Compression == 1 ? Idx(0, y, 8) : 0x12);
            Raster.U8(0).U8(4);
            if (Compression == 1) {
                for (int x = 3; x < 7; ++x) Raster.U8(Idx(x, y, 8));
            } else {
                Raster.U8(0x34).U8(0x56);
            }
            Raster.U8(0).U8(0);
        }
        Raster.U8(0).U8(2).U8(1).U8(0).U8(0).U8(1);
    } else {
        for (int i = 0; i < H; ++i) {
            const int y = TopDown ? i : H - 1 - i;
            const std::size_t Start = Raster.B.size();
            if (Bits <= 8) {
                Raster.Raw(PackedRow(y, Bits));
            } else {
                for (int x = 0; x < W; ++x) {
                    const TRgba P = Px(x, y);
                    if (Bits == 16)
                        Raster.U16LE(((P.R >> 3) << 10) | ((P.G >> 3) << 5) | (P.B >> 3));
                    else if (Bits == 24)
                        Raster.U8(P.B).U8(P.G).U8(P.R);
                    else
                        Raster.U8(P.B).U8(P.G).U8(P.R).U8(P.A);
                }
            }
            while ((Raster.B.size() - Start) % 4) Raster.U8(0);
        }
    }
    TWriter Head;
    if (Os2) {
        Head.U32LE(12).U16LE(W).U16LE(H).U16LE(1).U16LE(Bits);
    } else {
        Head.U32LE(40).U32LE(W).U32LE(std::uint32_t(TopDown ? -H : H)).U16LE(1).U16LE(Bits);
        Head.U32LE(Compression).U32LE(std::uint32_t(Raster.B.size())).U32LE(2835).U32LE(2835).U32LE(Colours).U32LE(0);
        if (Compression == 3) Head.U32LE(0x7C00).U32LE(0x03E0).U32LE(0x001F);
    }
    for (int i = 0; i < Colours; ++i) {
        Head.U8(i * 7).U8(255 - i).U8(i * 3);
        if (!Os2) Head.U8(0);
    }
    TWriter O;
    O.Str("BM").U32LE(std::uint32_t(14 + Head.B.size() + Raster.B.size())).U32LE(0);
    O.U32LE(std::uint32_t(14 + Head.B.size())).Raw(Head.B).Raw(Raster.B);
    return O.B;
}

// ---- own bitmaps, for the icon writer and the PNG encoder ------------------------------

TBitmap Picture(TPixelFormat Format, int Width = W, int Height = H) {
    TBitmap B(Width, Height, pf32bit);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const TRgba P = Px(x % W, y % H);
            std::uint8_t* D = B.ScanLine(y) + 4 * x;
            D[0] = P.B, D[1] = P.G, D[2] = P.R, D[3] = P.A;
        }
    if (Format != pf32bit) B.SetPixelFormat(Format);
    return B;
}

TBitmap CornerMask(int Width = W, int Height = H) {
    TBitmap M(Width, Height, pf1bit);
    M.SetMonochrome(true);
    for (int y = 0; y < Height; ++y) std::memset(M.ScanLine(y), 0, M.RowStride());
    M.ScanLine(0)[0] = 0x80;
    return M;
}

TBytes Icon(const std::vector<TPixelFormat>& Formats, int Side = 16) {
    std::vector<TBitmap> Images;
    for (TPixelFormat F : Formats) Images.push_back(Picture(F, Side, Side));
    const TBitmap Mask = CornerMask(Side, Side);
    std::vector<const TBitmap*> ImagePointers;
    std::vector<int> MaskIndex;
    for (const TBitmap& I : Images) ImagePointers.push_back(&I), MaskIndex.push_back(0);
    TMemoryStream Stream;
    if (!WriteIcons(ImagePointers, {&Mask}, MaskIndex, std::uint16_t(Images.size()), Stream))
        throw std::runtime_error("the icon writer refused a seed");
    return Stream.Bytes();
}

// An icon whose only image is PNG-compressed.
TBytes PngIcon() {
    const TBytes Png = EncodePng(Picture(pf32bit, 16, 16));
    TWriter O;
    O.U16LE(0).U16LE(1).U16LE(1);
    O.U8(16).U8(16).U8(0).U8(0).U16LE(1).U16LE(32).U32LE(std::uint32_t(Png.size())).U32LE(22);
    return O.Raw(Png).B;
}

// ---- Targa -------------------------------------------------------------------------------

TBytes Targa(int ImageType, int Bits, bool TopOrigin) {
    const bool Mapped = ImageType % 8 == 1;
    TWriter O;
    O.U8(2).U8(Mapped ? 1 : 0).U8(ImageType).U16LE(0).U16LE(Mapped ? 16 : 0).U8(Mapped ? 24 : 0);
    O.U16LE(0).U16LE(0).U16LE(W).U16LE(H).U8(Bits).U8((TopOrigin ? 0x20 : 0) | (Bits == 32 ? 8 : 0));
    O.Str("id");
    if (Mapped)
        for (int i = 0; i < 16; ++i) O.U8(i * 16).U8(255 - i * 16).U8(i * 5);
    std::vector<TBytes> Pixels;
    for (int i = 0; i < H; ++i) {
        const int y = TopOrigin ? i : H - 1 - i;
        for (int x = 0; x < W; ++x) {
            TWriter P;
            const TRgba C = Px(x, y);
            if (Bits == 8)
                P.U8(Mapped ? Idx(x, y, 4) : Grey(x, y));
            else if (Bits == 16)
                P.U16LE(((C.R >> 3) << 10) | ((C.G >> 3) << 5) | (C.B >> 3));
            else if (Bits == 24)
                P.U8(C.B).U8(C.G).U8(C.R);
            else
                P.U8(C.B).U8(C.G).U8(C.R).U8(C.A);
            Pixels.push_back(P.B);
        }
    }
    if (ImageType < 8) {
        for (const TBytes& P : Pixels) O.Raw(P);
        return O.B;
    }
    // A run packet of the first pixel, a raw packet crossing the row end, then raw singles.
    O.U8(0x80 | 1).Raw(Pixels[0]);
    O.U8(W - 1);
    for (std::size_t i = 2; i < std::size_t(W) + 2; ++i) O.Raw(Pixels[i]);
    for (std::size_t i = std::size_t(W) + 2; i < Pixels.size(); ++i) O.U8(0).Raw(Pixels[i]);
    return O.B;
}

// ---- PCX -----------------------------------------------------------------------------------

TBytes Pcx(int Bits, int Planes, bool Rle, bool Trailer) {
    const int Bpl = ((W * Bits + 7) / 8 + 1) & ~1;
    TWriter O;
    O.U8(0x0A).U8(5).U8(Rle ? 1 : 0).U8(Bits).U16LE(0).U16LE(0).U16LE(W - 1).U16LE(H - 1).U16LE(72).U16LE(72);
    for (int i = 0; i < 16; ++i) O.U8(i * 16).U8(255 - i * 16).U8(i * 8);
    O.U8(0).U8(Planes).U16LE(Bpl).U16LE(1).Zeros(58);
    TBytes Plain;
    for (int y = 0; y < H; ++y)
        for (int p = 0; p < Planes; ++p) {
            TBytes Line(std::size_t(Bpl), 0);
            for (int x = 0; x < W; ++x) {
                const TRgba C = Px(x, y);
                if (Bits == 8 && Planes >= 3)
                    Line[std::size_t(x)] = p == 0 ? C.R : p == 1 ? C.G : p == 2 ? C.B : C.A;
                else if (Bits == 8)
                    Line[std::size_t(x)] = std::uint8_t(Idx(x, y, 8));
                else if (Planes > 1)
                    Line[std::size_t(x / 8)] |= std::uint8_t(((Idx(x, y, Planes) >> p) & 1) << (7 - x % 8));
            }
            if (Bits < 8 && Planes == 1) {
                const TBytes Packed = PackedRow(y, Bits);
                std::copy(Packed.begin(), Packed.end(), Line.begin());
            }
            Plain.insert(Plain.end(), Line.begin(), Line.end());
        }
    if (!Rle) {
        O.Raw(Plain);
    } else {
        for (std::size_t i = 0; i < Plain.size();) {
            std::size_t N = 1;
            while (i + N < Plain.size() && Plain[i + N] == Plain[i] && N < 63) ++N;
            if (N > 1 || Plain[i] >= 0xC0) O.U8(0xC0 | N);
            O.U8(Plain[i]);
            i += N;
        }
    }
    if (Trailer) {
        O.U8(0x0C);
        for (int i = 0; i < 256; ++i) O.U8(i).U8(255 - i).U8(i / 2);
    }
    return O.B;
}

// ---- portable maps ---------------------------------------------------------------------------

TBytes Pnm(int Kind, int MaxValue = 255) {
    TWriter O;
    O.Str("P" + std::to_string(Kind) + "\n# seed\n" + std::to_string(W) + " " + std::to_string(H) + "\n");
    if (Kind != 1 && Kind != 4) O.Str(std::to_string(MaxValue) + "\n");
    const bool Plain = Kind <= 3;
    const int Samples = Kind == 3 || Kind == 6 ? 3 : 1;
    for (int y = 0; y < H; ++y) {
        if (Kind == 4) {
            O.Raw(PackedRow(y, 1));
            continue;
        }
        for (int x = 0; x < W; ++x)
            for (int s = 0; s < Samples; ++s) {
                const TRgba P = Px(x, y);
                unsigned V = Kind == 1 ? Idx(x, y, 1) : Samples == 1 ? Grey(x, y) : s == 0 ? P.R : s == 1 ? P.G : P.B;
                if (Kind != 1) V = V * unsigned(MaxValue) / 255;
                if (Plain)
                    O.Str(std::to_string(V) + " ");
                else if (MaxValue > 255)
                    O.U16BE(V);
                else
                    O.U8(V);
            }
        if (Plain) O.Str("\n");
    }
    return O.B;
}

// ---- Photoshop -------------------------------------------------------------------------------

TBytes Psd(int Mode, int Channels, int Depth, bool Rle) {
    TWriter O;
    O.Str("8BPS").U16BE(1).Zeros(6).U16BE(Channels).U32BE(H).U32BE(W).U16BE(Depth).U16BE(Mode);
    if (Mode == 2) {
        O.U32BE(768);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) O.U8(c == 0 ? i : c == 1 ? 255 - i : i / 3);
    } else {
        O.U32BE(0);
    }
    O.U32BE(0);           // image resources
    O.U32BE(2).U16BE(0);  // layer section
    O.U16BE(Rle ? 1 : 0);
    std::vector<TBytes> Rows;
    for (int c = 0; c < Channels; ++c)
        for (int y = 0; y < H; ++y) {
            TWriter R;
            if (Mode == 0) {
                R.Raw(PackedRow(y, 1));
            } else {
                for (int x = 0; x < W; ++x) {
                    const TRgba P = Px(x, y);
                    const std::uint8_t V = Mode == 2 ? std::uint8_t(Idx(x, y, 8))
                                           : c == 0  ? P.R
                                           : c == 1  ? P.G
                                           : c == 2  ? P.B
                                                     : P.A;
                    R.U8(V);
                    if (Depth == 16) R.U8(0x80);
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
        TWriter P;
        P.U8(0xFF).U8(R[0]);  // a run of two
        if (R.size() > 2) P.U8(std::uint8_t(R.size() - 3)).Raw(TBytes(R.begin() + 2, R.end()));
        Packed.push_back(P.B);
    }
    for (const TBytes& P : Packed) O.U16BE(unsigned(P.size()));
    for (const TBytes& P : Packed) O.Raw(P);
    return O.B;
}

// ---- SGI -------------------------------------------------------------------------------------

TBytes Sgi(int Channels, int Bpc, bool Rle) {
    TWriter O;
    O.U16BE(474).U8(Rle ? 1 : 0).U8(Bpc).U16BE(Channels == 1 ? 2 : 3).U16BE(W).U16BE(H).U16BE(Channels);
    O.U32BE(0).U32BE(Bpc == 2 ? 65535 : 255).Zeros(4).Zeros(80).U32BE(0);
    O.Zeros(512 - O.B.size());
    const auto Sample = [&](int X, int Row, int C) -> unsigned {
        const TRgba P = Px(X, H - 1 - Row);
        const unsigned V = Channels == 1 ? Grey(X, Row) : C == 0 ? P.R : C == 1 ? P.G : C == 2 ? P.B : P.A;
        return Bpc == 2 ? V * 257 : V;
    };
    const auto Put = [&](unsigned V) { Bpc == 2 ? (void)O.U16BE(V) : (void)O.U8(V); };
    if (!Rle) {
        for (int c = 0; c < Channels; ++c)
            for (int r = 0; r < H; ++r)
                for (int x = 0; x < W; ++x) Put(Sample(x, r, c));
        return O.B;
    }
    const std::size_t Tables = O.B.size();
    O.Zeros(std::size_t(H * Channels) * 8);
    std::size_t Line = 0;
    for (int c = 0; c < Channels; ++c)
        for (int r = 0; r < H; ++r, ++Line) {
            const std::uint32_t Start = std::uint32_t(O.B.size());
            Put(0x80 | (W - 2));
            for (int x = 0; x < W - 2; ++x) Put(Sample(x, r, c));
            Put(2);
            Put(Sample(W - 1, r, c));
            Put(0);
            O.PutBE32At(Tables + 4 * Line, Start);
            O.PutBE32At(Tables + 4 * (std::size_t(H * Channels) + Line), std::uint32_t(O.B.size() - Start));
        }
    return O.B;
}

// ---- the rarer formats ---------------------------------------------------------------------

TBytes Cut() {
    TWriter O;
    O.U16LE(W).U16LE(H).U16LE(0);
    for (int y = 0; y < H; ++y) {
        TWriter Line;
        Line.U8(0x80 | 3).U8(Grey(0, y)).U8(4);
        for (int x = 3; x < W; ++x) Line.U8(Grey(x, y));
        Line.U8(0);
        O.U16LE(unsigned(Line.B.size())).Raw(Line.B);
    }
    return O.B;
}

TBytes Cel() {
    TWriter O;
    O.U16LE(0x9119).U16LE(W).U16LE(H).U16LE(0).U16LE(0).U8(8).U8(0).U32LE(W * H).Zeros(16);
    for (int i = 0; i < 256; ++i) O.U8(i % 64).U8(63 - i % 64).U8(21);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) O.U8(Idx(x, y, 8));
    return O.B;
}

TBytes Rla(int Channels, int Mattes) {
    TWriter O;
    O.Zeros(8).U16BE(0).U16BE(W - 1).U16BE(0).U16BE(H - 1).U16BE(0).U16BE(0).U16BE(Channels).U16BE(Mattes);
    O.Zeros(658 - O.B.size()).U16BE(8).U16BE(0).U16BE(8);
    O.Zeros(740 - O.B.size());
    const std::size_t Table = O.B.size();
    O.Zeros(4 * H);
    for (int Line = 0; Line < H; ++Line) {
        O.PutBE32At(Table + 4 * std::size_t(Line), std::uint32_t(O.B.size()));
        const int y = H - 1 - Line;
        for (int c = 0; c < Channels + Mattes; ++c) {
            // A literal run of all but the last two, then a repeat run of two.
            TWriter Run;
            Run.U8(0x100 - (W - 2));
            for (int x = 0; x < W - 2; ++x) {
                const TRgba P = Px(x, y);
                Run.U8(c == 0 ? P.R : c == 1 ? P.G : c == 2 ? P.B : P.A);
            }
            Run.U8(1).U8(Px(W - 1, y).B);
            O.U16BE(unsigned(Run.B.size())).Raw(Run.B);
        }
    }
    return O.B;
}

TBytes Pcd() {
    TBytes P(0x30000 + 768 * 512 * 3 / 2, 0x80);
    std::memcpy(P.data() + 0x800, "PCD_IPI", 7);
    P[0xE02] = 1;
    return P;
}

TBytes Wmf() {
    TWriter O;
    O.U32LE(0x9AC6CDD7).U16LE(0).U16LE(0).U16LE(0).U16LE(100).U16LE(100).U16LE(1440).U32LE(0).U16LE(0);
    O.U16LE(1).U16LE(9).U16LE(0x0300).U32LE(12).U16LE(0).U32LE(3).U16LE(0);
    O.U32LE(3).U16LE(0);  // end record
    return O.B;
}

TBytes Emf() {
    TWriter O;
    O.U32LE(1).U32LE(88).Zeros(32).U32LE(0x464D4520).U32LE(0x10000).U32LE(108).U32LE(2).Zeros(88 - 56);
    O.U32LE(14).U32LE(20).U32LE(0).U32LE(16).U32LE(20);  // end record
    return O.B;
}

// ---- the image libraries ---------------------------------------------------------------------

std::vector<fixtures::Bytes> RgbRows(int Bytes, bool Alpha, int Width = W, int Height = H) {
    std::vector<fixtures::Bytes> Rows;
    for (int y = 0; y < Height; ++y) {
        fixtures::Bytes Row;
        for (int x = 0; x < Width; ++x) {
            const TRgba P = Px(x % W, y % H);
            const std::uint8_t Samples[4] = {P.R, P.G, P.B, P.A};
            for (int s = 0; s < (Alpha ? 4 : 3); ++s)
                for (int b = 0; b < Bytes; ++b) Row.push_back(Samples[s]);
        }
        Rows.push_back(Row);
    }
    return Rows;
}

std::vector<fixtures::Bytes> GreyRows(int Bits) {
    std::vector<fixtures::Bytes> Rows;
    for (int y = 0; y < H; ++y) {
        if (Bits < 8) {
            Rows.push_back(PackedRow(y, Bits));
            continue;
        }
        fixtures::Bytes Row;
        for (int x = 0; x < W; ++x)
            for (int b = 0; b < Bits / 8; ++b) Row.push_back(Grey(x, y));
        Rows.push_back(Row);
    }
    return Rows;
}

std::vector<TBytes> PngSeeds() {
    using fixtures::TPngSpec;
    std::vector<TBytes> Seeds;
    for (TPixelFormat F : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) Seeds.push_back(EncodePng(Picture(F)));
    TPngSpec Grey16{W, H, PNG_COLOR_TYPE_GRAY, 16};
    Seeds.push_back(fixtures::MakePng(Grey16, GreyRows(16)));
    TPngSpec Grey2{W, H, PNG_COLOR_TYPE_GRAY, 2};
    Seeds.push_back(fixtures::MakePng(Grey2, GreyRows(2)));
    TPngSpec GreyAlpha{W, H, PNG_COLOR_TYPE_GRAY_ALPHA, 8};
    Seeds.push_back(fixtures::MakePng(GreyAlpha, GreyRows(16)));
    TPngSpec Rgba16{W, H, PNG_COLOR_TYPE_RGBA, 16, true};
    Seeds.push_back(fixtures::MakePng(Rgba16, RgbRows(2, true)));
    TPngSpec Trns{W, H, PNG_COLOR_TYPE_RGB, 8};
    Trns.HasTransColor = true;
    Trns.TransColor.red = 0, Trns.TransColor.green = 0, Trns.TransColor.blue = 255;
    Seeds.push_back(fixtures::MakePng(Trns, RgbRows(1, false)));
    TPngSpec Indexed{W, H, PNG_COLOR_TYPE_PALETTE, 4};
    for (int i = 0; i < 16; ++i) Indexed.Palette.push_back(png_color{png_byte(i * 16), png_byte(255 - i), png_byte(i)});
    Indexed.TransAlpha = {0, 128};
    Seeds.push_back(fixtures::MakePng(Indexed, [] {
        std::vector<fixtures::Bytes> Rows;
        for (int y = 0; y < H; ++y) Rows.push_back(PackedRow(y, 4));
        return Rows;
    }()));
    return Seeds;
}

std::vector<TBytes> JpegSeeds() {
    std::vector<TBytes> Seeds;
    const auto Interleaved = [](int Components) {
        TBytes S;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const TRgba P = Px(x % W, y % H);
                const std::uint8_t V[4] = {P.R, P.G, P.B, P.A};
                for (int c = 0; c < Components; ++c) S.push_back(Components == 1 ? Grey(x, y) : V[c]);
            }
        return S;
    };
    fixtures::TJpegSpec Rgb;
    Rgb.Width = 16, Rgb.Height = 16, Rgb.Components = 3, Rgb.InSpace = JCS_RGB, Rgb.Quality = 50;
    Seeds.push_back(fixtures::MakeJpeg(Rgb, Interleaved(3)));
    fixtures::TJpegSpec Progressive = Rgb;
    Progressive.Progressive = true;
    Seeds.push_back(fixtures::MakeJpeg(Progressive, Interleaved(3)));
    fixtures::TJpegSpec GreyJ = Rgb;
    GreyJ.Components = 1, GreyJ.InSpace = JCS_GRAYSCALE;
    Seeds.push_back(fixtures::MakeJpeg(GreyJ, Interleaved(1)));
    fixtures::TJpegSpec Cmyk = Rgb;
    Cmyk.Components = 4, Cmyk.InSpace = JCS_CMYK;
    Seeds.push_back(fixtures::MakeJpeg(Cmyk, Interleaved(4)));
    return Seeds;
}

std::vector<TBytes> GifSeeds() {
    std::vector<TBytes> Seeds;
    fixtures::TGifSpec S;
    S.ScreenWidth = W + 2, S.ScreenHeight = H + 1, S.Left = 1, S.Top = 1, S.Width = W, S.Height = H;
    for (int i = 0; i < 16; ++i)
        S.Palette.push_back(GifColorType{GifByteType(i * 16), GifByteType(255 - i * 16), GifByteType(i)});
    TBytes Pixels;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) Pixels.push_back(std::uint8_t(Idx(x, y, 4)));
    Seeds.push_back(fixtures::MakeGif(S, Pixels));
    S.Interlaced = true, S.TransparentIndex = 3;
    Seeds.push_back(fixtures::MakeGif(S, Pixels));
    return Seeds;
}

std::vector<TBytes> TiffSeeds() {
    using fixtures::TTiffSpec;
    std::vector<TBytes> Seeds;
    TTiffSpec Grey8{W, H, 1, 8};
    Seeds.push_back(fixtures::MakeTiff(Grey8, GreyRows(8)));
    TTiffSpec Bilevel{W, H, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS};
    Seeds.push_back(fixtures::MakeTiff(Bilevel, GreyRows(1)));
    TTiffSpec Rgb{W, H, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW};
    Seeds.push_back(fixtures::MakeTiff(Rgb, RgbRows(1, false)));
    TTiffSpec Rgba{W, H, 4, 8, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, EXTRASAMPLE_UNASSALPHA};
    Seeds.push_back(fixtures::MakeTiff(Rgba, RgbRows(1, true)));
    TTiffSpec Rgb16{W, H, 3, 16, PHOTOMETRIC_RGB};
    Seeds.push_back(fixtures::MakeTiff(Rgb16, RgbRows(2, false)));
    TTiffSpec Tiled{20, 18, 3, 8, PHOTOMETRIC_RGB};
    Tiled.Tiled = true;
    Seeds.push_back(fixtures::MakeTiff(Tiled, RgbRows(1, false, 20, 18)));
    TTiffSpec Palette{W, H, 1, 4, PHOTOMETRIC_PALETTE};
    for (int i = 0; i < 16; ++i) {
        Palette.Red.push_back(std::uint16_t(i * 4000));
        Palette.Green.push_back(std::uint16_t(65535 - i * 4000));
        Palette.Blue.push_back(std::uint16_t(i * 1000));
    }
    Seeds.push_back(fixtures::MakeTiff(Palette, [] {
        std::vector<fixtures::Bytes> Rows;
        for (int y = 0; y < H; ++y) Rows.push_back(PackedRow(y, 4));
        return Rows;
    }()));
    return Seeds;
}

std::vector<TBytes> WebpSeeds() {
    TBytes Bgra, Shifted;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const TRgba P = Px(x, y);
            Bgra.insert(Bgra.end(), {P.B, P.G, P.R, P.A});
            Shifted.insert(Shifted.end(), {P.R, P.B, P.G, 255});
        }
    return {fixtures::MakeWebp(W, H, Bgra, true), fixtures::MakeWebp(W, H, Bgra, false, false),
            fixtures::MakeWebp(W, H, Bgra, false, true), fixtures::MakeWebpAnimation(W, H, {Bgra, Shifted})};
}

std::vector<TBytes> SvgSeeds() {
    const std::vector<std::string> Drawings = {
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="7" height="5"><rect width="4" height="5" fill="red"/>)svg"
        R"svg(<circle cx="5" cy="2" r="2" fill="#00f" fill-opacity=".5"/></svg>)svg",
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 8 4">)svg"
        R"svg(<defs><linearGradient id="g"><stop offset="0" stop-color="#0f0"/><stop offset="1" stop-color="#00f"/>)svg"
        R"svg(</linearGradient><path id="p" d="M0 0 L4 4 L0 4Z"/></defs><use xlink:href="#p" fill="url(#g)"/>)svg"
        R"svg(<text x="4" y="3" font-size="3">A</text><g opacity=".5" transform="rotate(10)"><rect width="2" height="2"/>)svg"
        R"svg(</g><filter id="f"><feGaussianBlur stdDeviation="1"/></filter><rect x="5" width="3" height="3" filter="url(#f)"/></svg>)svg"};
    std::vector<TBytes> Seeds;
    for (const std::string& D : Drawings) Seeds.emplace_back(D.begin(), D.end());
    return Seeds;
}

// Binary EPS header in front of a TIFF preview.
TBytes Eps(const TBytes& Tiff) {
    const std::string PostScript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 7 5\n";
    TWriter O;
    O.U8(0xC5).U8(0xD0).U8(0xD3).U8(0xC6).U32LE(30).U32LE(std::uint32_t(PostScript.size())).U32LE(0).U32LE(0);
    O.U32LE(std::uint32_t(30 + PostScript.size())).U32LE(std::uint32_t(Tiff.size())).U16LE(0xFFFF);
    return O.Str(PostScript).Raw(Tiff).B;
}

// Round-trip inputs start with a byte that picks the extension among the readable ones.
TBytes ForRoundTrip(const std::string& Extension, const TBytes& File) {
    std::vector<std::string> Readable;
    for (const TFileFormat& F : FileFormats())
        if (F.Reader) Readable.push_back(F.Extension);
    for (std::size_t i = 0; i < Readable.size(); ++i)
        if (Readable[i] == Extension) {
            TBytes Input{std::uint8_t(i)};
            Input.insert(Input.end(), File.begin(), File.end());
            return Input;
        }
    throw std::runtime_error("no reader for the round-trip seed extension " + Extension);
}

// Seeds that a reader refuses would only start the fuzzer in the error paths: say so.
void WarnAboutRefusedSeeds(const std::string& Target, const std::vector<TBytes>& Seeds) {
    static const std::map<std::string, std::string> Extensions = {
        {"bmp", "bmp"},      {"ico", "ico"}, {"targa", "tga"}, {"pcx", "pcx"}, {"pnm", "ppm"},  {"psd", "psd"},
        {"sgi", "sgi"},      {"eps", "eps"}, {"cut", "cut"},   {"cel", "cel"}, {"rla", "rla"},  {"pcd", "pcd"},
        {"metafile", "wmf"}, {"png", "png"}, {"jpeg", "jpg"},  {"gif", "gif"}, {"tiff", "tif"}, {"webp", "webp"}};
    const auto Ext = Extensions.find(Target);
    if (Ext == Extensions.end()) return;
    for (std::size_t i = 0; i < Seeds.size(); ++i) {
        TMemoryStream Stream(Seeds[i]);
        std::unique_ptr<TGraphic> Graphic;
        std::string Error;
        if (!LoadGraphicFromStream(Stream, Ext->second, Graphic, Error))
            std::fprintf(stderr, "warning: seed %zu of %s is refused: %s\n", i, Target.c_str(), Error.c_str());
    }
}

void WriteSeeds(const std::filesystem::path& Folder, const std::string& Target, const std::vector<TBytes>& Seeds) {
    WarnAboutRefusedSeeds(Target, Seeds);
    const std::filesystem::path Dir = Folder / Target;
    std::filesystem::create_directories(Dir);
    for (std::size_t i = 0; i < Seeds.size(); ++i) {
        std::ofstream Out(Dir / ("seed-" + std::to_string(i)), std::ios::binary);
        Out.write(reinterpret_cast<const char*>(Seeds[i].data()), std::streamsize(Seeds[i].size()));
        if (!Out) throw std::runtime_error("cannot write seeds into " + Dir.string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const std::vector<TBytes> Bmps = {Bmp(1),
                                          Bmp(4),
                                          Bmp(8),
                                          Bmp(16),
                                          Bmp(24),
                                          Bmp(32),
                                          Bmp(8, 1),
                                          Bmp(4, 2),
                                          Bmp(16, 3),
                                          Bmp(24, 0, true),
                                          Bmp(8, 0, false, true)};
        const std::vector<TBytes> Icons = {Icon({pf32bit, pf8bit}), Icon({pf1bit, pf4bit}, 32), Icon({pf24bit}, 48),
                                           PngIcon()};
        const std::vector<TBytes> Pngs = PngSeeds(), Jpegs = JpegSeeds(), Gifs = GifSeeds(), Tiffs = TiffSeeds(),
                                  Webps = WebpSeeds();
        const std::map<std::string, std::vector<TBytes>> Seeds = {
            {"bmp", Bmps},
            {"ico", Icons},
            {"direct_icon", Icons},
            {"targa",
             {Targa(1, 8, false), Targa(2, 16, true), Targa(2, 24, false), Targa(2, 32, true), Targa(3, 8, false),
              Targa(9, 8, true), Targa(10, 24, false), Targa(10, 32, true), Targa(11, 8, false)}},
            {"pcx",
             {Pcx(1, 1, true, false), Pcx(1, 4, true, false), Pcx(2, 1, false, false), Pcx(4, 1, true, false),
              Pcx(8, 1, true, true), Pcx(8, 3, true, false), Pcx(8, 4, false, false)}},
            {"pnm", {Pnm(1), Pnm(2), Pnm(3), Pnm(4), Pnm(5), Pnm(6), Pnm(5, 65535), Pnm(6, 1000)}},
            {"psd",
             {Psd(0, 1, 1, false), Psd(1, 1, 8, true), Psd(1, 2, 16, false), Psd(2, 1, 8, true), Psd(3, 3, 8, false),
              Psd(3, 4, 8, true), Psd(3, 3, 16, true), Psd(4, 4, 8, false)}},
            {"sgi",
             {Sgi(1, 1, false), Sgi(1, 1, true), Sgi(3, 1, true), Sgi(4, 1, false), Sgi(3, 2, true), Sgi(4, 2, false)}},
            {"eps", {Eps(Tiffs[0]), Eps(Tiffs[2])}},
            {"cut", {Cut()}},
            {"cel", {Cel()}},
            {"rla", {Rla(3, 1), Rla(1, 0), Rla(3, 0)}},
            {"pcd", {Pcd()}},
            {"metafile", {Wmf(), Emf()}},
            {"png", Pngs},
            {"jpeg", Jpegs},
            {"gif", Gifs},
            {"tiff", Tiffs},
            {"webp", Webps},
            {"svg", SvgSeeds()},
            {"round_trip",
             {ForRoundTrip("bmp", Bmps[5]), ForRoundTrip("bmp", Bmps[2]), ForRoundTrip("png", Pngs[4]),
              ForRoundTrip("png", Pngs[1]), ForRoundTrip("gif", Gifs[1]), ForRoundTrip("ico", Icons[0]),
              ForRoundTrip("tga", Targa(2, 32, true)), ForRoundTrip("jpg", Jpegs[0]),
              ForRoundTrip("pcx", Pcx(1, 1, true, false)), ForRoundTrip("tif", Tiffs[1]),
              ForRoundTrip("psd", Psd(3, 4, 8, true)), ForRoundTrip("webp", Webps[0])}},
        };
        for (const auto& [Target, Files] : Seeds) WriteSeeds(argv[1], Target, Files);
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "fuzz_make_seeds: %s\n", Error.what());
        return 1;
    }
    return 0;
}
