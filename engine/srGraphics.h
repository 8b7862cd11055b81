#pragma once
// Image operations of the engine: loading any registered file format into a bitmap, copying,
// centring, and shrinking or enlarging to a box with a named resampling filter.
#include "engine/Bitmap.h"
#include "engine/Resampler.h"
#include "engine/Stream.h"
#include "engine/formats/FormatReader.h"
#include "engine/formats/Registry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Entry of an extension (with or without the dot, any letter case), or nullptr.
const TFileFormat* FindFileFormat(const std::string& Extension);
// Every registered extension, lower case without the dot, in registration order.
std::vector<std::string> RegisteredExtensions();
// The extensions of the formats that have a reader (some are registered without one), in
// registration order: what the program offers to open.
std::vector<std::string> ReadableExtensions();
// One entry of a file dialog's filter: a description in English (the interface may translate
// it) and its extensions, lower case without the dot, sorted.
struct TFileFilterEntry {
    std::string Description;
    std::vector<std::string> Extensions;
};
// The open dialog's entries: "All images" with every readable extension first, then one
// entry per readable format in registration order.
std::vector<TFileFilterEntry> OpenDialogFilterEntries();
// One entry per reader class, in the order of each class's first extension, no "All" entry.
std::vector<TFileFilterEntry> CompactFilterEntries();

// Largest source file read: a picture at the bitmap limits with 16-bit RGBA samples stored
// raw, plus room for headers and metadata. Anything larger cannot be an image we could load.
constexpr std::uint64_t MaxSourceFileSize = MaxBitmapPixels * 8 + (std::uint64_t(64) << 20);

// What a path given as a source is. Unusable paths (a folder, a symbolic link loop, a device)
// get the reason in Problem.
enum class TSourcePathState : std::uint8_t { RegularFile, NotFound, Unusable };
TSourcePathState CheckSourcePath(const std::string& FileName, std::string& Problem);

bool LoadGraphicFile(const std::string& FileName, std::unique_ptr<TGraphic>& Graphic, std::string& Error);
bool LoadGraphicFromStream(TMemoryStream& Stream, const std::string& Extension, std::unique_ptr<TGraphic>& Graphic,
                           std::string& Error);
bool GraphicToBitmap(const TGraphic* Graphic, TBitmap& Target);
// Loads any registered format as a bitmap; false, with the reader's message in Error, when
// the file cannot be read or its image cannot be drawn as a bitmap.
bool LoadImageAsBitmap(const std::string& FileName, TBitmap& Target, std::string& Error);
bool LoadImageAsBitmap(const std::string& FileName, TBitmap& Target);
// As LoadImageAsBitmap; a drawing (SVG) also hands over itself in Drawing, so that icons can be
// rendered at their own sizes instead of resampled from the bitmap. Drawing is empty otherwise.
bool LoadImageAsBitmap(const std::string& FileName, TBitmap& Target, std::shared_ptr<const TVectorDrawing>& Drawing,
                       std::string& Error);

void CopyBitmap(const TBitmap& Source, TBitmap& Target);
// Where DrawCentered puts the top-left of a SourceWidth x SourceHeight image on a target.
void CenteredOffset(int SourceWidth, int SourceHeight, int TargetWidth, int TargetHeight, int& X, int& Y);
void DrawCentered(const TBitmap& Source, TBitmap& Target);
bool GetShrinkSize(const TBitmap* Bitmap, int BoxWidth, int BoxHeight, int& NewWidth, int& NewHeight);
// The size ZoomBitmapToFit stretches Bitmap to; false when it leaves Bitmap alone (empty, or
// larger than the box on either side). A bitmap that fills the box keeps its size.
bool GetZoomSize(const TBitmap* Bitmap, int BoxWidth, int BoxHeight, int& NewWidth, int& NewHeight);
void ShrinkBitmapToFit(TBitmap& Bitmap, int BoxWidth, int BoxHeight, TStretchFilter Filter);
void ZoomBitmapToFit(TBitmap& Bitmap, int BoxWidth, int BoxHeight, TStretchFilter Filter);
void StretchBitmap(int NewWidth, int NewHeight, TStretchFilter Filter, TBitmap& Bitmap, double Radius = 0);

// Stretches bitmaps of one size to NewWidth x NewHeight, the filter planned once for all of
// them; the sources stay unchanged. Without a filter, or when
// filtering fails, it stretches plainly, as StretchBitmap does. A bitmap of another size
// gets a plan of its own.
class TBitmapStretcher {
public:
    TBitmapStretcher(int SourceWidth, int SourceHeight, int NewWidth, int NewHeight, TStretchFilter Filter,
                     double Radius = 0);
    ~TBitmapStretcher();
    TBitmapStretcher(const TBitmapStretcher&) = delete;
    TBitmapStretcher& operator=(const TBitmapStretcher&) = delete;

    // What StretchBitmap makes of a copy of Source.
    TBitmap Stretch(const TBitmap& Source) const;

private:
    bool Fits(const TBitmap& Source) const;
    TBitmapStretcher ForSizeOf(const TBitmap& Source) const;

    int FSourceWidth, FSourceHeight, FNewWidth, FNewHeight;
    TStretchFilter FFilter;
    double FRadius;
    std::unique_ptr<TResampler> FResampler;  // none: plain stretching
};

void StretchGraphic(int NewWidth, int NewHeight, TStretchFilter Filter, TBitmap& Target, const TGraphic& Source,
                    double Radius = 0);
