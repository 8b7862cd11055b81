/*
 * Turns a source's pixels into visibility levels row by row, and copies any rectangle of the
 * source into a 32-bit bitmap with that visibility as its alpha. TPixelVisibility does its
 * per-format setup once, in the constructor, so that Row can then be called for any row.
 * VisibleRegion uses it only for the rows that overlap the source.
 */
#include "engine/PixelVisibility.h"

#include "engine/kbsQuickPixel.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The key bytes are stored blue, green, red, top, the same order in which Row compares pixel
// bytes. Indexed formats instead get a yes or no for each of the 256 indices, so that Row needs
// one table lookup per pixel.
TPixelVisibility::TPixelVisibility(const TBitmap& Source, std::optional<TColor> Key) : FSource(Source), FKey(Key) {
    if (!Key) return;
    FKeyBytes[0] = ColorBlue(*Key), FKeyBytes[1] = ColorGreen(*Key), FKeyBytes[2] = ColorRed(*Key);
    FKeyBytes[3] = std::uint8_t(*Key >> 24);
    switch (Source.PixelFormat()) {
    case pf1bit:
    case pf4bit:
    case pf8bit: {
        // An index past the palette reads as black, as the pixel accessor reads it.
        const TPalette& Palette = Source.Palette();
        for (std::size_t i = 0; i < FKeyIndex.size(); ++i)
            FKeyIndex[i] = (i < Palette.size() ? PaletteEntryColor(Palette[i]) : clBlack) == *Key;
        break;
    }
    case pf24bit:
    case pf32bit: break;
    default: FPixels = std::make_unique<TQuickPixel>(const_cast<TBitmap&>(Source)); break;
    }
}

TPixelVisibility::~TPixelVisibility() = default;

bool TPixelVisibility::Row(int Y, std::uint8_t* Alpha) const {
    const int W = FSource.Width();
    const std::uint8_t* Row = FSource.ScanLine(Y);
    // 24- and 32-bit rows (nearly all sources) are compared in place byte by byte, so most
    // pixels are told apart by their blue byte alone. Their pixels carry a top byte of 0
    // (24-bit) or their alpha (32-bit) to compare with the key's.
    const std::uint8_t* K = FKeyBytes;
    const auto IsKey = [K](const std::uint8_t* P, std::uint8_t Top) {
        return P[0] == K[0] && P[1] == K[1] && P[2] == K[2] && Top == K[3];
    };
    // All starts at 255 and is ANDed with every value written. It stays 255 only if each pixel is
    // fully seen: a single pixel of 254 makes it 254.
    unsigned All = 255;
    switch (FSource.PixelFormat()) {
    case pf24bit:
        // A 24-bit pixel's top byte counts as 0. A key with a non-zero top byte therefore matches
        // nothing, and the whole row is seen.
        if (!FKey || K[3] != 0) {
            std::memset(Alpha, 255, std::size_t(W));
            return true;
        }
        for (int x = 0; x < W; ++x) All &= Alpha[x] = IsKey(Row + 3 * x, 0) ? 0 : 255;
        break;
    case pf32bit:
        for (int x = 0; x < W; ++x) {
            const std::uint8_t* P = Row + 4 * x;
            // Without a key, the alpha passes through as the visibility. A key match also needs
            // the pixel's alpha to equal the key's top byte.
            All &= Alpha[x] = (FKey && IsKey(P, P[3])) ? 0 : P[3];
        }
        break;
    case pf1bit:
    case pf4bit:
    case pf8bit: {
        if (!FKey) {
            std::memset(Alpha, 255, std::size_t(W));
            return true;
        }
        const TPixelFormat Format = FSource.PixelFormat();
        for (int x = 0; x < W; ++x) All &= Alpha[x] = FKeyIndex[IndexedPixelAt(Row, x, Format)] ? 0 : 255;
        break;
    }
    default: {
        if (!FKey) {
            std::memset(Alpha, 255, std::size_t(W));
            return true;
        }
        for (int x = 0; x < W; ++x) All &= Alpha[x] = FPixels->GetColor(x, Y) == *FKey ? 0 : 255;
        break;
    }
    }
    return All == 255;
}

TBitmap VisibleRegion(const TBitmap& Source, std::optional<TColor> Key, int Left, int Top, int Width, int Height) {
    TBitmap Region(Width, Height, pf32bit);
    Region.SetBrushColor(clBlack);
    Region.FillRect({0, 0, Width, Height});
    Region.Draw(-Left, -Top, Source);
    // Only the overlap with the source gets visibility. For example, with Left = -2, Width = 10
    // and a source 5 pixels wide, X0 = 0 and X1 = 5, and source column 0 lands in region column 2.
    const int X0 = std::max(Left, 0), X1 = std::min(Left + Width, Source.Width());
    const int Y0 = std::max(Top, 0), Y1 = std::min(Top + Height, Source.Height());
    if (X0 >= X1) return Region;
    const TPixelVisibility Visibility(Source, Key);
    // Sized to the whole source width, because Row writes a value for every pixel of the row, not
    // just the overlap.
    std::vector<std::uint8_t> Alpha(std::size_t(Source.Width()));
    for (int y = Y0; y < Y1; ++y) {
        Visibility.Row(y, Alpha.data());
        std::uint8_t* Out = Region.ScanLine(y - Top);
        for (int x = X0; x < X1; ++x) {
            std::uint8_t* P = Out + 4 * (x - Left);
            // A hidden pixel is zeroed in all four bytes, so no colour is left under it. A seen
            // pixel keeps its drawn colour and takes its visibility as its alpha.
            if (Alpha[std::size_t(x)] == 0)
                std::memset(P, 0, 4);
            else
                P[3] = Alpha[std::size_t(x)];
        }
    }
    return Region;
}
