#pragma once
// Types shared by the converter and its callers: output depths, size lists, transparency
// settings and the progress callback with its stage codes.
#include "engine/Bitmap.h"
#include "util/RunProgress.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// Colour depth of an output image; the ordinals are stored in settings and bit sets.
enum TDstPixel : std::uint8_t {
    dpAsItIs = 0,
    dp1bit = 1,
    dp4bit = 2,
    dpGray = 3,
    dp8bit = 4,
    dp24bit = 5,
    dp32bit = 6
};
constexpr int DstPixelCount = 7;

// A set of depths in one byte: depth d is bit d.
class TDstPixels {
public:
    constexpr TDstPixels() = default;
    constexpr TDstPixels(std::initializer_list<TDstPixel> Members) {
        for (TDstPixel d : Members) Include(d);
    }
    static constexpr TDstPixels FromBits(std::uint8_t Bits) {
        TDstPixels s;
        s.FBits = std::uint8_t(Bits & ((1u << DstPixelCount) - 1));
        return s;
    }

    constexpr bool Contains(TDstPixel D) const { return (FBits >> D) & 1u; }
    constexpr void Include(TDstPixel D) { FBits = std::uint8_t(FBits | (1u << D)); }
    constexpr void Exclude(TDstPixel D) { FBits = std::uint8_t(FBits & ~(1u << D)); }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr std::uint8_t Bits() const { return FBits; }
    friend constexpr bool operator==(TDstPixels, TDstPixels) = default;

private:
    std::uint8_t FBits = 0;
};

// Ordered list of depths to produce.
using TPixelFormatArray = std::vector<TDstPixel>;

// One icon resolution; a Width of -1 stands for the source's own size.
struct TSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};
using TSizeArray = std::vector<TSize>;
constexpr std::int32_t SourceSizeWidth = -1;

// How the transparent key colour of an image is found.
enum TTransparencyMode : std::uint8_t {
    tmFixedColor = 0,
    tmAsIs = 1,
    tmLeftTop = 2,
    tmRightTop = 3,
    tmLeftBottom = 4,
    tmRightBottom = 5,
    tmNone = 6  // no key colour: only fully transparent pixels of 32-bit sources
};

struct TTransparencySettings {
    TTransparencyMode Mode = tmFixedColor;
    TColor Color = clBlack;  // used by tmFixedColor only
};

// The stage codes sSTART..sEND and ConvertStageName come from util/RunProgress.h, where the
// run arithmetic shared with the front ends uses them.

// Progress callback: FileName, FileIndex, SizeIndex, DepthIndex, FileCount, SizeCount,
// DepthCount, Stage. See TTessoraConverter for what each stage passes.
using TConvertProgressEvent = std::function<void(
    const std::string& FileName, std::int32_t FileIndex, std::int32_t SizeIndex, std::int32_t DepthIndex,
    std::int32_t FileCount, std::int32_t SizeCount, std::int32_t DepthCount, std::uint8_t Stage)>;
