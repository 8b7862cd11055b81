#pragma once
// The conversion run: turns every source image of a list into icon images of the chosen
// sizes and depths, each with its AND mask, and writes them as icon files.
#include "engine/Bitmap.h"
#include "engine/gTessoraTypes.h"
#include "engine/srGraphics.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Working pixel format of a depth: the fitted image of a size is made in it, and the
// finished image is set to it. Black-and-white and grey images are held as 24-bit images.
TPixelFormat DstPixelToPixelFormat(TDstPixel Depth);

class TTessoraConverter {
public:
    // Receives the message of an icon-writer error; that icon file is then not saved.
    using TWarningEvent = std::function<void(const std::string& Message)>;

    // Files must stay alive and unchanged for the whole run: it is read, not copied.
    TTessoraConverter(const std::vector<std::string>& Files, TConvertProgressEvent OnProgress, std::string OutputFolder,
                      TDstPixels Depths, TSizeArray Sizes, std::int32_t SizeCount, TTransparencySettings Transparency,
                      bool SeparateFiles, bool OneFile, bool Overwrite, bool ShrinkToFit, bool ZoomToFit,
                      TStretchFilter Filter);
    virtual ~TTessoraConverter() = default;

    TTessoraConverter(const TTessoraConverter&) = delete;
    TTessoraConverter& operator=(const TTessoraConverter&) = delete;

    // Without a handler, icon-writer errors are printed on stderr.
    void SetOnWarning(TWarningEvent OnWarning) { FOnWarning = std::move(OnWarning); }

    // Converts every file of the list in order. Missing and unreadable files are skipped
    // (see SkippedFiles); any other error ends the run as an ETessoraError.
    void Run();

    // Files of the last Run that were missing or could not be read as images, in list order.
    const std::vector<std::string>& SkippedFiles() const { return FSkippedFiles; }
    const std::string& CurrentFile() const { return FCurrentFile; }

    // Converts one file; returns false when it could not be loaded (nothing was reported).
    bool ConvertFile(const std::string& FileName, std::int32_t FileIndex, std::int32_t FileCount);

    // Target size of a size record for a source: the source's size for "As Is", each side
    // capped at 255 (icon directories hold one byte per side).
    TSize GetTargetSize(const TSize& Size, const TBitmap& Source) const;
    // The chosen depths for a source, highest first, "As Is" replaced by the source's depth.
    TPixelFormatArray GetDepthList(const TBitmap& Source) const;
    // Output path without extension, in the output folder or beside the source.
    std::string GetOutputBase(const std::string& FileName) const;
    // "32x32x256" and the like, for suffixed file names.
    static std::string GetSizeSuffix(std::int32_t W, std::int32_t H, TDstPixel Depth);
    // True when FileName does not exist or overwriting is allowed.
    bool CanWriteFile(const std::string& FileName) const;

    // Key colour of a source by the transparency mode. A colour declared by the source's
    // reader is returned without the bitmap model's marker byte, so that it matches the
    // pixels of that colour.
    TColor GetTransparentKey(const TBitmap& Source) const;
    // False when the mode makes no colour transparent (only the alpha channel acts).
    bool HasTransparentKey() const;

    // SourceMask becomes a one-bit mask of Source: 1 where the pixel equals Key in all
    // 32 bits, or where a 32-bit pixel has alpha 0. No Key: the alpha rule alone.
    static void BuildMask(const TBitmap& Source, TBitmap& SourceMask, std::optional<TColor> Key);
    // Fits Source and its mask into a W x H image of the given format: shrunk or zoomed
    // (keeping the aspect ratio) or unscaled, centred; uncovered pixels are transparent and
    // black, and a 32-bit image's alpha follows the mask exactly.
    static void FitImage(const TBitmap& Source, const TBitmap& SourceMask, TBitmap& Fitted, TBitmap& FittedMask,
                         std::int32_t W, std::int32_t H, TPixelFormat PixelFormat, bool ShrinkToFit, bool ZoomToFit,
                         TStretchFilter Filter);
    // Black and white by grey intensity: above 150 is white.
    static void MakeMonochrome(const TBitmap& Fitted, TBitmap& Target);
    // Grey levels mapped to the halftone palette (Target ends as pf8bit).
    static void MakeGrayscale(const TBitmap& Fitted, TBitmap& Target);

private:
    struct TFileWork;

    void MakeImages(TFileWork& Work, const std::string& FileName, std::int32_t FileIndex, std::int32_t FileCount);
    void SaveSeparateFiles(TFileWork& Work, const std::string& FileName, std::int32_t FileIndex,
                           std::int32_t FileCount);
    void SaveOneFile(TFileWork& Work, const std::string& FileName, std::int32_t FileIndex, std::int32_t FileCount);
    // Writes the icon into Stream and saves it, unless the writer reported an error.
    bool SaveIcon(const std::string& Name, const std::vector<const TBitmap*>& Images,
                  const std::vector<const TBitmap*>& Masks, const std::vector<int>& MaskIndex);
    void EnsureOutputFolder();
    void Report(const std::string& FileName, std::int32_t FileIndex, std::int32_t SizeIndex, std::int32_t DepthIndex,
                std::int32_t FileCount, std::int32_t DepthCount, TConvertStage Stage) const;
    std::int32_t UsableSizeCount() const;
    void CheckSizes() const;

    const std::vector<std::string>& FFiles;
    TConvertProgressEvent FOnProgress;
    std::string FCurrentFile;
    std::string FOutputFolder;
    TDstPixels FDepths;
    TSizeArray FSizes;
    std::int32_t FSizeCount;
    TTransparencySettings FTransparency;
    bool FOverwrite;
    bool FOneFile;
    bool FSeparateFiles;
    bool FShrinkToFit;
    bool FZoomToFit;
    TStretchFilter FFilter;

    TWarningEvent FOnWarning;
    std::vector<std::string> FSkippedFiles;
    bool FOutputFolderReady = false;
};
