#pragma once
// Writers of common image files, for tools and tests (the analyzer's --out, fuzz seeds).
#include "engine/Bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

// PNG bytes of a bitmap of any pixel format: indexed formats keep their palette and bit
// depth, pf32bit keeps its alpha as an RGBA image, every other format becomes RGB.
// Throws ETessoraError for an empty bitmap.
std::vector<std::uint8_t> EncodePng(const TBitmap& Bitmap);

// PNG bytes of an icon image for a PNG-coded icon entry, which has no mask of its own:
// always 8-bit RGBA (colour type 6), the only PNG coding Windows draws right in an icon. A
// 32-bit image keeps its alpha as held (the converter keeps alpha and mask in step); any other
// image gets the mask (bit 1 = transparent) as alpha.
// Throws ETessoraError for an empty image or a mask of another size.
std::vector<std::uint8_t> EncodeIconPng(const TBitmap& Image, const TBitmap& Mask);

// Writes EncodePng's bytes to FileName, replacing the file only when complete.
// Throws ETessoraError when the file cannot be written.
void SavePng(const TBitmap& Bitmap, const std::string& FileName);
