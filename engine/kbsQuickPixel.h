#pragma once
// Fast per-pixel access to one bitmap: the row addresses and the palette are fetched once,
// then pixels are read and written by position as palette index, bit, colour value, raw
// 32-bit value (B, G, R, A from the low byte up) or RGB triple.
//
// The accessor describes the bitmap as it was when it was created: make it after the bitmap
// has its final size, format and palette, and drop it before they change. Coordinates are
// not checked (x from the left, y from the top, both inside the bitmap).
#include "engine/Bitmap.h"

#include <cstdint>
#include <vector>

struct TRGBTriple {
    std::uint8_t rgbtBlue = 0;
    std::uint8_t rgbtGreen = 0;
    std::uint8_t rgbtRed = 0;
    friend bool operator==(const TRGBTriple&, const TRGBTriple&) = default;
};

class TQuickPixel final {
public:
    explicit TQuickPixel(TBitmap& Bitmap);
    TQuickPixel(const TQuickPixel&) = delete;
    TQuickPixel& operator=(const TQuickPixel&) = delete;

    TPixelFormat GetPixelFormat() const { return FBitmap.PixelFormat(); }

    // Palette index of pf1bit, pf4bit and pf8bit pixels; throws ETessoraError for the others.
    std::uint16_t GetPaletteIndex(int X, int Y) const;
    // The palette entry of the pixel; false (Entry untouched) when the index has no entry.
    bool GetPaletteEntry(int X, int Y, TPaletteEntry& Entry) const;

    // One-bit bitmaps only; other formats throw ETessoraError.
    bool GetBit(int X, int Y) const {
        if (GetPixelFormat() != pf1bit) ThrowGetBitFormat();
        return RowBit(FScanLines[std::size_t(Y)], X);
    }
    void SetBit(int X, int Y, bool Value) {
        if (GetPixelFormat() != pf1bit) ThrowSetBitFormat();
        SetRowBit(FScanLines[std::size_t(Y)], X, Value);
    }

    TRGBTriple GetRGB(int X, int Y) const {
        switch (GetPixelFormat()) {
        case pf24bit:
        case pf32bit: {
            const std::uint8_t* P = Pixel(X, Y);
            return {P[0], P[1], P[2]};
        }
        default: return GetRGBSlow(X, Y);
        }
    }

    // Colour value (red in the low byte). A pf32bit pixel keeps its alpha in the top byte.
    TColor GetColor(int X, int Y) const {
        switch (GetPixelFormat()) {
        case pf1bit: return IndexColor(RowBit(FScanLines[std::size_t(Y)], X));
        case pf24bit: {
            const std::uint8_t* P = Pixel(X, Y);
            return TColor(P[2]) | TColor(P[1]) << 8 | TColor(P[0]) << 16;
        }
        case pf32bit: {
            const std::uint8_t* P = Pixel(X, Y);
            return TColor(P[2]) | TColor(P[1]) << 8 | TColor(P[0]) << 16 | TColor(P[3]) << 24;
        }
        default: return GetColorSlow(X, Y);
        }
    }

    // Raw value: blue in the low byte, then green, red and alpha.
    std::uint32_t GetRawColor(int X, int Y) const {
        switch (GetPixelFormat()) {
        case pf24bit: {
            const std::uint8_t* P = Pixel(X, Y);
            return std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 | std::uint32_t(P[2]) << 16;
        }
        case pf32bit: {
            const std::uint8_t* P = Pixel(X, Y);
            return std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 | std::uint32_t(P[2]) << 16 |
                   std::uint32_t(P[3]) << 24;
        }
        default: return GetRawColorSlow(X, Y);
        }
    }

    // pf32bit takes the colour's top byte as alpha (so clBlack writes alpha 0); formats other
    // than 24 and 32 bits go through the bitmap's drawing surface (nearest palette colour).
    void SetColor(int X, int Y, TColor Color) {
        switch (GetPixelFormat()) {
        case pf24bit:
            Store3(Pixel(X, Y), std::uint8_t(Color >> 16), std::uint8_t(Color >> 8), std::uint8_t(Color));
            break;
        case pf32bit:
            Store4(Pixel(X, Y), std::uint8_t(Color >> 16), std::uint8_t(Color >> 8), std::uint8_t(Color),
                   std::uint8_t(Color >> 24));
            break;
        default: FBitmap.SetPixel(X, Y, Color & 0x00FFFFFF);
        }
    }

    // pf32bit gets alpha 255.
    void SetRGB(int X, int Y, TRGBTriple RGB) {
        switch (GetPixelFormat()) {
        case pf24bit: Store3(Pixel(X, Y), RGB.rgbtBlue, RGB.rgbtGreen, RGB.rgbtRed); break;
        case pf32bit: Store4(Pixel(X, Y), RGB.rgbtBlue, RGB.rgbtGreen, RGB.rgbtRed, 255); break;
        default: FBitmap.SetPixel(X, Y, RGBToColor(RGB.rgbtRed, RGB.rgbtGreen, RGB.rgbtBlue));
        }
    }

    void SetRawColor(int X, int Y, std::uint32_t Raw) {
        switch (GetPixelFormat()) {
        case pf24bit: Store3(Pixel(X, Y), std::uint8_t(Raw), std::uint8_t(Raw >> 8), std::uint8_t(Raw >> 16)); break;
        case pf32bit:
            Store4(Pixel(X, Y), std::uint8_t(Raw), std::uint8_t(Raw >> 8), std::uint8_t(Raw >> 16),
                   std::uint8_t(Raw >> 24));
            break;
        default: FBitmap.SetPixel(X, Y, RGBToColor(std::uint8_t(Raw >> 16), std::uint8_t(Raw >> 8), std::uint8_t(Raw)));
        }
    }

    // What the accessor fetched at construction.
    const std::vector<std::uint8_t*>& ScanLines() const { return FScanLines; }
    int PaletteCount() const { return FPaletteCount; }
    const std::vector<TPaletteEntry>& Palette() const { return FPalette; }
    const std::vector<TColor>& Colors() const { return FColors; }

private:
    // Start of the pixel of a 24- or 32-bit row.
    std::uint8_t* Pixel(int X, int Y) const {
        return FScanLines[std::size_t(Y)] + std::size_t(X) * (GetPixelFormat() == pf32bit ? 4 : 3);
    }
    // An index beyond the palette (a short palette from a file) reads as black.
    TColor IndexColor(unsigned Index) const { return Index < FColors.size() ? FColors[Index] : clBlack; }
    static void Store3(std::uint8_t* P, std::uint8_t B, std::uint8_t G, std::uint8_t R) {
        P[0] = B, P[1] = G, P[2] = R;
    }
    static void Store4(std::uint8_t* P, std::uint8_t B, std::uint8_t G, std::uint8_t R, std::uint8_t A) {
        P[0] = B, P[1] = G, P[2] = R, P[3] = A;
    }

    TRGBTriple GetRGBSlow(int X, int Y) const;
    TColor GetColorSlow(int X, int Y) const;
    std::uint32_t GetRawColorSlow(int X, int Y) const;
    // Components of a 15- or 16-bit pixel, widened to 8 bits.
    TRGBTriple ExpandPacked(int X, int Y) const;
    [[noreturn]] static void ThrowGetBitFormat();
    [[noreturn]] static void ThrowSetBitFormat();

    TBitmap& FBitmap;
    std::vector<std::uint8_t*> FScanLines;
    std::int32_t FPaletteCount = 0;
    std::vector<TPaletteEntry> FPalette;
    std::vector<TColor> FColors;
};
