#pragma once
// What readers of icon files trip over, found in a file the analyzer has read; which image
// Windows shows at each size; and a repair that rewrites such a file so that every check
// passes.
#include "engine/Stream.h"
#include "engine/kbsDirectIcon.h"

#include <cstdint>
#include <string>
#include <vector>

enum class TIconFault : std::uint8_t {
    Unreadable,              // the file or an entry cannot be read at all
    HeaderReserved,          // idReserved is not 0
    HeaderType,              // idType is neither 1 (icon) nor 2 (cursor)
    SizeDisagrees,           // directory and image give different sizes
    LargeSideNotZero,        // a 256-pixel side is not 0 in the directory
    BitCountDisagrees,       // directory and image give different bit counts
    ColourCountDisagrees,    // bColorCount is not the image's palette size
    BytesDisagree,           // dwBytesInRes is not what the image needs
    DataPastEnd,             // the entry's data runs past the end of the file
    MaskMissing,             // a bitmap entry without AND mask
    MaskUnpadded,            // AND mask rows not padded to 4 bytes
    MaskShort,               // AND mask cut short
    MaskDisagreesWithAlpha,  // the mask shows pixels the alpha hides, or hides opaque ones
    ColourUnderTransparent,  // fully transparent pixels carry colour
    PngNotRgba,              // a PNG entry that is not 8-bit RGBA
    OrderPicksWorse,         // Windows enlarges a smaller image that comes first
    Duplicate,               // an exact copy of an earlier image: never shown
    HotspotOutside,          // a cursor's hotspot outside its image
};

// One finding. Entry is the image number from 0, or -1 for the file as a whole; Text names it
// in plain words, with "Icon #n: " before an entry's.
struct TIconProblem {
    int Entry = -1;
    TIconFault Fault = TIconFault::Unreadable;
    std::string Text;
};

// Every problem of the file Icon has read (LoadError: the text of a failed load, else empty).
// Reads only the bytes the analyzer holds; bounded by the file's size.
std::vector<TIconProblem> CheckIcon(const TDirectIcon& Icon, const std::string& LoadError = {});

// The sizes and display depths of the pick table.
inline constexpr int PickSizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
inline constexpr int PickDepths[] = {8, 32};

// One image as Windows' choice sees it: its directory size and its bits per pixel.
struct TPickCandidate {
    int Width = 0;
    int Height = 0;
    int Bits = 0;
};

// The entry Windows picks for a Width x Height request on a display of Depth bits, by the rule
// of LookupIconIdFromDirectoryEx: the least |dw| + |dh| (first such entry), then among the
// entries at exactly that distance the bit count nearest Depth, ties to the earlier. -1 when
// there is no entry.
int PickIconEntry(const std::vector<TPickCandidate>& Entries, int Width, int Height, int Depth);

// The candidates of the images Icon has read: the directory's size (0 standing for 256) and
// the image's own bit count (what the file loader reads), the directory's when the image has
// none.
std::vector<TPickCandidate> PickCandidates(const TDirectIcon& Icon);

struct TIconPick {
    int Size = 0;
    int Depth = 0;
    int Entry = -1;
    bool ScaledUp = false;  // the picked image is smaller than the size asked for
};

// The entry picked for every size of PickSizes at every depth of PickDepths, size by size;
// nothing for a cursor, which Windows picks by another rule.
std::vector<TIconPick> IconPickTable(const TDirectIcon& Icon);

// Rewrites the file Icon has read so that CheckIcon finds nothing: headers recomputed, masks
// made from alpha (the alpha from the mask where a 32-bit image has none), colour under
// transparent pixels cleared, PNG entries re-encoded as RGBA, exact copies dropped, larger images
// first. Changes gets one line per change. Throws ETessoraError when an image cannot be decoded
// (the file is then not repaired: nothing of it would be lost silently).
TMemoryStream RepairIcon(const TDirectIcon& Icon, std::vector<std::string>& Changes);
