#pragma once
// Writing Windows icon files (.ico): one or many images, each a colour bitmap with its
// one-bit AND mask, into a memory stream that the caller saves.
#include "engine/Bitmap.h"
#include "engine/Stream.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using TIconWarningEvent = std::function<void(const std::string& Message)>;

// Writes Count images: Images[i] with the mask Masks[MaskIndex[i]]. The stream ends up holding
// exactly the icon file. Returns true when the icon was written completely; errors go to
// OnWarning (stderr when empty), never out.
bool WriteIcons(const std::vector<const TBitmap*>& Images, const std::vector<const TBitmap*>& Masks,
                const std::vector<int>& MaskIndex, std::uint16_t Count, TMemoryStream& Stream,
                const TIconWarningEvent& OnWarning = {});

// An icon file with exactly one image.
bool WriteIcon(const TBitmap& Image, const TBitmap& Mask, TMemoryStream& Stream,
               const TIconWarningEvent& OnWarning = {});
