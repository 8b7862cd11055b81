#pragma once
// A compressed image cannot decode to more than a format-specific multiple of its size. Readers
// check the size a header declares against the bytes actually present before allocating, so
// a few bytes with a lying header cannot make them allocate a huge bitmap.
#include "engine/formats/ReaderError.h"

#include <cstddef>
#include <cstdint>
#include <string>

// True when FileSize bytes can hold Units units of decoded data at MaxRatio units per byte.
inline bool DataCanHold(std::uint64_t Units, std::size_t FileSize, std::uint64_t MaxRatio) {
    return Units / MaxRatio <= FileSize;
}

inline void CheckDataCanHold(std::uint64_t Units, std::size_t FileSize, std::uint64_t MaxRatio, const char* Format) {
    if (!DataCanHold(Units, FileSize, MaxRatio)) FailReading(Format, TMsg::FileTooSmallForDeclaredSize);
}
