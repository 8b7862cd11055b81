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

// Writes EncodePng's bytes to FileName, replacing the file only when complete.
// Throws ETessoraError when the file cannot be written.
void SavePng(const TBitmap& Bitmap, const std::string& FileName);
