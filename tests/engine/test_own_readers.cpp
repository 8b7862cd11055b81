// The engine's own image readers, fed with tiny files written by the encoders below and
// loaded through the format registry as the program loads them.
#include "engine/Bitmap.h"
#include "engine/ByteWriter.h"
#include "engine/Stream.h"
#include "engine/srGraphics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// ---- the test picture: 3 x 2 pixels (odd width shows row padding, two rows show order) ----

constexpr int W = 3, H = 2;

struct TRgba {
    std::uint8_t R, G, B, A;
};
TRgba Px(int X, int Y) {
    static const std::uint8_t Alphas[] = {255, 0, 128, 64, 200, 1};
    return {std::uint8_t(20 * X + 100 * Y + 5), std::uint8_t(200 - 30 * X - 50 * Y), std::uint8_t(7 * X + 60 * Y + 3),
            Alphas[Y * W + X]};
}
// Index of a pixel in an image of Bits bits per index.
unsigned Idx(int X, int Y, int Bits) { return unsigned(X + 2 * Y + 1) % (1u << Bits); }
TPaletteEntry Pal(unsigned I) { return {std::uint8_t(I * 16 + 1), std::uint8_t(250 - I * 9), std::uint8_t(I * 5), 0}; }
TPalette TestPalette(int Count) {
    TPalette P;
    for (int i = 0; i < Count; ++i) P.push_back(Pal(unsigned(i)));
    return P;
}

TColor ColorOf(TRgba P) { return RGBToColor(P.R, P.G, P.B); }
std::uint8_t Q5(std::uint8_t V) { return std::uint8_t(std::min(255, 256 * (V >> 3) / 31)); }
std::uint8_t Q6(std::uint8_t V) { return std::uint8_t(std::min(255, 256 * (V >> 2) / 63)); }
std::uint16_t Word555(TRgba P) { return std::uint16_t(((P.R >> 3) << 10) | ((P.G >> 3) << 5) | (P.B >> 3)); }
std::uint16_t Word565(TRgba P) { return std::uint16_t(((P.R >> 3) << 11) | ((P.G >> 2) << 5) | (P.B >> 3)); }
TColor Color555(TRgba P) { return RGBToColor(Q5(P.R), Q5(P.G), Q5(P.B)); }
TColor Color565(TRgba P) { return RGBToColor(Q5(P.R), Q6(P.G), Q5(P.B)); }
TColor Grey(std::uint8_t V) { return RGBToColor(V, V, V); }

// Indexes packed most significant first.
TBytes PackRow(int Y, int Bits, int Width = W) {
    TBytes Row(std::size_t((Width * Bits + 7) / 8), 0);
    for (int x = 0; x < Width; ++x) {
        const int Bit = x * Bits;
        Row[std::size_t(Bit / 8)] |= std::uint8_t(Idx(x, Y, Bits) << (8 - Bits - Bit % 8));
    }
    return Row;
}

// ---- loading -------------------------------------------------------------------------

struct TLoaded {
    bool Ok = false;
    std::unique_ptr<TGraphic> Graphic;
    std::string Error;
};
TLoaded Load(const std::string& Ext, const TBytes& Bytes) {
    TLoaded L;
    TMemoryStream S(Bytes);
    L.Ok = LoadGraphicFromStream(S, Ext, L.Graphic, L.Error);
    return L;
}

std::uint8_t AlphaAt(const TBitmap& B, int X, int Y) { return B.ScanLine(Y)[4 * X + 3]; }

using TExpect = std::function<TColor(int, int)>;
void ExpectPixels(const TBitmap& B, const TExpect& Expected) {
    ASSERT_EQ(B.Width(), W);
    ASSERT_EQ(B.Height(), H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(B.GetPixel(x, y), Expected(x, y)) << "pixel " << x << "," << y;
}
TExpect Indexed(int Bits) {
    return [Bits](int X, int Y) { return PaletteEntryColor(Pal(Idx(X, Y, Bits))); };
}
TExpect TrueColour() {
    return [](int X, int Y) { return ColorOf(Px(X, Y)); };
}

// ---- encoders --------------------------------------------------------------------------

// DIB raster in file order (bottom-up unless TopDown), rows padded to 4 bytes.
TBytes DibRaster(int Bits, bool TopDown = false, const std::function<void(TWriter&, int, int)>& Pixel = {}) {
    TWriter Out;
    for (int i = 0; i < H; ++i) {
        const int Y = TopDown ? i : H - 1 - i;
        const std::size_t Start = Out.B.size();
        if (Bits <= 8)
            Out.Raw(PackRow(Y, Bits));
        else
            for (int x = 0; x < W; ++x) Pixel(Out, x, Y);
        while ((Out.B.size() - Start) % 4) Out.U8(0);
    }
    return Out.B;
}

void Bgr(TWriter& O, int X, int Y) { O.U8(Px(X, Y).B).U8(Px(X, Y).G).U8(Px(X, Y).R); }
void Bgra(TWriter& O, int X, int Y) {
    Bgr(O, X, Y);
    O.U8(Px(X, Y).A);
}

struct TDibSpec {
    int Bits = 24;
    std::uint32_t Compression = 0;
    TPalette Palette;
    TBytes Raster;
    std::uint32_t HeaderSize = 40;
    bool TopDown = false;
    std::array<std::uint32_t, 4> Masks{};
    int HeightFactor = 1;  // 2 for icon images
};

TBytes DibHeaderAndPalette(const TDibSpec& S) {
    TWriter O;
    if (S.HeaderSize == 12) {
        O.U32LE(12).U16LE(W).U16LE(H * S.HeightFactor).U16LE(1).U16LE(S.Bits);
    } else {
        O.U32LE(S.HeaderSize).U32LE(W).U32LE(std::uint32_t(S.TopDown ? -H : H * S.HeightFactor)).U16LE(1).U16LE(S.Bits);
        O.U32LE(S.Compression).U32LE(std::uint32_t(S.Raster.size())).U32LE(2835).U32LE(2835);
        O.U32LE(std::uint32_t(S.Palette.size())).U32LE(0);
        if (S.HeaderSize >= 52) {
            for (std::uint32_t M : S.Masks) O.U32LE(M);
            O.Zeros(S.HeaderSize - 56);
        } else if (S.Compression == 3) {
            for (int i = 0; i < 3; ++i) O.U32LE(S.Masks[std::size_t(i)]);
        }
    }
    for (const TPaletteEntry& E : S.Palette) {
        O.U8(E.peBlue).U8(E.peGreen).U8(E.peRed);
        if (S.HeaderSize != 12) O.U8(0);
    }
    return O.B;
}

TBytes Bmp(const TDibSpec& S) {
    const TBytes Head = DibHeaderAndPalette(S);
    TWriter O;
    O.Str("BM")
        .U32LE(std::uint32_t(14 + Head.size() + S.Raster.size()))
        .U32LE(0)
        .U32LE(std::uint32_t(14 + Head.size()));
    O.Raw(Head).Raw(S.Raster);
    return O.B;
}

TDibSpec IndexedDib(int Bits) {
    TDibSpec S;
    S.Bits = Bits;
    S.Palette = TestPalette(1 << Bits);
    S.Raster = DibRaster(Bits);
    return S;
}

TDibSpec TrueColourDib(int Bits, bool TopDown = false) {
    TDibSpec S;
    S.Bits = Bits;
    S.TopDown = TopDown;
    S.Raster = DibRaster(Bits, TopDown, Bits == 24 ? Bgr : Bgra);
    return S;
}

TDibSpec Dib16(std::uint32_t Compression, std::array<std::uint32_t, 4> Masks, std::uint16_t (*Pack)(TRgba)) {
    TDibSpec S;
    S.Bits = 16;
    S.Compression = Compression;
    S.Masks = Masks;
    S.Raster = DibRaster(16, false, [Pack](TWriter& O, int X, int Y) { O.U16LE(Pack(Px(X, Y))); });
    return S;
}

// Targa: ImageType 1/2/3, or 9/10/11 for run-length encoded data.
TBytes Targa(int ImageType, int Bits, bool TopOrigin, const TPalette& Map = {}, int MapFirst = 0) {
    TWriter O;
    O.U8(3).U8(Map.empty() ? 0 : 1).U8(ImageType).U16LE(MapFirst).U16LE(Map.size()).U8(Map.empty() ? 0 : 24);
    O.U16LE(0).U16LE(0).U16LE(W).U16LE(H).U8(Bits).U8((TopOrigin ? 0x20 : 0) | (Bits == 32 ? 8 : 0));
    O.Str("abc");  // image ID
    for (const TPaletteEntry& E : Map) O.U8(E.peBlue).U8(E.peGreen).U8(E.peRed);
    std::vector<TBytes> Pixels;
    for (int i = 0; i < H; ++i) {
        const int Y = TopOrigin ? i : H - 1 - i;
        for (int x = 0; x < W; ++x) {
            TWriter P;
            const TRgba C = Px(x, Y);
            if (Bits == 8)
                P.U8(ImageType % 8 == 3 ? C.R : Idx(x, Y, 8) + MapFirst);
            else if (Bits == 16)
                P.U16LE(Word555(C));
            else if (Bits == 24)
                P.U8(C.B).U8(C.G).U8(C.R);
            else
                P.U8(C.B).U8(C.G).U8(C.R).U8(C.A);
            Pixels.push_back(P.B);
        }
    }
    if (ImageType < 8) {
        for (const TBytes& P : Pixels) O.Raw(P);
    } else {
        // One raw packet of 4 pixels, which crosses the row end, then single raw packets.
        O.U8(3);
        for (std::size_t i = 0; i < 4; ++i) O.Raw(Pixels[i]);
        for (std::size_t i = 4; i < Pixels.size(); ++i) O.U8(0).Raw(Pixels[i]);
    }
    return O.B;
}

// PCX with the given planes and bits; BytesPerLine padded beyond the need.
TBytes Pcx(int Bits, int Planes, const TPalette& HeaderPal, bool Rle = true) {
    const int Need = (W * Bits + 7) / 8;
    const int Bpl = Need + 2;  // extra padding bytes per plane line
    TWriter O;
    O.U8(0x0A).U8(5).U8(Rle ? 1 : 0).U8(Bits).U16LE(0).U16LE(0).U16LE(W - 1).U16LE(H - 1).U16LE(72).U16LE(72);
    for (int i = 0; i < 16; ++i) {
        const TPaletteEntry E = i < int(HeaderPal.size()) ? HeaderPal[std::size_t(i)] : TPaletteEntry{};
        O.U8(E.peRed).U8(E.peGreen).U8(E.peBlue);
    }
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
                const TBytes Packed = PackRow(y, Bits);
                std::copy(Packed.begin(), Packed.end(), Line.begin());
            }
            Plain.insert(Plain.end(), Line.begin(), Line.end());
        }
    if (!Rle) return O.Raw(Plain).B;
    // Every byte as a run of one, so values of 0xC0 and above are escaped; the two padding
    // bytes of each line are coded together with the next line's first byte when equal.
    for (std::size_t i = 0; i < Plain.size();) {
        std::size_t N = 1;
        while (i + N < Plain.size() && Plain[i + N] == Plain[i] && N < 63) ++N;
        if (N > 1 || Plain[i] >= 0xC0) O.U8(0xC0 | N);
        O.U8(Plain[i]);
        i += N;
    }
    return O.B;
}

TBytes WithPcxTrailer(TBytes B, const TPalette& P) {
    B.push_back(0x0C);
    for (int i = 0; i < 256; ++i) {
        const TPaletteEntry E = i < int(P.size()) ? P[std::size_t(i)] : TPaletteEntry{};
        B.push_back(E.peRed), B.push_back(E.peGreen), B.push_back(E.peBlue);
    }
    return B;
}

// Photoshop: mode 0 bitmap, 1 grey, 2 indexed, 3 RGB; Channels may add an alpha channel.
TBytes Psd(int Mode, int Channels, int Depth, bool Rle) {
    TWriter O;
    O.Str("8BPS").U16BE(1).Zeros(6).U16BE(Channels).U32BE(H).U32BE(W).U16BE(Depth).U16BE(Mode);
    if (Mode == 2) {
        O.U32BE(768);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) {
                const TPaletteEntry E = Pal(unsigned(i));
                O.U8(c == 0 ? E.peRed : c == 1 ? E.peGreen : E.peBlue);
            }
    } else {
        O.U32BE(0);
    }
    O.U32BE(4).U32BE(0xDEADBEEF);  // image resources, skipped
    O.U32BE(2).U16BE(0);           // layer section, skipped
    O.U16BE(Rle ? 1 : 0);
    std::vector<TBytes> Rows;
    for (int c = 0; c < Channels; ++c)
        for (int y = 0; y < H; ++y) {
            TWriter R;
            if (Mode == 0) {
                const TBytes Packed = PackRow(y, 1);
                for (std::uint8_t V : Packed) R.U8(std::uint8_t(~V));  // 1 is black in the file
            } else {
                for (int x = 0; x < W; ++x) {
                    const TRgba C = Px(x, y);
                    const std::uint8_t V = Mode == 2   ? std::uint8_t(Idx(x, y, 8))
                                           : Mode == 1 ? (c == 0 ? C.R : C.A)
                                                       : (c == 0   ? C.R
                                                          : c == 1 ? C.G
                                                          : c == 2 ? C.B
                                                                   : C.A);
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
        TWriter P;
        // First byte as a literal, the rest as a repeat run when equal, else literal.
        P.U8(0).U8(R[0]);
        if (R.size() > 1) {
            P.U8(std::uint8_t(R.size() - 2));
            P.Raw(TBytes(R.begin() + 1, R.end()));
        }
        Packed.push_back(P.B);
    }
    for (const TBytes& P : Packed) O.U16BE(P.size());
    for (const TBytes& P : Packed) O.Raw(P);
    return O.B;
}

// SGI: Channels 1-4, 1 or 2 bytes per sample, raw or RLE.
std::uint16_t SgiSample(int X, int Y, int C, int Channels) {
    const TRgba P = Px(X, Y);
    if (Channels <= 2) return C == 0 ? P.R : P.A;
    return C == 0 ? P.R : C == 1 ? P.G : C == 2 ? P.B : P.A;
}
TBytes Sgi(int Channels, int Bpc, bool Rle) {
    TWriter O;
    O.U16BE(474).U8(Rle ? 1 : 0).U8(Bpc).U16BE(Channels == 1 ? 2 : 3).U16BE(W).U16BE(H).U16BE(Channels);
    O.U32BE(0).U32BE(Bpc == 2 ? 65535 : 255).Zeros(4).Zeros(80).U32BE(0);
    O.Zeros(512 - O.B.size());
    auto Put = [&](TWriter& T, std::uint32_t V) {
        if (Bpc == 2)
            T.U16BE(V);
        else
            T.U8(V);
    };
    if (!Rle) {
        for (int c = 0; c < Channels; ++c)
            for (int r = 0; r < H; ++r)
                for (int x = 0; x < W; ++x) Put(O, SgiSample(x, H - 1 - r, c, Channels) * (Bpc == 2 ? 257 : 1));
        return O.B;
    }
    const std::size_t Tables = O.B.size();
    O.Zeros(std::size_t(H * Channels) * 8);
    std::vector<std::uint32_t> Starts, Lengths;
    for (int c = 0; c < Channels; ++c)
        for (int r = 0; r < H; ++r) {
            Starts.push_back(std::uint32_t(O.B.size()));
            // A literal run of the first two samples, then a repeat run of the third.
            const int Y = H - 1 - r;
            Put(O, 0x80 | 2);
            Put(O, SgiSample(0, Y, c, Channels) * (Bpc == 2 ? 257 : 1));
            Put(O, SgiSample(1, Y, c, Channels) * (Bpc == 2 ? 257 : 1));
            Put(O, 1);
            Put(O, SgiSample(2, Y, c, Channels) * (Bpc == 2 ? 257 : 1));
            Put(O, 0);
            Lengths.push_back(std::uint32_t(O.B.size() - Starts.back()));
        }
    for (std::size_t i = 0; i < Starts.size(); ++i) {
        for (int k = 0; k < 4; ++k) O.B[Tables + 4 * i + k] = std::uint8_t(Starts[i] >> (24 - 8 * k));
        for (int k = 0; k < 4; ++k)
            O.B[Tables + 4 * (Starts.size() + i) + k] = std::uint8_t(Lengths[i] >> (24 - 8 * k));
    }
    return O.B;
}

// ---- minimal PNG encoder (stored deflate blocks) for icon entries ---------------------

std::uint32_t Crc32(const std::uint8_t* P, std::size_t N) {
    std::uint32_t C = 0xFFFFFFFF;
    for (std::size_t i = 0; i < N; ++i) {
        C ^= P[i];
        for (int k = 0; k < 8; ++k) C = (C >> 1) ^ (0xEDB88320u & (0u - (C & 1)));
    }
    return ~C;
}
void PngChunk(TWriter& O, const char* Type, const TBytes& Data) {
    O.U32BE(std::uint32_t(Data.size()));
    TWriter C;
    C.Str(Type).Raw(Data);
    O.Raw(C.B).U32BE(Crc32(C.B.data(), C.B.size()));
}
TBytes PngRgba() {
    TBytes Raw;
    for (int y = 0; y < H; ++y) {
        Raw.push_back(0);  // filter none
        for (int x = 0; x < W; ++x) {
            const TRgba P = Px(x, y);
            Raw.insert(Raw.end(), {P.R, P.G, P.B, P.A});
        }
    }
    std::uint32_t A = 1, B = 0;
    for (std::uint8_t V : Raw) A = (A + V) % 65521, B = (B + A) % 65521;
    TWriter Z;
    Z.U8(0x78).U8(0x01).U8(1).U16LE(Raw.size()).U16LE(~Raw.size() & 0xFFFF).Raw(Raw).U32BE((B << 16) | A);
    TWriter Ihdr;
    Ihdr.U32BE(W).U32BE(H).U8(8).U8(6).U8(0).U8(0).U8(0);
    TWriter O;
    O.U8(0x89).Str("PNG").U8(0x0D).U8(0x0A).U8(0x1A).U8(0x0A);
    PngChunk(O, "IHDR", Ihdr.B);
    PngChunk(O, "IDAT", Z.B);
    PngChunk(O, "IEND", {});
    return O.B;
}

// Icon file from whole image blobs (DIB with AND mask, or PNG).
TBytes Ico(const std::vector<TBytes>& Images) {
    TWriter O;
    O.U16LE(0).U16LE(1).U16LE(Images.size());
    std::uint32_t Offset = std::uint32_t(6 + 16 * Images.size());
    for (const TBytes& I : Images) {
        O.U8(W).U8(H).U8(0).U8(0).U16LE(1).U16LE(32).U32LE(std::uint32_t(I.size())).U32LE(Offset);
        Offset += std::uint32_t(I.size());
    }
    for (const TBytes& I : Images) O.Raw(I);
    return O.B;
}
// AND mask rows (bottom-up, padded to 4 bytes): the pixel at (Tx, Ty) transparent.
TBytes AndMask(int Tx, int Ty) {
    TWriter O;
    for (int i = 0; i < H; ++i) {
        const int Y = H - 1 - i;
        O.U8(Y == Ty ? 0x80 >> Tx : 0).Zeros(3);
    }
    return O.B;
}
TBytes IconDib(TDibSpec S, const TBytes& Mask) {
    S.HeightFactor = 2;
    TWriter O;
    O.Raw(DibHeaderAndPalette(S)).Raw(S.Raster).Raw(Mask);
    return O.B;
}

bool MaskBit(const TBitmap& M, int X, int Y) { return (M.ScanLine(Y)[X / 8] >> (7 - X % 8)) & 1; }

struct TCase {
    const char* Name;
    std::string Ext;
    std::function<TBytes()> Make;
    TPixelFormat Format;
    TExpect Expected;
    bool CheckAlpha = false;
};

}  // namespace

// ---- formats x depths -------------------------------------------------------------------

TEST(OwnReaders, DecodeEveryDepthOfEveryFormat) {
    const TExpect Grey8 = [](int X, int Y) { return Grey(Px(X, Y).R); };
    const std::vector<TCase> Cases = {
        {"bmp 1", "bmp", [] { return Bmp(IndexedDib(1)); }, pf1bit, Indexed(1)},
        {"bmp 4", "bmp", [] { return Bmp(IndexedDib(4)); }, pf4bit, Indexed(4)},
        {"bmp 8", "bmp", [] { return Bmp(IndexedDib(8)); }, pf8bit, Indexed(8)},
        {"bmp 16 plain", "bmp", [] { return Bmp(Dib16(0, {}, Word555)); }, pf15bit,
         [](int X, int Y) { return Color555(Px(X, Y)); }},
        {"bmp 16 5-6-5", "bmp",
         [] {
             return Bmp(Dib16(3, {0xF800, 0x07E0, 0x001F, 0}, Word565));
         },
         pf16bit, [](int X, int Y) { return Color565(Px(X, Y)); }},
        {"bmp 24 bottom-up", "bmp", [] { return Bmp(TrueColourDib(24)); }, pf24bit, TrueColour()},
        {"bmp 24 top-down", "dib", [] { return Bmp(TrueColourDib(24, true)); }, pf24bit, TrueColour()},
        {"bmp 32 alpha", "bmp", [] { return Bmp(TrueColourDib(32)); }, pf32bit, TrueColour(), true},
        {"bmp OS/2 core 8", "bmp",
         [] {
             TDibSpec S = IndexedDib(8);
             S.HeaderSize = 12;
             return Bmp(S);
         },
         pf8bit, Indexed(8)},
        {"bmp V5 32 masks", "bmp",
         [] {
             TDibSpec S = TrueColourDib(32);
             S.HeaderSize = 124;
             S.Compression = 3;
             S.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
             return Bmp(S);
         },
         pf32bit, TrueColour(), true},
        {"dib without file header", "dib",
         [] {
             const TDibSpec S = TrueColourDib(24);
             TWriter O;
             return O.Raw(DibHeaderAndPalette(S)).Raw(S.Raster).B;
         },
         pf24bit, TrueColour()},
        {"tga 8 mapped", "tga", [] { return Targa(1, 8, false, TestPalette(256)); }, pf8bit, Indexed(8)},
        {"tga 8 mapped, map from 10", "vst", [] { return Targa(1, 8, true, TestPalette(200), 10); }, pf8bit,
         Indexed(8)},
        {"tga 8 grey", "tga", [] { return Targa(3, 8, false); }, pf8bit, Grey8},
        {"tga 16", "tga", [] { return Targa(2, 16, false); }, pf15bit, [](int X, int Y) { return Color555(Px(X, Y)); }},
        {"tga 24 top-left", "tga", [] { return Targa(2, 24, true); }, pf24bit, TrueColour()},
        {"tga 32", "icb", [] { return Targa(2, 32, false); }, pf32bit, TrueColour(), true},
        {"tga rle 8 mapped", "tga", [] { return Targa(9, 8, false, TestPalette(256)); }, pf8bit, Indexed(8)},
        {"tga rle 24", "tga", [] { return Targa(10, 24, true); }, pf24bit, TrueColour()},
        {"tga rle 32", "win", [] { return Targa(10, 32, false); }, pf32bit, TrueColour(), true},
        {"tga rle grey", "vda", [] { return Targa(11, 8, false); }, pf8bit, Grey8},
        {"pcx 1", "pcx", [] { return Pcx(1, 1, {}); }, pf1bit,
         [](int X, int Y) { return Idx(X, Y, 1) ? clWhite : clBlack; }},
        {"pcx 4 planes", "pcx", [] { return Pcx(1, 4, TestPalette(16)); }, pf4bit, Indexed(4)},
        {"pcx 1 plane 4 bits", "pcc", [] { return Pcx(4, 1, TestPalette(16)); }, pf4bit, Indexed(4)},
        {"pcx 8 palette at end", "pcx", [] { return WithPcxTrailer(Pcx(8, 1, {}), TestPalette(256)); }, pf8bit,
         Indexed(8)},
        {"pcx 24", "scr", [] { return Pcx(8, 3, {}); }, pf24bit, TrueColour()},
        {"pcx 24 raw", "pcx", [] { return Pcx(8, 3, {}, false); }, pf24bit, TrueColour()},
        {"pcx 32", "pcx", [] { return Pcx(8, 4, {}); }, pf32bit, TrueColour(), true},
        {"psd rgb raw", "psd", [] { return Psd(3, 3, 8, false); }, pf24bit, TrueColour()},
        {"psd rgb alpha rle", "pdd", [] { return Psd(3, 4, 8, true); }, pf32bit, TrueColour(), true},
        {"psd rgb 16", "psd", [] { return Psd(3, 3, 16, true); }, pf24bit, TrueColour()},
        {"psd grey 16", "psd", [] { return Psd(1, 1, 16, false); }, pf8bit, Grey8},
        {"psd indexed", "psd", [] { return Psd(2, 1, 8, true); }, pf8bit, Indexed(8)},
        {"psd bitmap", "psd", [] { return Psd(0, 1, 1, false); }, pf1bit,
         [](int X, int Y) { return Idx(X, Y, 1) ? clWhite : clBlack; }},
        {"sgi grey raw", "bw", [] { return Sgi(1, 1, false); }, pf8bit, Grey8},
        {"sgi rgb raw", "rgb", [] { return Sgi(3, 1, false); }, pf24bit, TrueColour()},
        {"sgi rgba rle", "rgba", [] { return Sgi(4, 1, true); }, pf32bit, TrueColour(), true},
        {"sgi rgb 16 rle", "sgi", [] { return Sgi(3, 2, true); }, pf24bit, TrueColour()},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TLoaded L = Load(C.Ext, C.Make());
        ASSERT_TRUE(L.Ok) << L.Error;
        const TBitmap& B = L.Graphic->Image;
        EXPECT_EQ(L.Graphic->Kind, TGraphic::TKind::Raster);
        EXPECT_EQ(B.PixelFormat(), C.Format);
        if (C.Expected) ExpectPixels(B, C.Expected);
        if (C.CheckAlpha) {
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) EXPECT_EQ(AlphaAt(B, x, y), Px(x, y).A) << x << "," << y;
        }
    }
}

// ---- details of single formats ---------------------------------------------------------------

TEST(OwnReaders, BitmapRunLengthCodesWithDeltaAndRunsPastTheRowEnd) {
    // RLE8, 3 x 2 bottom-up. Bottom row: an absolute run of 3 padded to a word, end of line.
    // Top row: delta to x = 1, a run of 5 that is cut at the row end, end of bitmap.
    TDibSpec S = IndexedDib(8);
    S.Compression = 1;
    S.Raster = {0, 3, 9, 4, 8, 0, 0, 0, 0, 2, 1, 0, 5, 7, 0, 1};
    TLoaded L = Load("rle", Bmp(S));
    ASSERT_TRUE(L.Ok) << L.Error;
    const TBitmap& B = L.Graphic->Image;
    ASSERT_EQ(B.PixelFormat(), pf8bit);
    const unsigned Expected[H][W] = {{0, 7, 7}, {9, 4, 8}};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(B.ScanLine(y)[x], Expected[y][x]) << x << "," << y;

    // RLE4: a run alternating two nibbles, and an absolute run of 3 nibbles padded to a word.
    S = IndexedDib(4);
    S.Compression = 2;
    S.Raster = {3, 0x12, 0, 0, 0, 3, 0x45, 0x60, 0, 1};
    L = Load("bmp", Bmp(S));
    ASSERT_TRUE(L.Ok) << L.Error;
    const unsigned Expected4[H][W] = {{4, 5, 6}, {1, 2, 1}};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            EXPECT_EQ((L.Graphic->Image.ScanLine(y)[x / 2] >> (x % 2 ? 0 : 4)) & 15, Expected4[y][x]);
}

TEST(OwnReaders, BitmapAlphaAndUnusualMasks) {
    // 32 bits whose fourth bytes are all 0: an opaque picture, not an invisible one.
    TDibSpec S = TrueColourDib(32);
    S.Raster = DibRaster(32, false, [](TWriter& O, int X, int Y) {
        Bgr(O, X, Y);
        O.U8(0);
    });
    TLoaded L = Load("bmp", Bmp(S));
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf32bit);
    ExpectPixels(L.Graphic->Image, TrueColour());
    EXPECT_EQ(AlphaAt(L.Graphic->Image, 1, 0), 255);

    // 4-4-4-4 masks with alpha: widened to 32 bits, each component scaled to 8 bits.
    S = Dib16(3, {0x0F00, 0x00F0, 0x000F, 0xF000}, [](TRgba P) {
        return std::uint16_t(((P.A >> 4) << 12) | ((P.R >> 4) << 8) | ((P.G >> 4) << 4) | (P.B >> 4));
    });
    S.HeaderSize = 108;
    L = Load("bmp", Bmp(S));
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf32bit);
    const TRgba P = Px(2, 1);
    EXPECT_EQ(L.Graphic->Image.GetPixel(2, 1), RGBToColor((P.R >> 4) * 17, (P.G >> 4) * 17, (P.B >> 4) * 17));
    EXPECT_EQ(AlphaAt(L.Graphic->Image, 2, 1), (P.A >> 4) * 17);
}

TEST(OwnReaders, IndexesBeyondAShortPaletteReadInBounds) {
    TDibSpec S = IndexedDib(8);
    S.Palette = TestPalette(2);  // indexes up to 6 are used
    const TLoaded L = Load("bmp", Bmp(S));
    ASSERT_TRUE(L.Ok) << L.Error;
    const TBitmap& B = L.Graphic->Image;
    ASSERT_EQ(B.PaletteCount(), 256);
    EXPECT_EQ(B.GetPixel(0, 0), PaletteEntryColor(Pal(1)));
    EXPECT_EQ(B.GetPixel(2, 1), clBlack);  // index 6, past the file's palette
}

TEST(OwnReaders, TargaRunPacketAndRightToLeftOrder) {
    TWriter O;
    O.U8(0).U8(0).U8(10).Zeros(5).U16LE(0).U16LE(0).U16LE(W).U16LE(H).U8(24).U8(0x20);
    O.U8(0x85).U8(30).U8(20).U8(10);  // one run packet for all six pixels
    TLoaded L = Load("tga", O.B);
    ASSERT_TRUE(L.Ok) << L.Error;
    ExpectPixels(L.Graphic->Image, [](int, int) { return RGBToColor(10, 20, 30); });

    TBytes Mirrored = Targa(2, 24, true);
    Mirrored[17] |= 0x10;
    L = Load("tga", Mirrored);
    ASSERT_TRUE(L.Ok) << L.Error;
    ExpectPixels(L.Graphic->Image, [](int X, int Y) { return ColorOf(Px(W - 1 - X, Y)); });
}

TEST(OwnReaders, PortableMapsPlainAndRaw) {
    // Plain bitmap: 1 is black, digits need no separating space.
    TLoaded L = Load("pbm", TWriter().Str("P1\n# comment\n3 2\n1 0 1\n011\n").B);
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf1bit);
    EXPECT_TRUE(L.Graphic->Image.Monochrome());
    const TColor Pbm[H][W] = {{clBlack, clWhite, clBlack}, {clWhite, clBlack, clBlack}};
    ExpectPixels(L.Graphic->Image, [&](int X, int Y) { return Pbm[Y][X]; });

    L = Load("pbm", TWriter().Str("P4 3 2\n").U8(0xA0).U8(0x60).B);
    ASSERT_TRUE(L.Ok) << L.Error;
    ExpectPixels(L.Graphic->Image, [&](int X, int Y) { return Pbm[Y][X]; });

    // Grey map with maximum value 15 and a comment inside the header: samples scaled.
    L = Load("pgm", TWriter().Str("P2 3 2 # size\n15\n0 15 5\n10 3 20\n").B);
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf8bit);
    const int Pgm[H][W] = {{0, 255, 85}, {170, 51, 255}};  // 20 is above the maximum: clamped
    ExpectPixels(L.Graphic->Image, [&](int X, int Y) { return Grey(std::uint8_t(Pgm[Y][X])); });

    // Raw 16-bit grey and pixel maps.
    TWriter G;
    G.Str("P5\n3 2\n65535\n");
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) G.U16BE(Px(x, y).R * 257);
    L = Load("pgm", G.B);
    ASSERT_TRUE(L.Ok) << L.Error;
    ExpectPixels(L.Graphic->Image, [](int X, int Y) { return Grey(Px(X, Y).R); });

    TWriter C, Plain;
    C.Str("P6 3 2 255\n");
    Plain.Str("P3 3 2 255\n");
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            C.U8(Px(x, y).R).U8(Px(x, y).G).U8(Px(x, y).B);
            Plain.Str(std::to_string(Px(x, y).R) + " " + std::to_string(Px(x, y).G) + " " + std::to_string(Px(x, y).B) +
                      "\n");
        }
    for (const TBytes& Bytes : {C.B, Plain.B}) {
        L = Load("ppm", Bytes);
        ASSERT_TRUE(L.Ok) << L.Error;
        EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf24bit);
        ExpectPixels(L.Graphic->Image, TrueColour());
    }
}

TEST(OwnReaders, IconTakesTheLargestThenDeepestImageWithItsMask) {
    // A 1-bit and a 24-bit image of the same size, then a smaller 32-bit one: the 24-bit
    // image wins, its mask comes from the AND mask.
    TWriter SmallDib;  // 1 x 1
    SmallDib.U32LE(40).U32LE(1).U32LE(2).U16LE(1).U16LE(32).Zeros(24).Raw({1, 2, 3, 255}).Raw({0, 0, 0, 0});
    const TBytes File =
        Ico({IconDib(IndexedDib(1), AndMask(0, 0)), IconDib(TrueColourDib(24), AndMask(2, 1)), SmallDib.B});
    TLoaded L = Load("ico", File);
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Kind, TGraphic::TKind::Icon);
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf24bit);
    ExpectPixels(L.Graphic->Image, TrueColour());
    const TBitmap& M = L.Graphic->Mask;
    ASSERT_EQ(M.PixelFormat(), pf1bit);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(MaskBit(M, x, y), x == 2 && y == 1) << x << "," << y;

    // 32 bits with alpha: the alpha is kept and the mask follows alpha 0, whatever the AND
    // mask says; the PNG entry of the same size decodes the same way.
    for (const TBytes& Entry : {IconDib(TrueColourDib(32), AndMask(0, 0)), PngRgba()}) {
        L = Load("ico", Ico({Entry}));
        ASSERT_TRUE(L.Ok) << L.Error;
        ASSERT_EQ(L.Graphic->Image.PixelFormat(), pf32bit);
        ExpectPixels(L.Graphic->Image, TrueColour());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                EXPECT_EQ(AlphaAt(L.Graphic->Image, x, y), Px(x, y).A);
                EXPECT_EQ(MaskBit(L.Graphic->Mask, x, y), Px(x, y).A == 0) << x << "," << y;
            }
    }

    // 32 bits without alpha: the AND mask decides, and the alpha follows it.
    TDibSpec NoAlpha = TrueColourDib(32);
    NoAlpha.Raster = DibRaster(32, false, [](TWriter& O, int X, int Y) {
        Bgr(O, X, Y);
        O.U8(0);
    });
    L = Load("ico", Ico({IconDib(NoAlpha, AndMask(1, 0))}));
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_TRUE(MaskBit(L.Graphic->Mask, 1, 0));
    EXPECT_EQ(AlphaAt(L.Graphic->Image, 1, 0), 0);
    EXPECT_EQ(AlphaAt(L.Graphic->Image, 0, 0), 255);

    // A stored length that runs past the end of the file is cut to it.
    TBytes LongEntry = Ico({IconDib(TrueColourDib(24), AndMask(0, 0))});
    LongEntry[6 + 10] = 0x7F;
    L = Load("ico", LongEntry);
    ASSERT_TRUE(L.Ok) << L.Error;
    ExpectPixels(L.Graphic->Image, TrueColour());

    // A best entry that cannot be decoded falls back to the next one.
    TBytes Broken = Ico({IconDib(TrueColourDib(24), AndMask(0, 0)), IconDib(IndexedDib(4), AndMask(0, 0))});
    const std::size_t FirstOffset = std::size_t(Broken[18]) | (std::size_t(Broken[19]) << 8);
    Broken[FirstOffset + 14] = 7;  // bit depth 7 in the first image's header
    L = Load("ico", Broken);
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf4bit);
}

// ---- hostile and broken files ----------------------------------------------------------------

namespace {

TBytes Truncated(TBytes B, std::size_t Keep) {
    B.resize(Keep);
    return B;
}

TBytes HugeBmp() {
    TBytes B = Bmp(TrueColourDib(24));
    B[18] = B[22] = 0x60, B[19] = B[23] = 0xEA;  // 60000 x 60000
    return B;
}
TBytes HugeTarga() {
    TBytes B = Targa(2, 24, false);
    B[12] = B[14] = 0x60, B[13] = B[15] = 0xEA;  // 60000
    return B;
}
TBytes HugePcx() {
    TBytes B = Pcx(8, 3, {});
    B[8] = B[10] = 0x5F, B[9] = B[11] = 0xEA;  // 59999
    B[66] = 0x60, B[67] = 0xEA;
    return B;
}
TBytes HugePsd() {
    TBytes B = Psd(3, 3, 8, false);
    B[14] = B[18] = 0, B[15] = B[19] = 0, B[16] = B[20] = 0xEA, B[17] = B[21] = 0x60;
    return B;
}
TBytes HugeSgi() {
    TBytes B = Sgi(3, 1, false);
    B[6] = B[8] = 0xFF, B[7] = B[9] = 0xFF;  // 65535 x 65535
    return B;
}
TBytes HugeIco() {
    TBytes B = Ico({IconDib(TrueColourDib(24), AndMask(0, 0))});
    B[26] = 0x60, B[27] = 0xEA;             // width 60000
    B[30] = 0xC0, B[31] = 0xD4, B[32] = 1;  // height 120000: colour and mask rows
    return B;
}

struct TBadCase {
    const char* Name;
    std::string Ext;
    TBytes Bytes;
    std::string Message;  // the error must contain this
};

}  // namespace

TEST(OwnReaders, BrokenFilesFailCleanlyWithTheirMessage) {
    const TBytes Bmp24 = Bmp(TrueColourDib(24));
    const TBytes Tga = Targa(2, 24, false), TgaRle = Targa(10, 24, false);
    const TBytes PcxRle = Pcx(8, 3, {}), PsdRaw = Psd(3, 3, 8, false), PsdRle = Psd(3, 4, 8, true);
    const TBytes SgiRle = Sgi(3, 1, true), SgiRaw = Sgi(3, 1, false);
    const TBytes Ppm = TWriter().Str("P6 3 2 255\n").Zeros(18).B;
    TBytes LyingPalette = Bmp(IndexedDib(8));
    LyingPalette[14 + 32] = 0xFF, LyingPalette[14 + 33] = 0xFF;  // 65535 colours used: capped, palette still read
    TBytes LyingMap = Tga;
    LyingMap[1] = 1, LyingMap[5] = 0xFF, LyingMap[6] = 0xFF, LyingMap[7] = 24;  // 65535-entry map
    TBytes LyingSgi = SgiRle;
    LyingSgi[512] = 0x7F;  // first row starts far beyond the end
    TBytes LyingIco = Ico({IconDib(TrueColourDib(24), AndMask(0, 0))});
    LyingIco[4] = 50;  // 50 entries announced
    TBytes OutsideIco = Ico({IconDib(TrueColourDib(24), AndMask(0, 0))});
    OutsideIco[6 + 14] = 0x10;  // offset far past the end
    TBytes ThinPcx = PcxRle;
    ThinPcx[66] = 1, ThinPcx[67] = 0;  // one byte per line for three pixels

    const std::vector<TBadCase> Cases = {
        {"bmp truncated raster", "bmp", Truncated(Bmp24, Bmp24.size() - 5), "Bitmap: image data is truncated."},
        {"bmp truncated header", "bmp", Truncated(Bmp24, 20), "Bitmap: file is truncated."},
        {"bmp huge", "bmp", HugeBmp(), "exceeds the supported size"},
        {"bmp bad depth", "bmp",
         [&] {
             TBytes B = Bmp24;
             B[28] = 7;
             return B;
         }(),
         "Bitmap: unsupported bit depth 7."},
        {"bmp lying palette, short raster", "bmp", Truncated(LyingPalette, LyingPalette.size() - 3),
         "Bitmap: image data is truncated."},
        {"ico lying count", "ico", LyingIco, "Icon: the image directory is truncated."},
        {"ico entry outside", "ico", OutsideIco, "Icon: the image directory has no valid entry."},
        {"ico huge", "ico", HugeIco(), "exceeds the supported size"},
        {"ico not an icon", "ico", TWriter().U16LE(0).U16LE(7).U16LE(1).B, "Icon: not an icon file."},
        {"tga truncated", "tga", Truncated(Tga, Tga.size() - 1), "Targa: image data is truncated."},
        {"tga rle truncated", "tga", Truncated(TgaRle, TgaRle.size() - 2), "Targa: image data is truncated."},
        {"tga huge", "tga", HugeTarga(), "exceeds the supported size"},
        {"tga lying colour map", "tga", LyingMap, "Targa: colour map is truncated."},
        {"tga header only", "tga", Truncated(Tga, 10), "Targa: file is truncated."},
        {"pcx truncated", "pcx", Truncated(PcxRle, PcxRle.size() - 3), "PCX: image data is truncated."},
        {"pcx huge", "pcx", HugePcx(), "exceeds the supported size"},
        {"pcx bytes per line too few", "pcx", ThinPcx, "PCX: bytes per line are too few for the width."},
        {"ppm truncated", "ppm", Truncated(Ppm, Ppm.size() - 1), "PNM: image data is truncated."},
        {"ppm huge", "ppm", TWriter().Str("P6 60000 60000 255\n").Zeros(8).B, "exceeds the supported size"},
        {"pgm maximum 0", "pgm", TWriter().Str("P5 1 1 0\n").U8(0).B, "PNM: maximum value is 0."},
        {"ppm width overflow", "ppm", TWriter().Str("P6 99999999999 1 255\n").B, "PNM: width is out of range."},
        {"psd truncated", "psd", Truncated(PsdRaw, PsdRaw.size() - 1), "Photoshop: image data is truncated."},
        {"psd rle truncated", "psd", Truncated(PsdRle, PsdRle.size() - 1), "Photoshop: image data is truncated."},
        {"psd huge", "psd", HugePsd(), "exceeds the supported size"},
        {"psd too few channels", "psd",
         [&] {
             TBytes B = PsdRaw;
             B[13] = 2;
             return B;
         }(),
         "Photoshop: too few channels for the colour mode."},
        {"sgi truncated", "sgi", Truncated(SgiRaw, SgiRaw.size() - 1), "SGI: image data is truncated."},
        {"sgi huge", "sgi", HugeSgi(), "exceeds the supported size"},
        {"sgi row outside", "sgi", LyingSgi, "SGI: a row lies outside the file."},
    };
    for (const TBadCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TLoaded L = Load(C.Ext, C.Bytes);
        EXPECT_FALSE(L.Ok);
        EXPECT_EQ(L.Graphic, nullptr);
        EXPECT_THAT(L.Error, HasSubstr(C.Message));
    }
}

// ---- the rarer formats ---------------------------------------------------------------------

namespace {

TBytes Cut() {
    // Row 0: a repeat run of 3; row 1: a literal run of 2 and a repeat run past the row end.
    TWriter O;
    O.U16LE(W).U16LE(H).U16LE(0);
    O.U16LE(3).U8(0x83).U8(40).U8(0);
    O.U16LE(7).U8(0x02).U8(10).U8(20).U8(0x85).U8(30).U8(0).U8(0);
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

// RLA with three colour channels and a matte; each channel of a line as one literal run.
TBytes Rla() {
    TWriter O;
    O.Zeros(8).U16BE(0).U16BE(W - 1).U16BE(0).U16BE(H - 1).U16BE(0).U16BE(0).U16BE(3).U16BE(1);
    O.Zeros(658 - O.B.size()).U16BE(8).U16BE(0).U16BE(8);
    O.Zeros(740 - O.B.size());
    const std::size_t Table = O.B.size();
    O.Zeros(4 * H);
    for (int Line = 0; Line < H; ++Line) {
        const std::uint32_t At = std::uint32_t(O.B.size());
        for (int k = 0; k < 4; ++k) O.B[Table + 4 * Line + k] = std::uint8_t(At >> (24 - 8 * k));
        const int Y = H - 1 - Line;
        for (int c = 0; c < 4; ++c) {
            O.U16BE(1 + W).U8(0x100 - W);
            for (int x = 0; x < W; ++x) {
                const TRgba P = Px(x, Y);
                O.U8(c == 0 ? P.R : c == 1 ? P.G : c == 2 ? P.B : P.A);
            }
        }
    }
    return O.B;
}

// Binary EPS header around an 8-bit grey, uncompressed TIFF.
TBytes EpsWithTiff() {
    TWriter T;
    T.Str("II").U16LE(42).U32LE(8);
    const std::uint16_t Tags[][2] = {{256, W}, {257, H}, {258, 8}, {259, 1},    {262, 1},
                                     {273, 0}, {277, 1}, {278, H}, {279, W * H}};
    T.U16LE(9);
    const std::uint32_t DataAt = 8 + 2 + 9 * 12 + 4;
    for (const auto& Tag : Tags) T.U16LE(Tag[0]).U16LE(3).U32LE(1).U16LE(Tag[0] == 273 ? DataAt : Tag[1]).U16LE(0);
    T.U32LE(0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) T.U8(Px(x, y).R);
    TWriter O;
    O.U8(0xC5).U8(0xD0).U8(0xD3).U8(0xC6).U32LE(30).U32LE(12).U32LE(0).U32LE(0);
    O.U32LE(30 + 12).U32LE(std::uint32_t(T.B.size())).U16LE(0xFFFF);
    O.Str("%!PS-Adobe-\n").Raw(T.B);
    return O.B;
}

}  // namespace

TEST(OwnReaders, RarerFormats) {
    TLoaded L = Load("cut", Cut());
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf8bit);
    const std::uint8_t Halo[H][W] = {{40, 40, 40}, {10, 20, 30}};
    ExpectPixels(L.Graphic->Image, [&](int X, int Y) { return Grey(Halo[Y][X]); });

    L = Load("pic", Cel());
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf8bit);
    ExpectPixels(L.Graphic->Image, [](int X, int Y) {
        const unsigned I = Idx(X, Y, 8);
        return RGBToColor(std::uint8_t((I * 255 + 31) / 63), std::uint8_t(((63 - I) * 255 + 31) / 63), 85);
    });

    L = Load("rla", Rla());
    ASSERT_TRUE(L.Ok) << L.Error;
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf32bit);
    ExpectPixels(L.Graphic->Image, TrueColour());
    EXPECT_EQ(AlphaAt(L.Graphic->Image, 0, 1), Px(0, 1).A);

    L = Load("eps", EpsWithTiff());
    ASSERT_TRUE(L.Ok) << L.Error;
    ExpectPixels(L.Graphic->Image, [](int X, int Y) { return Grey(Px(X, Y).R); });

    L = Load("eps", TWriter().Str("%!PS-Adobe-3.0 EPSF-3.0\n").B);
    EXPECT_FALSE(L.Ok);
    EXPECT_EQ(L.Error, "EPS: the file has no preview image.");
}

TEST(OwnReaders, PhotoCdBaseImageInColourAndTurnedUpright) {
    TBytes Pcd(0x30000 + 768 * 512 * 3 / 2, 0);
    std::memcpy(Pcd.data() + 0x800, "PCD_IPI", 7);
    std::uint8_t* Base = Pcd.data() + 0x30000;
    const std::size_t PairBytes = 768 * 3;
    for (int Pair = 0; Pair < 256; ++Pair) {  // neutral chroma everywhere
        std::memset(Base + Pair * PairBytes + 2 * 768, 156, 384);
        std::memset(Base + Pair * PairBytes + 2 * 768 + 384, 137, 384);
    }
    Base[767] = 100;      // top-right luma
    Base[0] = 90;         // top-left luma ...
    Base[2 * 768] = 180;  // ... with its own chroma
    Base[2 * 768 + 384] = 100;

    TLoaded L = Load("pcd", Pcd);
    ASSERT_TRUE(L.Ok) << L.Error;
    ASSERT_EQ(L.Graphic->Image.Width(), 768);
    EXPECT_EQ(L.Graphic->Image.PixelFormat(), pf24bit);
    EXPECT_EQ(L.Graphic->Image.GetPixel(767, 0), Grey(136));  // 1.3584 x 100
    const double Luma = 1.3584 * 90, C1 = 2.2179 * (180 - 156), C2 = 1.8215 * (100 - 137);
    auto Clamp = [](double V) { return std::uint8_t(std::lround(std::clamp(V, 0.0, 255.0))); };
    EXPECT_EQ(L.Graphic->Image.GetPixel(0, 0),
              RGBToColor(Clamp(Luma + C2), Clamp(Luma - 0.194 * C1 - 0.509 * C2), Clamp(Luma + C1)));

    Pcd[0xE02] = 1;  // stored turned: shown upright, 512 wide, the top-right pixel now top-left
    L = Load("pcd", Pcd);
    ASSERT_TRUE(L.Ok) << L.Error;
    ASSERT_EQ(L.Graphic->Image.Width(), 512);
    ASSERT_EQ(L.Graphic->Image.Height(), 768);
    EXPECT_EQ(L.Graphic->Image.GetPixel(0, 0), Grey(136));

    L = Load("pcd", Truncated(Pcd, Pcd.size() - 1));
    EXPECT_FALSE(L.Ok);
    EXPECT_EQ(L.Error, "Photo CD: image data is truncated.");
}

TEST(OwnReaders, RarerFormatsRejectBrokenFiles) {
    const TBytes CutFile = Cut(), CelFile = Cel(), RlaFile = Rla(), EpsFile = EpsWithTiff();
    TBytes HugeCel = CelFile;
    HugeCel[2] = HugeCel[4] = 0x60, HugeCel[3] = HugeCel[5] = 0xEA;
    TBytes HugeCut = CutFile;
    HugeCut[0] = HugeCut[2] = 0x60, HugeCut[1] = HugeCut[3] = 0xEA;
    TBytes HugeRla = RlaFile;
    HugeRla[10] = 0x7F, HugeRla[11] = 0xFF, HugeRla[14] = 0x7F, HugeRla[15] = 0xFF;  // 32768 x 32768
    TBytes RlaOutside = RlaFile;
    RlaOutside[740] = 0x40;  // first line far past the end
    TBytes EpsOutside = EpsFile;
    EpsOutside[24] = 0xFF;  // TIFF length far past the end
    const std::vector<TBadCase> Cases = {
        {"cut truncated", "cut", Truncated(CutFile, CutFile.size() - 4), "Dr. Halo: image data is truncated."},
        {"cut huge", "cut", HugeCut, "exceeds the supported size"},
        {"cel truncated", "cel", Truncated(CelFile, CelFile.size() - 1), "Autodesk: image data is truncated."},
        {"cel huge", "cel", HugeCel, "exceeds the supported size"},
        {"rla truncated", "rla", Truncated(RlaFile, RlaFile.size() - 2), "RLA: file is truncated."},
        {"rla huge", "rpf", HugeRla, "exceeds the supported size"},
        {"rla line outside", "rla", RlaOutside, "RLA: a line lies outside the file."},
        {"eps preview outside", "eps", EpsOutside, "EPS: the TIFF preview lies outside the file."},
    };
    for (const TBadCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TLoaded L = Load(C.Ext, C.Bytes);
        EXPECT_FALSE(L.Ok);
        EXPECT_THAT(L.Error, HasSubstr(C.Message));
    }
}
