/*
 * Holds the out-of-line parts of the pixel accessor. The constructor caches each row address, the
 * palette and the palette's colour values. The slow paths serve the formats the inline getters
 * hand on: indexed pixels resolve through the cached palette, 15- and 16-bit pixels are widened
 * from their 16-bit word, and everything else is read through the bitmap's GetPixel.
 */
#include "engine/kbsQuickPixel.h"

#include "engine/TessoraError.h"

TQuickPixel::TQuickPixel(TBitmap& Bitmap) : FBitmap(Bitmap) {
    FScanLines.reserve(std::size_t(Bitmap.Height()));
    for (int y = 0; y < Bitmap.Height(); ++y) FScanLines.push_back(Bitmap.ScanLine(y));
    FPaletteCount = Bitmap.PaletteCount();
    // The palette and its colours are copied only when the bitmap reports one. Otherwise FColors
    // stays empty and IndexColor yields clBlack for every index.
    if (FPaletteCount > 0) {
        FPalette = Bitmap.Palette();
        FColors.reserve(FPalette.size());
        for (const TPaletteEntry& E : FPalette) FColors.push_back(PaletteEntryColor(E));
    }
}

std::uint16_t TQuickPixel::GetPaletteIndex(int X, int Y) const {
    const std::uint8_t* Row = FScanLines[std::size_t(Y)];
    // Only indexed formats have an index; every other format throws.
    switch (const TPixelFormat Format = GetPixelFormat()) {
    case pf1bit:
    case pf4bit:
    case pf8bit: return std::uint16_t(IndexedPixelAt(Row, X, Format));
    default: throw ETessoraError(TMsg::NoPaletteFormat, PixelFormatName(GetPixelFormat()));
    }
}

bool TQuickPixel::GetPaletteEntry(int X, int Y, TPaletteEntry& Entry) const {
    const std::uint16_t Index = GetPaletteIndex(X, Y);
    // With a short palette, an index past its end returns false and leaves Entry untouched.
    if (Index >= FPalette.size()) return false;
    Entry = FPalette[Index];
    return true;
}

TRGBTriple TQuickPixel::ExpandPacked(int X, int Y) const {
    const std::uint8_t* P = FScanLines[std::size_t(Y)] + 2 * std::size_t(X);
    // Pixels are little-endian 16-bit words with blue in the lowest five bits.
    const unsigned Word = unsigned(P[0]) | unsigned(P[1]) << 8;
    if (GetPixelFormat() == pf15bit)
        return {Expand5BitComponent(Word & 31), Expand5BitComponent((Word >> 5) & 31),
                Expand5BitComponent((Word >> 10) & 31)};
    // 16-bit pixels are 5-6-5: the word 0xF800 gives red from 31, with green 0 and blue 0.
    return {Expand5BitComponent(Word & 31), Expand6BitComponent((Word >> 5) & 63),
            Expand5BitComponent((Word >> 11) & 31)};
}

TRGBTriple TQuickPixel::GetRGBSlow(int X, int Y) const {
    switch (GetPixelFormat()) {
    case pf1bit:
    case pf4bit:
    case pf8bit: {
        TPaletteEntry E;
        // An index without a palette entry reads as an all-zero triple.
        if (!GetPaletteEntry(X, Y, E)) return {};
        return {E.peBlue, E.peGreen, E.peRed};
    }
    case pf15bit:
    case pf16bit: return ExpandPacked(X, Y);
    default: {  // no direct access: the drawing surface
        const TColor C = FBitmap.GetPixel(X, Y);
        return {ColorBlue(C), ColorGreen(C), ColorRed(C)};
    }
    }
}

TColor TQuickPixel::GetColorSlow(int X, int Y) const {
    switch (GetPixelFormat()) {
    case pf4bit:
    // pf1bit never reaches this point, because GetColor handles it inline.
    case pf8bit: return IndexColor(GetPaletteIndex(X, Y));
    case pf15bit:
    case pf16bit: {
        const TRGBTriple T = ExpandPacked(X, Y);
        return RGBToColor(T.rgbtRed, T.rgbtGreen, T.rgbtBlue);
    }
    default: return FBitmap.GetPixel(X, Y);
    }
}

std::uint32_t TQuickPixel::GetRawColorSlow(int X, int Y) const {
    switch (GetPixelFormat()) {
    case pf1bit:
    case pf4bit:
    case pf8bit: {
        TPaletteEntry E;
        if (!GetPaletteEntry(X, Y, E)) return 0;
        // Alpha is 255 - peFlags, so a flags byte of 0 gives an opaque 255.
        return std::uint32_t(E.peBlue) | std::uint32_t(E.peGreen) << 8 | std::uint32_t(E.peRed) << 16 |
               std::uint32_t(255 - E.peFlags) << 24;
    }
    case pf15bit:
    case pf16bit: {
        const TRGBTriple T = ExpandPacked(X, Y);
        // Packed pixels carry no alpha, so the top byte stays 0.
        return std::uint32_t(T.rgbtBlue) | std::uint32_t(T.rgbtGreen) << 8 | std::uint32_t(T.rgbtRed) << 16;
    }
    default: {  // drawing surface pixel with red and blue swapped, top byte kept
        const TColor C = FBitmap.GetPixel(X, Y);
        // Example: C = 0x00332211 (red 0x11, blue 0x33) gives 0x00112233, with blue now in the
        // lowest byte.
        return (C & 0xFF00FF00u) | (C & 0xFF) << 16 | (C >> 16 & 0xFF);
    }
    }
}

void TQuickPixel::ThrowGetBitFormat() { throw ETessoraError(TMsg::GetBitNeedsOneBit); }

void TQuickPixel::ThrowSetBitFormat() { throw ETessoraError(TMsg::SetBitNeedsOneBit); }
