#pragma once
// The first bytes every file of a reader starts with, so a file can be refused from its head
// before the rest of it is read into memory.
#include "engine/formats/FormatReader.h"

#include <cstddef>
#include <cstdint>

// Bytes of the head that StartsLikeFormat looks at.
constexpr std::size_t SignatureHeadSize = 16;

// False when Head (the first Size bytes of a file, at most SignatureHeadSize) cannot start a
// file that Reader decodes. Readers whose formats have no fixed signature accept any head.
bool StartsLikeFormat(TGraphicReader Reader, const std::uint8_t* Head, std::size_t Size);
