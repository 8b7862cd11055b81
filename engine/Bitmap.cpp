#include "engine/Bitmap.h"

#include "engine/DecodeMemory.h"
#include "engine/TessoraError.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

// ---------------------------------------------------------------------------------------
// Nearest palette entry with a cache: the RGB cube is cut into 32 x 32 x 32 cells of 8^3
// colours. For a cell, the candidates are the entries whose distance to the cell can be
// smaller than the worst-case distance of the entry that is best in the worst case; the
// truly nearest entry of every colour in the cell is among them. Cells are built on first
// use, so a conversion pays only for the colours it meets.
class TNearestColorMap {
public:
    explicit TNearestColorMap(const TPalette& Palette) : FCellStart(CellCount, NotBuilt), FCellLength(CellCount, 0) {
        FEntries.reserve(Palette.size());
        for (const TPaletteEntry& E : Palette) FEntries.push_back({E.peRed, E.peGreen, E.peBlue});
        // Repeated colours can never win over their first occurrence; leaving them out keeps
        // the candidate lists short even for palettes full of duplicates.
        for (std::size_t i = 0; i < FEntries.size(); ++i) {
            bool Repeated = false;
            for (std::size_t j : FDistinct) Repeated = Repeated || FEntries[j] == FEntries[i];
            if (!Repeated) FDistinct.push_back(i);
        }
    }

    unsigned Nearest(TColor Color) {
        if (FEntries.empty()) return 0;
        Color &= 0x00FFFFFF;
        if (Color == FLastColor) return FLastIndex;
        const int R = ColorRed(Color), G = ColorGreen(Color), B = ColorBlue(Color);
        const std::size_t Cell = std::size_t((R >> 3) << 10 | (G >> 3) << 5 | (B >> 3));
        if (FCellStart[Cell] == NotBuilt) BuildCell(Cell, R & ~7, G & ~7, B & ~7);
        const std::uint8_t* Candidate = FCandidates.data() + FCellStart[Cell];
        const std::uint8_t* End = Candidate + FCellLength[Cell];
        unsigned Best = *Candidate;
        int BestDistance = std::numeric_limits<int>::max();
        for (; Candidate != End; ++Candidate) {
            const TRgb& E = FEntries[*Candidate];
            const int d = Square(E.R - R) + Square(E.G - G) + Square(E.B - B);
            if (d < BestDistance) {
                BestDistance = d;
                Best = *Candidate;
            }
        }
        FLastColor = Color;
        FLastIndex = Best;
        return Best;
    }

private:
    struct TRgb {
        int R, G, B;
        friend bool operator==(const TRgb&, const TRgb&) = default;
    };
    static constexpr std::size_t CellCount = 32 * 32 * 32;
    static constexpr std::uint32_t NotBuilt = 0xFFFFFFFFu;
    static int Square(int V) { return V * V; }
    // Squared distance from V to the nearest and to the farthest value of [Lo, Lo + 7].
    static int NearSq(int V, int Lo) { return V < Lo ? Square(Lo - V) : V > Lo + 7 ? Square(V - Lo - 7) : 0; }
    static int FarSq(int V, int Lo) { return std::max(Square(V - Lo), Square(V - Lo - 7)); }

    void BuildCell(std::size_t Cell, int R0, int G0, int B0) {
        // Palettes have at most 256 entries (SetPalette trims them), so indexes fit a byte.
        int Bound = std::numeric_limits<int>::max();
        for (const TRgb& E : FEntries) Bound = std::min(Bound, FarSq(E.R, R0) + FarSq(E.G, G0) + FarSq(E.B, B0));
        FCellStart[Cell] = std::uint32_t(FCandidates.size());
        for (std::size_t i : FDistinct) {
            const TRgb& E = FEntries[i];
            if (NearSq(E.R, R0) + NearSq(E.G, G0) + NearSq(E.B, B0) <= Bound) FCandidates.push_back(std::uint8_t(i));
        }
        FCellLength[Cell] = std::uint16_t(FCandidates.size() - FCellStart[Cell]);
    }

    std::vector<TRgb> FEntries;
    std::vector<std::size_t> FDistinct;  // index of the first occurrence of every colour
    std::vector<std::uint32_t> FCellStart;
    std::vector<std::uint16_t> FCellLength;
    std::vector<std::uint8_t> FCandidates;
    TColor FLastColor = 0xFFFFFFFFu;  // no colour has a top byte, so this never matches
    unsigned FLastIndex = 0;
};

namespace {

constexpr std::size_t MaxPaletteEntries = 256;

bool IsIndexed(TPixelFormat Format) { return Format == pf1bit || Format == pf4bit || Format == pf8bit; }

bool IsValidFormat(int Ordinal) { return Ordinal >= pfDevice && Ordinal <= pfCustom; }

std::size_t StrideFor(int Width, TPixelFormat Format) {
    return ((std::size_t(Width) * std::size_t(StorageBitsPerPixel(Format)) + 31) / 32) * 4;
}

// A stored pixel value: palette index, 15/16-bit word, B | G << 8 | R << 16 for 24 bits,
// or the four bytes B, G, R, A as a little-endian value for 32-bit storage.
inline std::uint32_t LoadStored(const std::uint8_t* Row, int X, TPixelFormat Format) {
    switch (Format) {
    case pf1bit:
    case pf4bit:
    case pf8bit: return IndexedPixelAt(Row, X, Format);
    case pf15bit:
    case pf16bit: return std::uint32_t(Row[2 * X]) | std::uint32_t(Row[2 * X + 1]) << 8;
    case pf24bit: {
        const std::uint8_t* P = Row + 3 * std::size_t(X);
        return std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 | std::uint32_t(P[2]) << 16;
    }
    default: {
        const std::uint8_t* P = Row + 4 * std::size_t(X);
        return std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 | std::uint32_t(P[2]) << 16 | std::uint32_t(P[3]) << 24;
    }
    }
}

inline void StoreStored(std::uint8_t* Row, int X, TPixelFormat Format, std::uint32_t V) {
    switch (Format) {
    case pf1bit: SetRowBit(Row, X, V & 1u); break;
    case pf4bit: {
        std::uint8_t& Byte = Row[X >> 1];
        Byte = (X & 1) ? std::uint8_t((Byte & 0xF0) | (V & 0x0F)) : std::uint8_t((Byte & 0x0F) | ((V & 0x0F) << 4));
        break;
    }
    case pf8bit: Row[X] = std::uint8_t(V); break;
    case pf15bit:
    case pf16bit:
        Row[2 * X] = std::uint8_t(V);
        Row[2 * X + 1] = std::uint8_t(V >> 8);
        break;
    case pf24bit: {
        std::uint8_t* P = Row + 3 * std::size_t(X);
        P[0] = std::uint8_t(V);
        P[1] = std::uint8_t(V >> 8);
        P[2] = std::uint8_t(V >> 16);
        break;
    }
    default: {
        std::uint8_t* P = Row + 4 * std::size_t(X);
        P[0] = std::uint8_t(V);
        P[1] = std::uint8_t(V >> 8);
        P[2] = std::uint8_t(V >> 16);
        P[3] = std::uint8_t(V >> 24);
        break;
    }
    }
}

// Colour value (top byte 0) of a stored value.
inline TColor DecodeColor(std::uint32_t V, TPixelFormat Format, const TPalette& Palette) {
    switch (Format) {
    case pf1bit:
    case pf4bit:
    case pf8bit: return V < Palette.size() ? PaletteEntryColor(Palette[V]) : clBlack;
    case pf15bit:
        return RGBToColor(Expand5BitComponent((V >> 10) & 31), Expand5BitComponent((V >> 5) & 31),
                          Expand5BitComponent(V & 31));
    case pf16bit:
        return RGBToColor(Expand5BitComponent((V >> 11) & 31), Expand6BitComponent((V >> 5) & 63),
                          Expand5BitComponent(V & 31));
    default:  // 24 and 32-bit storage: B, G, R in the low three bytes
        return RGBToColor(std::uint8_t(V >> 16), std::uint8_t(V >> 8), std::uint8_t(V));
    }
}

// Drawing onto one bit turns a colour black or white: a threshold at mid-grey of the luma.
inline bool IsLight(TColor C) { return 77u * ColorRed(C) + 150u * ColorGreen(C) + 29u * ColorBlue(C) >= 128u * 256u; }

// Turns colour values into stored values of one target format; 32-bit storage gets alpha 0.
// Without a map, indexed colours are found by a plain search (for single colours only).
class TColorEncoder {
public:
    TColorEncoder(TPixelFormat Format, const TPalette& Palette, TNearestColorMap* Map)
        : FFormat(Format), FPalette(Palette), FMap(Map) {
        if (Format == pf1bit) {
            FBlackIndex = unsigned(NearestPaletteIndex(Palette, clBlack));
            FWhiteIndex = unsigned(NearestPaletteIndex(Palette, clWhite));
        }
    }

    std::uint32_t Encode(TColor C) const {
        const unsigned R = ColorRed(C), G = ColorGreen(C), B = ColorBlue(C);
        switch (FFormat) {
        case pf1bit: return IsLight(C) ? FWhiteIndex : FBlackIndex;
        case pf4bit:
        case pf8bit: return FMap ? FMap->Nearest(C) : unsigned(NearestPaletteIndex(FPalette, C));
        case pf15bit: return (R >> 3) << 10 | (G >> 3) << 5 | (B >> 3);
        case pf16bit: return (R >> 3) << 11 | (G >> 2) << 5 | (B >> 3);
        default: return B | G << 8 | R << 16;
        }
    }

private:
    TPixelFormat FFormat;
    const TPalette& FPalette;
    TNearestColorMap* FMap;
    unsigned FBlackIndex = 0;
    unsigned FWhiteIndex = 0;
};

TPalette DefaultPalette(TPixelFormat Format) {
    switch (Format) {
    case pf1bit: return MonochromePalette();
    case pf4bit: return StandardPalette16();
    case pf8bit: return HalftonePalette256();
    default: return {};
    }
}

// Fills the clipped rectangle with one stored value; full-width fills copy the first row.
void FillStored(TBitmap& Bitmap, TRect R, std::uint32_t V) {
    R.Left = std::max(R.Left, 0);
    R.Top = std::max(R.Top, 0);
    R.Right = std::min(R.Right, Bitmap.Width());
    R.Bottom = std::min(R.Bottom, Bitmap.Height());
    if (R.Left >= R.Right || R.Top >= R.Bottom) return;
    const TPixelFormat Format = Bitmap.PixelFormat();
    const bool FullRows = R.Left == 0 && R.Right == Bitmap.Width();
    for (int y = R.Top; y < R.Bottom; ++y) {
        std::uint8_t* Row = Bitmap.ScanLine(y);
        if (FullRows && y > R.Top) {
            std::memcpy(Row, Bitmap.ScanLine(R.Top), Bitmap.RowStride());
            continue;
        }
        for (int x = R.Left; x < R.Right; ++x) StoreStored(Row, x, Format, V);
    }
}

// Copies pixels from Source to Target along precomputed source columns and rows (one per
// target column and row inside the clipped target area). Same format and palette copies
// the stored values unchanged; anything else goes through the colour value.
void Transfer(TBitmap& Target, const TBitmap& Source, int TargetLeft, int TargetTop, const std::vector<int>& SourceX,
              const std::vector<int>& SourceY, TNearestColorMap* Map) {
    const TPixelFormat TF = Target.PixelFormat(), SF = Source.PixelFormat();
    const bool Raw = TF == SF && (!IsIndexed(TF) || Target.Palette() == Source.Palette());
    const TColorEncoder Encoder(TF, Target.Palette(), Map);
    const TPalette& SourcePalette = Source.Palette();
    const int Columns = int(SourceX.size());
    const int BytesPerPixel = StorageBitsPerPixel(TF) / 8;
    // Unscaled byte-aligned copies of the same format are one memcpy per row.
    const bool Contiguous =
        Raw && BytesPerPixel > 0 && Columns > 0 &&
        std::adjacent_find(SourceX.begin(), SourceX.end(), [](int A, int B) { return B != A + 1; }) == SourceX.end();
    for (std::size_t j = 0; j < SourceY.size(); ++j) {
        const std::uint8_t* In = Source.ScanLine(SourceY[j]);
        std::uint8_t* Out = Target.ScanLine(TargetTop + int(j));
        if (Contiguous) {
            std::memcpy(Out + std::size_t(TargetLeft) * BytesPerPixel,
                        In + std::size_t(SourceX.front()) * BytesPerPixel, std::size_t(Columns) * BytesPerPixel);
            continue;
        }
        for (int i = 0; i < Columns; ++i) {
            const std::uint32_t V = LoadStored(In, SourceX[i], SF);
            StoreStored(Out, TargetLeft + i, TF, Raw ? V : Encoder.Encode(DecodeColor(V, SF, SourcePalette)));
        }
    }
}

// The numbers First .. Last - 1.
std::vector<int> Range(int First, int Last) {
    std::vector<int> Numbers(std::size_t(std::max(0, Last - First)));
    std::iota(Numbers.begin(), Numbers.end(), First);
    return Numbers;
}

// Source coordinate of every target coordinate in [Lo, Hi) for a nearest-neighbour stretch
// of SourceLength pixels onto [DestStart, DestStart + DestLength).
std::vector<int> StretchAxis(int Lo, int Hi, int DestStart, int DestLength, int SourceLength) {
    std::vector<int> Map;
    Map.reserve(std::size_t(std::max(0, Hi - Lo)));
    for (int t = Lo; t < Hi; ++t) {
        const std::int64_t Offset = std::int64_t(t) - DestStart;
        const std::int64_t s = ((2 * Offset + 1) * SourceLength) / (2 * std::int64_t(DestLength));
        Map.push_back(int(std::clamp<std::int64_t>(s, 0, SourceLength - 1)));
    }
    return Map;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Names, limits and palettes

void PixelFormatName(int Ordinal, std::string& Name) {
    static const char* const Names[] = {"pfDevice", "pf1bit",  "pf4bit",  "pf8bit",  "pf15bit",
                                        "pf16bit",  "pf24bit", "pf32bit", "pfCustom"};
    if (IsValidFormat(Ordinal)) Name = Names[Ordinal];
}

std::string PixelFormatName(TPixelFormat Format) {
    std::string Name;
    PixelFormatName(int(Format), Name);
    return Name;
}

int StorageBitsPerPixel(TPixelFormat Format) {
    switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;
    }
}

void CheckBitmapLimits(std::int64_t Width, std::int64_t Height, const char* What) {
    const std::string Label = What ? What : MessageText(TMsg::ImageLabel);
    if (Width < 0 || Height < 0) throw ETessoraError(Label + ": " + Message(TMsg::InvalidBitmapSize, Width, Height));
    if (Width > MaxBitmapSide || Height > MaxBitmapSide ||
        std::uint64_t(Width) * std::uint64_t(Height) > MaxBitmapPixels)
        throw ETessoraError(Label + ": " + Message(TMsg::BitmapOverSupportedSize, Width, Height));
    TDecodeScope::Charge(std::uint64_t(Width) * std::uint64_t(Height) * 4);
}

const TPalette& StandardPalette16() {
    static const TPalette Palette = {{0, 0, 0, 0},       {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0},
                                     {0, 0, 128, 0},     {128, 0, 128, 0}, {0, 128, 128, 0}, {128, 128, 128, 0},
                                     {192, 192, 192, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},   {255, 255, 0, 0},
                                     {0, 0, 255, 0},     {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0}};
    return Palette;
}

// A 6 x 6 x 6 colour cube (black first, white at 215) followed by 40 further greys spread
// between the cube's six, so grey images keep 46 grey levels.
const TPalette& HalftonePalette256() {
    static const TPalette Palette = [] {
        TPalette P;
        P.reserve(256);
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    P.push_back({std::uint8_t(51 * r), std::uint8_t(51 * g), std::uint8_t(51 * b), 0});
        for (int i = 1; i <= 40; ++i) {
            const std::uint8_t Grey = std::uint8_t((i * 255 + 20) / 41);
            P.push_back({Grey, Grey, Grey, 0});
        }
        return P;
    }();
    return Palette;
}

const TPalette& MonochromePalette() {
    static const TPalette Palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    return Palette;
}

int NearestPaletteIndex(const TPalette& Palette, TColor Color) {
    int Best = 0;
    int BestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < Palette.size(); ++i) {
        const int dr = Palette[i].peRed - ColorRed(Color), dg = Palette[i].peGreen - ColorGreen(Color),
                  db = Palette[i].peBlue - ColorBlue(Color);
        const int d = dr * dr + dg * dg + db * db;
        if (d < BestDistance) {
            BestDistance = d;
            Best = int(i);
        }
    }
    return Best;
}

// ---------------------------------------------------------------------------------------
// TBitmap

TBitmap::TBitmap(int Width, int Height, TPixelFormat Format) { Allocate(Width, Height, Format); }

TBitmap::TBitmap(TBitmap&& Other) noexcept { *this = std::move(Other); }

TBitmap& TBitmap::operator=(TBitmap&& Other) noexcept {
    if (this == &Other) return *this;
    FWidth = std::exchange(Other.FWidth, 0);
    FHeight = std::exchange(Other.FHeight, 0);
    FFormat = std::exchange(Other.FFormat, pf24bit);
    FStride = std::exchange(Other.FStride, 0);
    FPixels = std::move(Other.FPixels);
    Other.FPixels.clear();
    FPalette = std::move(Other.FPalette);
    Other.FPalette.clear();
    FMonochrome = std::exchange(Other.FMonochrome, false);
    FHasTransparentColor = std::exchange(Other.FHasTransparentColor, false);
    FTransparentColor = std::exchange(Other.FTransparentColor, clWhite);
    FBrushColor = std::exchange(Other.FBrushColor, clWhite);
    FColorMap = std::move(Other.FColorMap);
    return *this;
}

TBitmap TBitmap::Clone() const {
    TBitmap Copy;
    Copy.FWidth = FWidth;
    Copy.FHeight = FHeight;
    Copy.FFormat = FFormat;
    Copy.FStride = FStride;
    Copy.FPixels = FPixels;
    Copy.FPalette = FPalette;
    Copy.FMonochrome = FMonochrome;
    Copy.FHasTransparentColor = FHasTransparentColor;
    Copy.FTransparentColor = FTransparentColor;
    Copy.FBrushColor = FBrushColor;
    return Copy;
}

namespace {
// From this size on a store gets huge pages.
constexpr std::size_t HugePageFrom = 8u << 20;
constexpr std::size_t HugePage = 2u << 20;
}  // namespace

void* TBitmap::AllocatePixels(std::size_t Size) {
#ifdef __linux__
    if (Size >= HugePageFrom) {
        const std::size_t Rounded = (Size + HugePage - 1) / HugePage * HugePage;
        void* Place = ::operator new(Rounded, std::align_val_t(HugePage));
        madvise(Place, Rounded, MADV_HUGEPAGE);
        return Place;
    }
#endif
    return ::operator new(Size);
}

void TBitmap::FreePixels(void* Place, std::size_t Size) noexcept {
#ifdef __linux__
    if (Size >= HugePageFrom) {
        ::operator delete(Place, std::align_val_t(HugePage));
        return;
    }
#endif
    ::operator delete(Place);
}

void TBitmap::Allocate(int Width, int Height, TPixelFormat Format) {
    if (!IsValidFormat(Format)) throw ETessoraError(TMsg::InvalidPixelFormat, int(Format));
    CheckBitmapLimits(Width, Height);
    decltype(FPixels) Pixels(StrideFor(Width, Format) * std::size_t(Height));
    // The fill below copies the first row to the others, its padding bytes included: those
    // start at zero, so whole rows written to files are always the same.
    if (!Pixels.empty()) std::memset(Pixels.data(), 0, std::min(Pixels.size(), StrideFor(Width, Format)));
    FWidth = Width;
    FHeight = Height;
    FFormat = Format;
    FStride = StrideFor(Width, Format);
    FPixels = std::move(Pixels);
    FPalette = DefaultPalette(Format);
    FMonochrome = Format == pf1bit;
    FColorMap.reset();
    FillStored(*this, {0, 0, Width, Height}, TColorEncoder(Format, FPalette, nullptr).Encode(clWhite));
}

TNearestColorMap* TBitmap::ColorMap() {
    if (FFormat != pf4bit && FFormat != pf8bit) return nullptr;
    if (!FColorMap) FColorMap = std::make_shared<TNearestColorMap>(FPalette);
    return FColorMap.get();
}

void TBitmap::SetWidth(int Width) { SetSize(Width, FHeight); }
void TBitmap::SetHeight(int Height) { SetSize(FWidth, Height); }

void TBitmap::SetSize(int Width, int Height) {
    if (Width == FWidth && Height == FHeight) return;
    CheckBitmapLimits(Width, Height);
    TBitmap Resized(Width, Height, FFormat);
    if (FPalette != Resized.FPalette) {
        // New pixels are white in this bitmap's own palette.
        Resized.FPalette = FPalette;
        FillStored(Resized, {0, 0, Width, Height}, TColorEncoder(FFormat, FPalette, nullptr).Encode(clWhite));
    }
    const int Columns = std::min(Width, FWidth), Rows = std::min(Height, FHeight);
    const std::size_t WholeBytes = std::size_t(Columns) * StorageBitsPerPixel(FFormat) / 8;
    const int FirstPartial = int(WholeBytes * 8 / StorageBitsPerPixel(FFormat));
    for (int y = 0; y < Rows; ++y) {
        std::memcpy(Resized.ScanLine(y), ScanLine(y), WholeBytes);
        for (int x = FirstPartial; x < Columns; ++x)
            StoreStored(Resized.ScanLine(y), x, FFormat, LoadStored(ScanLine(y), x, FFormat));
    }
    FWidth = Width;
    FHeight = Height;
    FStride = Resized.FStride;
    FPixels = std::move(Resized.FPixels);
}

void TBitmap::SetPixelFormat(TPixelFormat Format) {
    if (!IsValidFormat(Format)) throw ETessoraError(TMsg::InvalidPixelFormat, int(Format));
    if (Format == FFormat) return;
    TBitmap Converted(FWidth, FHeight, Format);
    Transfer(Converted, *this, 0, 0, Range(0, FWidth), Range(0, FHeight), Converted.ColorMap());
    FFormat = Format;
    FStride = Converted.FStride;
    FPixels = std::move(Converted.FPixels);
    FPalette = std::move(Converted.FPalette);
    FMonochrome = Converted.FMonochrome;
    FColorMap.reset();  // rebuilt on demand; finished images should not carry the cache
}

void TBitmap::SetPalette(TPalette Palette) {
    if (!IsIndexed(FFormat)) return;
    const std::size_t Limit = std::min<std::size_t>(MaxPaletteEntries, std::size_t(1) << StorageBitsPerPixel(FFormat));
    if (Palette.size() > Limit) Palette.resize(Limit);
    FPalette = std::move(Palette);
    FMonochrome = FFormat == pf1bit && FPalette == MonochromePalette();
    FColorMap.reset();
}

// A monochrome bitmap is a one-bit bitmap with the palette black, white: turning the flag on
// converts the pixels to black and white; turning it off keeps the pixels and palette.
void TBitmap::SetMonochrome(bool Value) {
    if (Value == FMonochrome) return;
    if (!Value) {
        FMonochrome = false;
        return;
    }
    if (FFormat != pf1bit) {
        SetPixelFormat(pf1bit);
    } else {
        TBitmap Mono(FWidth, FHeight, pf1bit);
        Mono.Draw(0, 0, *this);
        FPixels = std::move(Mono.FPixels);
        FPalette = MonochromePalette();
        FColorMap.reset();
    }
    FMonochrome = true;
}

void TBitmap::SetTransparentColor(TColor Color) {
    FTransparentColor = Color & 0x00FFFFFF;
    FHasTransparentColor = true;
}

void TBitmap::ClearTransparentColor() {
    FHasTransparentColor = false;
    FTransparentColor = clWhite;
}

TColor TBitmap::TransparentColor() const {
    TColor C;
    if (FHasTransparentColor)
        C = FTransparentColor;
    else if (FMonochrome)
        C = clWhite;
    else
        C = GetPixel(0, FHeight - 1);
    return (C & 0x00FFFFFF) | TransparentColorMarker;
}

void TBitmap::FillRect(const TRect& Rect) {
    FillStored(*this, Rect, TColorEncoder(FFormat, FPalette, nullptr).Encode(FBrushColor));
}

TColor TBitmap::GetPixel(int X, int Y) const {
    if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return clBlack;
    return DecodeColor(LoadStored(ScanLine(Y), X, FFormat), FFormat, FPalette);
}

void TBitmap::SetPixel(int X, int Y, TColor Color) {
    if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
    const TColorEncoder Encoder(FFormat, FPalette, ColorMap());
    StoreStored(ScanLine(Y), X, FFormat, Encoder.Encode(Color));
}

void TBitmap::Draw(int X, int Y, const TBitmap& Source) {
    if (&Source == this) {
        const TBitmap Copy = Clone();
        Draw(X, Y, Copy);
        return;
    }
    const int Left = std::max(X, 0), Top = std::max(Y, 0);
    const int Right = int(std::min<std::int64_t>(std::int64_t(X) + Source.Width(), FWidth));
    const int Bottom = int(std::min<std::int64_t>(std::int64_t(Y) + Source.Height(), FHeight));
    if (Left >= Right || Top >= Bottom) return;
    Transfer(*this, Source, Left, Top, Range(Left - X, Right - X), Range(Top - Y, Bottom - Y), ColorMap());
}

void TBitmap::StretchDraw(const TRect& Dest, const TBitmap& Source) {
    if (&Source == this) {
        const TBitmap Copy = Clone();
        StretchDraw(Dest, Copy);
        return;
    }
    if (Source.Empty() || Dest.Width() <= 0 || Dest.Height() <= 0) return;
    const int Left = std::max(Dest.Left, 0), Top = std::max(Dest.Top, 0);
    const int Right = std::min(Dest.Right, FWidth), Bottom = std::min(Dest.Bottom, FHeight);
    if (Left >= Right || Top >= Bottom) return;
    Transfer(*this, Source, Left, Top, StretchAxis(Left, Right, Dest.Left, Dest.Width(), Source.Width()),
             StretchAxis(Top, Bottom, Dest.Top, Dest.Height(), Source.Height()), ColorMap());
}
