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

// PNG bytes of an icon image with its AND mask (bit 1 = transparent), for a PNG-coded icon
// entry, which has no mask of its own. A 32-bit image becomes RGBA with its alpha as held (the
// converter keeps alpha and mask in step). An indexed image stays a palette image; a 24-bit
// image becomes grey when its opaque pixels are all grey (the black-and-white and grey depths),
// else RGB. Their transparent pixels take a palette index, grey level or colour that no opaque
// pixel uses, named in tRNS; when none is free the image is written as RGBA.
// Throws ETessoraError for an empty image or a mask of another size.
std::vector<std::uint8_t> EncodeIconPng(const TBitmap& Image, const TBitmap& Mask);

// Writes EncodePng's bytes to FileName, replacing the file only when complete.
// Throws ETessoraError when the file cannot be written.
void SavePng(const TBitmap& Bitmap, const std::string& FileName);
