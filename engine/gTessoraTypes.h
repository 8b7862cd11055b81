#pragma once
// Types shared by the converter and its callers: output depths, size lists, transparency
// settings, the settings of one conversion, and the progress report with its stage codes.
#include "engine/Bitmap.h"
#include "engine/Resampler.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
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
// The large icon: a 256 x 256 record is the one size above 255 that is kept (its directory
// entry holds 0 for each side); every other side is capped at 255.
constexpr std::int32_t LargeIconSide = 256;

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

// The largest source a conversion reads unless told otherwise, in pixels, as other image tools
// bound theirs: a decoded image of this size is 384 MB at 24 bits.
constexpr std::uint64_t DefaultMaxSourcePixels = 128'000'000;

// Everything one conversion run is told, read once when it starts. The defaults are those
// of a first start of the program.
struct TConvertSettings {
    std::string OutputFolder;  // empty: each icon is written next to its source
    TDstPixels Depths{dp32bit};
    TSizeArray Sizes{{64, 64}, {48, 48}, {32, 32}, {24, 24}, {16, 16}};  // in the order to produce
    TTransparencySettings Transparency{tmLeftTop, clBlack};
    bool SeparateFiles = false;  // one suffixed icon file per image
    bool OneFile = true;         // one icon file holding all images of a source
    bool Overwrite = true;       // replace output files that exist
    bool ShrinkToFit = true;     // shrink larger sources, keeping the aspect ratio
    bool ZoomToFit = true;       // enlarge smaller sources, keeping the aspect ratio
    TStretchFilter Filter = sfMitchell;
    bool SoftAlpha = true;        // 32-bit images keep the filtered alpha (else 0 or 255); mask where alpha < 128
    bool LinearLight = false;     // filter in linear light (sRGB decoded before, encoded after)
    bool PngLargeImages = false;  // 32-bit 256 x 256 images as RGBA PNG streams instead of bitmaps
    // Unsharp-mask amount for images of 48 px and below after resampling; 0: not sharpened.
    double Sharpen = 0;
    // A favicon set per source (favicon.ico, PNGs for phones and web apps, a web manifest): into
    // FaviconFolder, in a folder of its own per source named after it when FaviconPerSource;
    // with no folder, into "<output base>-favicon".
    bool FaviconSet = false;
    std::string FaviconFolder;
    bool FaviconPerSource = false;
    bool IcnsFile = false;    // also write a macOS icon file (.icns) of 16 to 1024 pixels
    bool CursorFile = false;  // also write all images of a source as a cursor file (.cur)
    // The cursor's hotspot in the source's pixels, scaled to each image; -1: the source's centre.
    std::int32_t HotspotX = -1;
    std::int32_t HotspotY = -1;
    std::uint64_t MaxSourcePixels = DefaultMaxSourcePixels;  // larger sources are refused unread; 0: no limit
};

// Stages of a conversion reported through the progress callback, in the order they occur
// for one file.
enum TConvertStage : std::uint8_t {
    sSTART = 0,             // before a file of the list is looked at
    sSTART_CREATEMAPS = 1,  // before one icon image is made
    sEND_CREATEMAPS = 2,    // after it is made
    sSTART_SAVE = 3,        // before one separate icon file is saved (also when skipped)
    sEND_SAVE = 4,          // after it was written
    sSTART_SAVESINGLE = 5,  // before the icon file with all images is written
    sEND_SAVESINGLE = 6,    // after it was written
    sEND = 7                // after a file that exists has been processed
};

// Name of a stage as the progress log prints it ("sSTART" ...); empty for unknown codes.
inline std::string ConvertStageName(std::uint8_t Stage) {
    static const char* const Names[] = {"sSTART",    "sSTART_CREATEMAPS", "sEND_CREATEMAPS", "sSTART_SAVE",
                                        "sEND_SAVE", "sSTART_SAVESINGLE", "sEND_SAVESINGLE", "sEND"};
    return Stage < std::size(Names) ? Names[Stage] : std::string();
}

// One progress report of the converter. SizeIndex and DepthIndex are the size and depth of
// the image being made (stages 1 and 2), or the image number and the number of masks made
// (stages 3 and 4); the counts are 0 in stages 0 and 7. The two output options of the run
// travel with it, so that the report alone gives the progress of the run.
struct TConvertReport {
    std::int32_t FileIndex = 0;
    std::int32_t SizeIndex = 0;
    std::int32_t DepthIndex = 0;
    std::int32_t FileCount = 0;
    std::int32_t SizeCount = 0;
    std::int32_t DepthCount = 0;
    std::uint8_t Stage = sSTART;
    bool SeparateFiles = false;
    bool OneFile = false;
    std::string FileName;
};

using TConvertProgressEvent = std::function<void(const TConvertReport& Report)>;
