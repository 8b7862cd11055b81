#pragma once
// The conversion run: turns every source image of a list into icon images of the chosen
// sizes and depths, each with its AND mask, and writes them as icon files.
#include "engine/Bitmap.h"
#include "engine/DecodeMemory.h"
#include "engine/gTessoraTypes.h"
#include "engine/kbsIcon.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class TVectorDrawing;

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
// Base + ".cur": the cursor file with all images of a source.
std::string CursorFileName(const std::string& Base);
// Base + ".icns": the macOS icon file of a source.
std::string IcnsFileName(const std::string& Base);
// The folder a source's favicon set goes into (see TConvertSettings::FaviconSet).
std::string FaviconFolderOf(const std::string& FileName, const TConvertSettings& Settings);
// The files of a favicon set.
inline constexpr const char* FaviconIcoName = "favicon.ico";
inline constexpr const char* FaviconSvgName = "icon.svg";
inline constexpr const char* FaviconManifestName = "site.webmanifest";
inline constexpr const char* FaviconLinksName = "head-links.html";
inline constexpr struct {
    const char* Name;
    int Side;
} FaviconPngs[] = {{"apple-touch-icon.png", 180}, {"icon-192.png", 192}, {"icon-512.png", 512}};
// The HTML lines that announce a favicon set (with its SVG when it has one), to paste into a
// page's head; paths from the site's root.
std::vector<std::string> FaviconLinks(bool WithSvg);
// The web manifest of a set for a site named Name.
std::string FaviconManifest(const std::string& Name);
// The base whose separate file names Stem could be (without ".ico"): "a_16x16x32b" gives "a";
// nothing when Stem does not end in a size suffix.
std::optional<std::string> BaseOfSeparateName(const std::string& Stem);

// Target size of a size record for a source: the source's size for "As Is", each side
// capped at 255 (icon directories hold one byte per side); a 256 x 256 record, the large
// icon, stays 256 x 256.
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

// Where the point X, Y of Source (in its pixels; -1 for the centre of that axis) lands on the
// Target image the run makes of it: scaled and centred as the fit places the source, and
// clamped to the image.
THotspot SourcePointOnImage(const TBitmap& Source, const TConvertSettings& Settings, const TSize& Target,
                            std::int32_t X, std::int32_t Y);

// Square 32-bit images of the given sides (any size, no cap at 255), made of Source as the run
// makes its 32-bit icon images: the same transparency, fit, filter, soft alpha and sharpening,
// a drawing rendered per size. For formats other than icons. Throws ETessoraError when a
// render fails.
std::vector<TBitmap> MakeRgbaImages(const TBitmap& Source, const TConvertSettings& Settings,
                                    const std::vector<int>& Sides, const TVectorDrawing* Drawing = nullptr);

// Told before (sSTART_CREATEMAPS) and after (sEND_CREATEMAPS) each image is made.
using TImageStepEvent =
    std::function<void(std::int32_t SizeIndex, std::int32_t DepthIndex, std::int32_t DepthCount, TConvertStage Stage)>;

// The images a run makes of one loaded source: what is seen of it by the transparency
// settings at each size (every filtered size made in one pass over the source), fitted once
// for its depths below 32 bits (a 32-bit image gets a fit and a mask of its own), each depth
// reduced from the fit. Writes nothing. A source that is a
// drawing (Drawing, with Source its raster) is rendered at each size it must be shrunk or
// zoomed to, so that small icons keep sharp edges; it throws ETessoraError when a render fails.
TIconImages MakeIconImages(const TBitmap& Source, const TConvertSettings& Settings, const TImageStepEvent& OnStep = {},
                           const TVectorDrawing* Drawing = nullptr);

// Why a source file, or one of its icon files, was left out of a run.
enum TSkipKind : std::uint8_t {
    skMissing,         // no file of that name; the reason is "No such file."
    skUnreadable,      // not readable as an image: a folder, an unopenable file, a reader's error
    skOutputIsSource,  // OutputName is a source of the same run and was not written over
    skUnwritable,      // OutputName could not be written; the reason is the system's
};

// A source file the run could not convert, or an icon file of it that was not written, and why.
struct TSkippedFile {
    std::string FileName;
    TSkipKind Kind = skUnreadable;
    std::string Reason;      // e.g. "PNG: file is truncated."
    std::string OutputName;  // skOutputIsSource and skUnwritable only
    friend bool operator==(const TSkippedFile&, const TSkippedFile&) = default;
};

// An icon file of a run and the source it was made from.
struct TOutputFile {
    std::string SourceFile;
    std::string Name;
    friend bool operator==(const TOutputFile&, const TOutputFile&) = default;
};

// A key that is equal for two names of one file: the path made absolute, with symbolic links
// resolved as far as they exist (letter case folded on Windows).
std::string PathKey(const std::string& FileName);

// The source files of a run, so that no output is written over one of them.
class TRunSources {
public:
    explicit TRunSources(const std::vector<std::string>& Files);
    // True when FileName names one of the sources (through any link or spelling of its path).
    bool Contains(const std::string& FileName) const;

private:
    std::unordered_set<std::string> FKeys;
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
    // Receives remarks on the run that do not end it (a size that cannot be made is left
    // out); without a handler they are printed on stderr.
    void SetOnNote(TWarningEvent OnNote) { FOnNote = std::move(OnNote); }
    // The sources no output may be written over: by default the files of this converter; a
    // caller that splits one run over several converters gives every one the whole run's.
    void SetRunSources(std::shared_ptr<const TRunSources> Sources) { FRunSources = std::move(Sources); }
    // Converters that run at once share a gate so that at most one of them holds a large
    // image (see TDecodeMemoryGate); none: no bound.
    void SetMemoryGate(TDecodeMemoryGate* Gate) { FMemoryGate = Gate; }

    // Converts every file of the list in order. Missing and unreadable files are skipped
    // (see SkippedFiles), and so is every output that would replace a source of the run;
    // any other error ends the run as an ETessoraError.
    void Run();
    // Asks a Run (on another thread, or from a progress report) to end after the file it is
    // converting; the icons already written stay.
    void RequestStop() { FStopRequested = true; }
    // True when the last Run ended early because of RequestStop.
    bool Stopped() const { return FStopped; }
    // Files the last Run finished with (converted or skipped), in list order from the first.
    std::int32_t FilesDone() const { return FFilesDone; }

    // Files of the last Run that were missing or could not be read as images, and icon files
    // not written because they are sources of the run or could not be written, in the order
    // they happened.
    const std::vector<TSkippedFile>& SkippedFiles() const { return FSkippedFiles; }
    // Icon files of the last Run that were written, and those kept because they existed while
    // overwriting is off (not counting names this run wrote itself), in order.
    const std::vector<TOutputFile>& WrittenFiles() const { return FWrittenFiles; }
    const std::vector<TOutputFile>& KeptFiles() const { return FKeptFiles; }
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
    // A size can be made when both sides are at least 1 (or it is "As Is").
    static bool IsMakeableSize(const TSize& Size);
    // The key colour of a source (black when the mode has none).
    TColor GetTransparentKey(const TBitmap& Source) const;
    // False when the mode makes no colour transparent (only the alpha channel acts).
    bool HasTransparentKey() const { return FSettings.Transparency.Mode != tmNone; }

    // Fits what is seen of Source (Key and alpha, see TPixelVisibility) into a W x H image of
    // the given format: shrunk or zoomed (keeping the aspect ratio) or unscaled, centred;
    // uncovered pixels are transparent and black (all four bytes 0 in a 32-bit image).
    // Filtering weights colours by visibility, so hidden pixels lend no colour to seen ones.
    // The mask is set where the fitted alpha is below 128, on every route; a 32-bit image
    // keeps that alpha with SoftAlpha, else it is 255 wherever the mask is clear.
    static void FitImage(const TBitmap& Source, std::optional<TColor> Key, TBitmap& Fitted, TBitmap& FittedMask,
                         std::int32_t W, std::int32_t H, TPixelFormat PixelFormat, bool ShrinkToFit, bool ZoomToFit,
                         TStretchFilter Filter, bool SoftAlpha = false, bool LinearLight = false);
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
    void SaveCursorFile(const TIconImages& Work, const TBitmap& Source, const std::string& Base,
                        const std::string& FileName);
    void SaveFaviconSet(const TBitmap& Source, const TVectorDrawing* Drawing, const std::string& FileName);
    // Saves Bytes as Name unless it is a source of the run (or exists while overwriting is off).
    void SaveOutput(const std::string& Name, const std::string& FileName, const TMemoryStream& Bytes);
    void SaveIcnsFile(const TBitmap& Source, const TVectorDrawing* Drawing, const std::string& Base,
                      const std::string& FileName);
    // Saves Stream as Name; false, with the reason recorded, when it cannot be written.
    bool SaveStream(const std::string& Name, const TMemoryStream& Stream);
    // False, with the reason recorded, when Name must not be written: it is a source of the
    // run, or it exists while overwriting is off.
    bool MayWriteOutput(const std::string& Name, const std::string& FileName);
    void NoteWritten(const std::string& Name, const std::string& FileName);
    // Writes the icon into Stream and saves it, unless the writer reported an error.
    bool SaveIcon(const std::string& Name, const std::vector<const TBitmap*>& Images,
                  const std::vector<const TBitmap*>& Masks, const std::vector<int>& MaskIndex,
                  const std::vector<THotspot>& Hotspots = {});
    void EnsureOutputFolder();
    void Report(const std::string& FileName, std::int32_t FileIndex, std::int32_t SizeIndex, std::int32_t DepthIndex,
                std::int32_t FileCount, std::int32_t DepthCount, TConvertStage Stage) const;
    // Leaves out the sizes that cannot be made, with a note each; an error when none is left.
    void DropUnmakeableSizes();

    // A copy: a converter made from a temporary list must not outlive it.
    const std::vector<std::string> FFiles;
    TConvertProgressEvent FOnProgress;
    std::string FCurrentFile;
    TConvertSettings FSettings;

    TWarningEvent FOnWarning;
    TWarningEvent FOnNote;
    std::shared_ptr<const TRunSources> FRunSources;
    TDecodeMemoryGate* FMemoryGate = nullptr;
    std::vector<TSkippedFile> FSkippedFiles;
    std::vector<TOutputFile> FWrittenFiles;
    std::vector<TOutputFile> FKeptFiles;
    std::unordered_set<std::string> FWrittenNames;
    bool FOutputFolderReady = false;
    std::atomic<bool> FStopRequested{false};
    bool FStopped = false;
    std::int32_t FFilesDone = 0;
};
