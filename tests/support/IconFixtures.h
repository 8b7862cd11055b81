#pragma once
// Small icon images for the tests of the checks, the repair and the command line.
#include "engine/Bitmap.h"

#include <cstdint>

// A red disc of Side pixels on clear ground at 32 bits: alpha 255 inside, 0 (and black)
// outside, and its AND mask, set outside.
inline void DiscImage(int Side, TBitmap& Image, TBitmap& Mask) {
    Image = TBitmap(Side, Side, pf32bit);
    Mask = TBitmap(Side, Side, pf1bit);
    Mask.SetMonochrome(true);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            const int dx = 2 * x + 1 - Side, dy = 2 * y + 1 - Side;
            const bool Inside = dx * dx + dy * dy < Side * Side;
            std::uint8_t* P = Image.ScanLine(y) + 4 * x;
            P[0] = 0, P[1] = 0, P[2] = Inside ? 200 : 0, P[3] = Inside ? 255 : 0;
            SetRowBit(Mask.ScanLine(y), x, !Inside);
        }
}
