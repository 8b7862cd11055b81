#pragma once
// Writing macOS icon files (.icns): one PNG stream per icon type, each type a pixel size
// (its "@2x" twin of half the point size shares the picture).
#include "engine/Bitmap.h"

#include <cstdint>
#include <map>
#include <vector>

struct TIcnsType {
    char Code[5];
    int Side;  // pixels
};

// The types macOS uses, in the order they are written: icp4 16, ic11 16@2x, icp5 32,
// ic12 32@2x, icp6 64, ic07 128, ic13 128@2x, ic08 256, ic14 256@2x, ic09 512, ic10 512@2x.
inline constexpr TIcnsType IcnsTypes[] = {{"icp4", 16},  {"ic11", 32},  {"icp5", 32},  {"ic12", 64},
                                          {"icp6", 64},  {"ic07", 128}, {"ic13", 256}, {"ic08", 256},
                                          {"ic14", 512}, {"ic09", 512}, {"ic10", 1024}};

// The pixel sizes of IcnsTypes, largest first, each once.
std::vector<int> IcnsSides();

// The file's bytes: the header, then every type of IcnsTypes whose size Images holds (pf32bit
// images, keyed by side) as an RGBA PNG stream. Throws ETessoraError when an image is missing.
std::vector<std::uint8_t> WriteIcns(const std::map<int, const TBitmap*>& Images);
