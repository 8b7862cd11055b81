#pragma once
// The conversion run: turns every source image of a list into icon images of the chosen
// sizes and depths, each with its AND mask, and writes them as icon files.
#include "engine/Bitmap.h"
#include "engine/gTessoraTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Working pixel format of a depth: the fitted image of a size is made in it, and the
// finished image is set to it. Black-and-white and grey images are made from a 24-bit fit
// and then coded honestly: one bit with black and white, eight bits with 256 greys.
TPixelFormat DstPixelToPixelFormat(TDstPixel Depth);

// Output naming, shared by the run and by callers that plan around its outputs.
// Output path without extension: in OutputFolder (empty: beside the source) the source's
// file name without its extension.
std::string GetOutputBase(const std::string& FileName, const std::string& OutputFolder);
// "32x32x256" and the like, for suffixed file names.
std::string GetSizeSuffix(std::int32_t W, std::int32_t H, TDstPixel Depth);
// Base + "_" + size suffix + ".ico": the separate icon file of one image.
std::string SeparateFileName(const std::string& Base, std::int32_t W, std::int32_t H, TDstPixel Depth);
// Base + ".ico": the icon file with all images of a source.
std::string OneFileName(const std::string& Base);
// The base whose separate file names Stem could be (without ".ico"): "a_16x16x32b" gives "a";
// nothing when Stem does not end in a size suffix.
std::optional<std::string> BaseOfSeparateName(const std::string& Stem);

// Target size of a size record for a source: the source's size for "As Is", each side
// capped at 255 (icon directories hold one byte per side).
TSize GetTargetSize(const TSize& Size, const TBitmap& Source);
// The chosen depths for a source, highest first, "As Is" replaced by the source's depth.
TPixelFormatArray GetDepthList(TDstPixels Depths, const TBitmap& Source);
// Key colour of a source by the transparency mode, or nothing when the mode makes no colour
// transparent (only the alpha channel acts). A colour declared by the source's reader comes
// without the bitmap model's marker byte, so that it matches the pixels of that colour.
std::optional<TColor> GetTransparentKey(const TTransparencySettings& Transparency, const TBitmap& Source);

// The icon images of one source, in icon order (each size, then each depth highest first),
// with the masks they use: image k's mask is Masks[MaskIndex[k]].
struct TIconImages {
    TPixelFormatArray Depths;  // the depth list of the source
    std::vector<TBitmap> Images;
    std::vector<TDstPixel> ImageDepths;  // the depth of each image
    std::vector<TBitmap> Masks;
    std::vector<int> MaskIndex;
};

// Told before (sSTART_CREATEMAPS) and after (sEND_CREATEMAPS) each image is made.
using TImageStepEvent =
    std::function<void(std::int32_t SizeIndex, std::int32_t DepthIndex, std::int32_t DepthCount, TConvertStage Stage)>;

// The images a run makes of one loaded source: the source's mask by the transparency
// settings, each size fitted once for its depths below 32 bits (a 32-bit image gets a fit
// and a mask of its own), each depth reduced from the fit. Writes nothing.
TIconImages MakeIconImages(const TBitmap& Source, const TConvertSettings& Settings, const TImageStepEvent& OnStep = {});

// A source file the run could not convert, and why.
struct TSkippedFile {
    std::string FileName;
    bool Missing = false;  // no file of that name (or a folder): the reason is then "No such file."
    std::string Reason;    // else the reader's message, e.g. "PNG: file is truncated."
    friend bool operator==(const TSkippedFile&, const TSkippedFile&) = default;
};

class TTessoraConverter {
public:
    // Receives the message of an icon-writer error; that icon file is then not saved.
    using TWarningEvent = std::function<void(const std::string& Message)>;

    // Files must stay alive and unchanged for the whole run: it is read, not copied.
    TTessoraConverter(const std::vector<std::string>& Files, TConvertProgressEvent OnProgress,
                      TConvertSettings Settings);
    virtual ~TTessoraConverter() = default;

    TTessoraConverter(const TTessoraConverter&) = delete;
    TTessoraConverter& operator=(const TTessoraConverter&) = delete;

    const TConvertSettings& Settings() const { return FSettings; }

    // Replaces the progress callback (before Run).
    void SetOnProgress(TConvertProgressEvent OnProgress) { FOnProgress = std::move(OnProgress); }
    // Without a handler, icon-writer errors are printed on stderr.
    void SetOnWarning(TWarningEvent OnWarning) { FOnWarning = std::move(OnWarning); }

    // Converts every file of the list in order. Missing and unreadable files are skipped
    // (see SkippedFiles); any other error ends the run as an ETessoraError.
    void Run();
    // Asks a Run (on another thread, or from a progress report) to end after the file it is
    // converting; the icons already written stay.
    void RequestStop() { FStopRequested = true; }
    // True when the last Run ended early because of RequestStop.
    bool Stopped() const { return FStopped; }
    // Files the last Run finished with (converted or skipped), in list order from the first.
    std::int32_t FilesDone() const { return FFilesDone; }

    // Files of the last Run that were missing or could not be read as images, in list order.
    const std::vector<TSkippedFile>& SkippedFiles() const { return FSkippedFiles; }
    const std::string& CurrentFile() const { return FCurrentFile; }

    // Converts one file; returns false, with the reader's reason, when it could not be loaded
    // (nothing was reported).
    bool ConvertFile(const std::string& FileName, std::int32_t FileIndex, std::int32_t FileCount, std::string& Reason);

    // The naming and selection rules above, with this run's settings.
    TSize GetTargetSize(const TSize& Size, const TBitmap& Source) const { return ::GetTargetSize(Size, Source); }
    TPixelFormatArray GetDepthList(const TBitmap& Source) const { return ::GetDepthList(FSettings.Depths, Source); }
    std::string GetOutputBase(const std::string& FileName) const {
        return ::GetOutputBase(FileName, FSettings.OutputFolder);
    }
    static std::string GetSizeSuffix(std::int32_t W, std::int32_t H, TDstPixel Depth) {
        return ::GetSizeSuffix(W, H, Depth);
    }
    // True when FileName does not exist or overwriting is allowed.
    bool CanWriteFile(const std::string& FileName) const;
    // The key colour of a source (black when the mode has none).
    TColor GetTransparentKey(const TBitmap& Source) const;
    // False when the mode makes no colour transparent (only the alpha channel acts).
    bool HasTransparentKey() const { return FSettings.Transparency.Mode != tmNone; }

    // SourceMask becomes a one-bit mask of Source: 1 where the pixel equals Key in all
    // 32 bits, or where a 32-bit pixel has alpha 0. No Key: the alpha rule alone.
    static void BuildMask(const TBitmap& Source, TBitmap& SourceMask, std::optional<TColor> Key);
    // Fits Source and its mask into a W x H image of the given format: shrunk or zoomed
    // (keeping the aspect ratio) or unscaled, centred; uncovered pixels are transparent and
    // black (all four bytes 0 in a 32-bit image), and a 32-bit image's alpha follows the mask
    // exactly. Filtering weights colours by visibility, so hidden pixels lend no colour to
    // visible ones. With SoftAlpha a 32-bit image keeps the filtered alpha of the source and
    // the mask is set where that alpha is below 128.
    static void FitImage(const TBitmap& Source, const TBitmap& SourceMask, TBitmap& Fitted, TBitmap& FittedMask,
                         std::int32_t W, std::int32_t H, TPixelFormat PixelFormat, bool ShrinkToFit, bool ZoomToFit,
                         TStretchFilter Filter, bool SoftAlpha = false);
    // Black and white by grey intensity: above 150 is white.
    static void MakeMonochrome(const TBitmap& Fitted, TBitmap& Target);
    // Grey levels mapped to the halftone palette (Target ends as pf8bit).
    static void MakeGrayscale(const TBitmap& Fitted, TBitmap& Target);
    // The same grey pixels coded with a palette of the 256 grey levels (index = level), as
    // grey icon images are written.
    static TBitmap WithGreyPalette(const TBitmap& GreyImage);

private:
    void SaveSeparateFiles(const TIconImages& Work, const std::string& Base, const std::string& FileName,
                           std::int32_t FileIndex, std::int32_t FileCount);
    void SaveOneFile(const TIconImages& Work, const std::string& Base, const std::string& FileName,
                     std::int32_t FileIndex, std::int32_t FileCount);
    // Writes the icon into Stream and saves it, unless the writer reported an error.
    bool SaveIcon(const std::string& Name, const std::vector<const TBitmap*>& Images,
                  const std::vector<const TBitmap*>& Masks, const std::vector<int>& MaskIndex);
    void EnsureOutputFolder();
    void Report(const std::string& FileName, std::int32_t FileIndex, std::int32_t SizeIndex, std::int32_t DepthIndex,
                std::int32_t FileCount, std::int32_t DepthCount, TConvertStage Stage) const;
    void CheckSizes() const;

    const std::vector<std::string>& FFiles;
    TConvertProgressEvent FOnProgress;
    std::string FCurrentFile;
    TConvertSettings FSettings;

    TWarningEvent FOnWarning;
    std::vector<TSkippedFile> FSkippedFiles;
    bool FOutputFolderReady = false;
    std::atomic<bool> FStopRequested{false};
    bool FStopped = false;
    std::int32_t FFilesDone = 0;
};
