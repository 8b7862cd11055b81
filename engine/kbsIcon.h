#pragma once
// Writing Windows icon files (.ico): one or many images, each a colour bitmap with its
// one-bit AND mask, into a memory stream that the caller saves.
#include "engine/Bitmap.h"
#include "engine/Stream.h"
#include "engine/gTessoraTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using TIconWarningEvent = std::function<void(const std::string& Message)>;

// Where a cursor points, in its image's pixels from the top-left.
struct THotspot {
    std::uint16_t X = 0;
    std::uint16_t Y = 0;
};

struct TIconWriteOptions {
    // 32-bit 256 x 256 images are written as RGBA PNG streams (as current Windows writes them)
    // instead of bitmaps with an AND mask; some readers (GNOME's image loader) cannot read
    // those. Images of lower depths stay bitmaps: Windows draws other PNG codings wrongly.
    bool PngLargeImages = false;
    // Image i is written as an RGBA PNG stream when PngImages[i] is true, whatever its size
    // (the repair keeps PNG-coded entries so).
    std::vector<bool> PngImages{};
    // Given: a cursor file (type 2) whose directory entries hold image i's hotspot where an
    // icon's hold planes and bit count. One per image.
    std::vector<THotspot> Hotspots{};
};

// Writes Count images: Images[i] with the mask Masks[MaskIndex[i]]. The stream ends up holding
// exactly the icon file. Sides are 1 to 256; a side of 256 is 0 in the directory entry.
// Returns true when the icon was written completely; errors go to OnWarning (stderr when
// empty), never out.
bool WriteIcons(const std::vector<const TBitmap*>& Images, const std::vector<const TBitmap*>& Masks,
                const std::vector<int>& MaskIndex, std::uint16_t Count, TMemoryStream& Stream,
                const TIconWarningEvent& OnWarning = {}, const TIconWriteOptions& Options = {});

// An icon file with exactly one image.
bool WriteIcon(const TBitmap& Image, const TBitmap& Mask, TMemoryStream& Stream,
               const TIconWarningEvent& OnWarning = {}, const TIconWriteOptions& Options = {});
