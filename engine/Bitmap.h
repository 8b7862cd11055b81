#pragma once
// The engine's in-memory bitmap: pixel formats, palette, transparent colour and the
// small drawing surface the conversion pipeline relies on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// Colour value: red in bits 0-7, green 8-15, blue 16-23.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x00000000;
constexpr TColor clWhite = 0x00FFFFFF;

constexpr TColor RGBToColor(std::uint8_t Red, std::uint8_t Green, std::uint8_t Blue) {
    return TColor(Red) | (TColor(Green) << 8) | (TColor(Blue) << 16);
}
constexpr std::uint8_t ColorRed(TColor C) { return std::uint8_t(C & 0xFF); }
constexpr std::uint8_t ColorGreen(TColor C) { return std::uint8_t((C >> 8) & 0xFF); }
constexpr std::uint8_t ColorBlue(TColor C) { return std::uint8_t((C >> 16) & 0xFF); }

// Widening of packed 15/16-bit components: c -> min(255, floor(256 * c / max)), so the top
// value becomes 255 and shifting the result right gives c back.
constexpr std::uint8_t Expand5BitComponent(unsigned C) { return std::uint8_t(256 * C / 31 > 255 ? 255 : 256 * C / 31); }
constexpr std::uint8_t Expand6BitComponent(unsigned C) { return std::uint8_t(256 * C / 63 > 255 ? 255 : 256 * C / 63); }

// The marker the bitmap model puts into the top byte of a reported transparent colour.
constexpr TColor TransparentColorMarker = 0x02000000;

enum TPixelFormat : std::uint8_t {
    pfDevice = 0,
    pf1bit = 1,
    pf4bit = 2,
    pf8bit = 3,
    pf15bit = 4,
    pf16bit = 5,
    pf24bit = 6,
    pf32bit = 7,
    pfCustom = 8
};

// Sets Name to the display name of a pixel-format ordinal; leaves it unchanged otherwise.
void PixelFormatName(int Ordinal, std::string& Name);
std::string PixelFormatName(TPixelFormat Format);

// Bits per pixel of the row storage (pfDevice and pfCustom are kept as 32-bit internally).
int StorageBitsPerPixel(TPixelFormat Format);

// One pixel of a one-bit row: the leftmost pixel is the most significant bit of its byte.
inline bool RowBit(const std::uint8_t* Row, int X) { return (Row[X >> 3] >> (7 - (X & 7))) & 1u; }
inline void SetRowBit(std::uint8_t* Row, int X, bool Value) {
    const std::uint8_t Bit = std::uint8_t(0x80u >> (X & 7));
    Row[X >> 3] = Value ? std::uint8_t(Row[X >> 3] | Bit) : std::uint8_t(Row[X >> 3] & ~Bit);
}

// Palette index of pixel X of a row of an indexed format (pf1bit, pf4bit, pf8bit): most
// significant bits first, the even pixel in the high nibble.
inline std::uint32_t IndexedPixelAt(const std::uint8_t* Row, int X, TPixelFormat Format) {
    if (Format == pf1bit) return RowBit(Row, X);
    if (Format == pf4bit) return (X & 1) ? Row[X >> 1] & 0x0Fu : Row[X >> 1] >> 4;
    return Row[X];
}

struct TPaletteEntry {
    std::uint8_t peRed = 0;
    std::uint8_t peGreen = 0;
    std::uint8_t peBlue = 0;
    std::uint8_t peFlags = 0;
    friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};
using TPalette = std::vector<TPaletteEntry>;

inline TColor PaletteEntryColor(const TPaletteEntry& E) { return RGBToColor(E.peRed, E.peGreen, E.peBlue); }

// The 16 standard colours (palette of every conversion to pf4bit).
const TPalette& StandardPalette16();
// The fixed 256-entry halftone palette (palette of every conversion to pf8bit); holds black and white.
const TPalette& HalftonePalette256();
// Black (0) and white (1): the palette of a monochrome one-bit bitmap.
const TPalette& MonochromePalette();

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

// Largest side and pixel count any bitmap may have; readers check these before allocating.
constexpr int MaxBitmapSide = 65535;
#ifdef TESSORA_FUZZ_MAX_PIXELS
// Fuzz builds lower the pixel count so that one input at the limit stays within the fuzzer's
// hang limit under sanitizers; every check runs the same code.
constexpr std::uint64_t MaxBitmapPixels = TESSORA_FUZZ_MAX_PIXELS;
#else
constexpr std::uint64_t MaxBitmapPixels = 268435456ull;
#endif

// Exact nearest-palette-entry lookup with a per-cell cache (defined in Bitmap.cpp).
class TNearestColorMap;

// Index of the palette entry nearest to Color (squared RGB distance, lowest index on ties);
// 0 for an empty palette. A plain search: for many pixels draw or convert instead.
int NearestPaletteIndex(const TPalette& Palette, TColor Color);

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int Width, int Height, TPixelFormat Format);
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    TBitmap(TBitmap&&) noexcept;
    TBitmap& operator=(TBitmap&&) noexcept;
    ~TBitmap() = default;

    // Deep copy: size, format, pixels, palette, monochrome flag and transparent colour.
    TBitmap Clone() const;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    TPixelFormat PixelFormat() const { return FFormat; }

    // Resizing keeps the overlapping top-left pixels; new pixels are white.
    // Throws ETessoraError for negative sizes or sizes beyond the limits above.
    void SetWidth(int Width);
    void SetHeight(int Height);
    void SetSize(int Width, int Height);

    // Converts the existing pixels (nearest standard colour, nearest halftone colour,
    // or widening; no dithering). Indexed formats get their default palette.
    void SetPixelFormat(TPixelFormat Format);

    // Row y (0 = top); the pointer stays valid until size or format change.
    std::uint8_t* ScanLine(int Row) { return FPixels.data() + std::size_t(Row) * FStride; }
    const std::uint8_t* ScanLine(int Row) const { return FPixels.data() + std::size_t(Row) * FStride; }
    // Bytes per row, padded to a multiple of 4.
    std::size_t RowStride() const { return FStride; }

    // Palette of the indexed formats (empty for the others).
    const TPalette& Palette() const { return FPalette; }
    int PaletteCount() const { return int(FPalette.size()); }
    // Replaces the palette without touching the pixel indexes (readers use this). Entries
    // beyond what the format can index are dropped; formats above 8 bits keep no palette.
    // Pixels whose index has no entry read as black.
    void SetPalette(TPalette Palette);

    // A monochrome bitmap is one bit with the palette black, white. Setting the flag converts
    // the pixels to black and white; clearing it keeps pixels and palette.
    bool Monochrome() const { return FMonochrome; }
    void SetMonochrome(bool Value);

    // Transparent colour declared by a reader (top byte 0).
    void SetTransparentColor(TColor Color);
    void ClearTransparentColor();
    bool HasDeclaredTransparentColor() const { return FHasTransparentColor; }
    // The bitmap model's transparent colour: declared colour, else white for a monochrome
    // bitmap, else the bottom-left pixel; always with TransparentColorMarker in the top byte.
    TColor TransparentColor() const;

    // Drawing surface.
    TColor BrushColor() const { return FBrushColor; }
    void SetBrushColor(TColor Color) { FBrushColor = Color; }
    // Fills the rectangle (clipped) with the brush colour; 32-bit pixels get alpha 0.
    void FillRect(const TRect& Rect);
    // Colour value of a pixel (top byte 0); clBlack outside the bitmap.
    TColor GetPixel(int X, int Y) const;
    // Sets a pixel to a colour, mapped to the nearest palette entry for indexed formats and
    // thresholded at mid-grey for one-bit; 32-bit pixels get alpha 0. Ignored outside.
    void SetPixel(int X, int Y, TColor Color);
    // Draws Source unscaled with its top-left at (X, Y), clipped, converted to this format.
    // Same format: bytes copied unchanged (32-bit alpha included).
    void Draw(int X, int Y, const TBitmap& Source);
    // Draws Source stretched into Dest (nearest neighbour), clipped, converted to this format.
    void StretchDraw(const TRect& Dest, const TBitmap& Source);

private:
    // Pixel storage whose bytes start unset: every constructor fills them anyway, and a
    // zero-fill first would be one more pass over a picture of hundreds of megabytes. Large
    // stores are asked for in huge pages where the system has them (one page fault per 2 MB).
    template <typename T> struct TUnsetAllocator : std::allocator<T> {
        template <typename U> struct rebind { using other = TUnsetAllocator<U>; };
        T* allocate(std::size_t Count) { return static_cast<T*>(AllocatePixels(Count * sizeof(T))); }
        void deallocate(T* Place, std::size_t Count) noexcept { FreePixels(Place, Count * sizeof(T)); }
        template <typename U> void construct(U* Place) noexcept { ::new (static_cast<void*>(Place)) U; }
        template <typename U, typename... TArgs> void construct(U* Place, TArgs&&... Args) {
            ::new (static_cast<void*>(Place)) U(std::forward<TArgs>(Args)...);
        }
    };

    static void* AllocatePixels(std::size_t Size);
    static void FreePixels(void* Place, std::size_t Size) noexcept;
    void Allocate(int Width, int Height, TPixelFormat Format);

    int FWidth = 0;
    int FHeight = 0;
    TPixelFormat FFormat = pf24bit;
    std::size_t FStride = 0;
    std::vector<std::uint8_t, TUnsetAllocator<std::uint8_t>> FPixels;
    TPalette FPalette;
    bool FMonochrome = false;
    bool FHasTransparentColor = false;
    TColor FTransparentColor = clWhite;
    TColor FBrushColor = clWhite;
    // Lazily built nearest-colour cache of the palette for per-pixel writes into indexed
    // formats; dropped whenever the palette or format changes, never shared between bitmaps.
    std::shared_ptr<TNearestColorMap> FColorMap;
    // The cache for pf4bit and pf8bit, nullptr for the other formats.
    TNearestColorMap* ColorMap();
};

// Throws ETessoraError with a clear message when a Width x Height image exceeds the limits;
// the message starts with What (a format's name), or with "Image" when none is given.
void CheckBitmapLimits(std::int64_t Width, std::int64_t Height, const char* What = nullptr);
