/*
 * Turns source images into icon, cursor, icns and favicon files. SeenAtSizes finds what the source
 * shows at each size: unscaled, rendered from a drawing, filtered in a single TVisibleResampler
 * pass, or plainly stretched. SharpenScaled then sharpens the scaled results, PlaceSeen centres
 * each one on its target with an AND mask, and MakeIconImages derives every depth from that fit.
 * TTessoraConverter::Run walks the files after clearing its lists, dropping unmakeable sizes and
 * building the set of run sources. ConvertFile loads each source and calls the chosen savers,
 * whose writes all pass MayWriteOutput and SaveStream, which record refusals and failures per
 * file.
 */
#include "engine/clTessora.h"

#include "engine/IcnsWriter.h"
#include "engine/ImageWriters.h"
#include "engine/PixelVisibility.h"
#include "engine/Sharpen.h"
#include "engine/Stream.h"
#include "engine/TessoraError.h"
#include "engine/kbsIcon.h"
#include "engine/kbsQuickPixel.h"
#include "engine/srGraphics.h"
#include "util/FileUtils.h"
#include "util/TextUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <utility>

namespace fs = std::filesystem;

namespace {

// GetTargetSize clamps both sides of a target to this, except for the large-icon size, which it
// returns as it is.
constexpr std::int32_t MaxIconSide = 255;
constexpr int MonochromeThreshold = 150;  // grey intensities above it are white
constexpr TColor ColorMask = 0x00FFFFFF;

// Grey intensity of a colour value, weighted for the eye.
int GreyIntensity(TColor C) { return (61 * ColorRed(C) + 174 * ColorGreen(C) + 21 * ColorBlue(C)) / 256; }

// A one-bit monochrome bitmap of the given size, every pixel set to Color (black or white).
void MakeMonochromeBitmap(TBitmap& Bitmap, int Width, int Height, TColor Color) {
    Bitmap = TBitmap(Width, Height, pf1bit);
    Bitmap.SetMonochrome(true);
    Bitmap.SetBrushColor(Color);
    Bitmap.FillRect({0, 0, Width, Height});
}

// Alpha at or above which a pixel shows in the AND mask: every route (filtered, unscaled,
// rendered per size) and every depth cut the same way.
constexpr std::uint8_t MaskThreshold = 128;

// Places Seen (pf32bit, straight colours, alpha its visibility) centred on a W x H image of
// PixelFormat and makes its AND mask: set where alpha is below the threshold, and there the
// pixel is black (0 in all four bytes at 32 bits: Windows draws an image whose alpha is all 0
// by its mask, and then the colour under the mask would show). A 32-bit image keeps the alpha
// with SoftAlpha, else it is 255 wherever the mask is clear.
void PlaceSeen(const TBitmap& Seen, TBitmap& Fitted, TBitmap& FittedMask, std::int32_t W, std::int32_t H,
               TPixelFormat PixelFormat, bool SoftAlpha) {
    // The canvas is filled black first, so any border around a smaller Seen starts out black.
    TBitmap Canvas(W, H, pf32bit);
    Canvas.SetBrushColor(clBlack);
    Canvas.FillRect({0, 0, W, H});
    DrawCentered(Seen, Canvas);
    MakeMonochromeBitmap(FittedMask, W, H, clBlack);
    // Only a 32-bit target with SoftAlpha keeps partial alpha; lower depths rely on the mask
    // alone.
    const bool KeepAlpha = SoftAlpha && PixelFormat == pf32bit;
    for (int y = 0; y < H; ++y) {
        std::uint8_t* Row = Canvas.ScanLine(y);
        std::uint8_t* Bits = FittedMask.ScanLine(y);
        for (int x = 0; x < W; ++x) {
            std::uint8_t* P = Row + 4 * x;
            const bool Hidden = P[3] < MaskThreshold;
            if (Hidden) SetRowBit(Bits, x, true);
            // With KeepAlpha, only fully clear pixels are zeroed, so a pixel of alpha 100 is
            // masked yet keeps its colour and alpha. Without it, every masked pixel is zeroed and
            // every other pixel gets alpha 255.
            if (KeepAlpha ? P[3] == 0 : Hidden)
                std::memset(P, 0, 4);
            else if (!KeepAlpha)
                P[3] = 255;
        }
    }
    // A 32-bit target takes the canvas itself; any other format gets a fresh bitmap of that format
    // with the canvas drawn onto it.
    if (PixelFormat == pf32bit) {
        Fitted = std::move(Canvas);
        return;
    }
    Fitted = TBitmap(W, H, PixelFormat);
    Fitted.Draw(0, 0, Canvas);
}

// A 32-bit copy of Image in grey levels (the alpha byte is cleared).
TBitmap GreyVersion(const TBitmap& Image) {
    TBitmap Grey(Image.Width(), Image.Height(), pf32bit);
    // TQuickPixel takes a non-const bitmap; only GetColor is called on it here.
    TQuickPixel Pixels(const_cast<TBitmap&>(Image));
    for (int y = 0; y < Image.Height(); ++y) {
        std::uint8_t* Row = Grey.ScanLine(y);
        for (int x = 0; x < Image.Width(); ++x) {
            const std::uint8_t I = std::uint8_t(GreyIntensity(Pixels.GetColor(x, y)));
            Row[4 * x] = Row[4 * x + 1] = Row[4 * x + 2] = I;
            Row[4 * x + 3] = 0;
        }
    }
    return Grey;
}

// The depth's part of a size suffix; "As Is" has none.
const char* DepthSuffixText(TDstPixel Depth) {
    // BaseOfSeparateName matches these texts back, so changing one changes which names it
    // recognises; a depth without a case gives an empty text.
    switch (Depth) {
    case dp1bit: return "2";
    case dp4bit: return "16";
    case dpGray: return "grayscale";
    case dp8bit: return "256";
    case dp24bit: return "24b";
    case dp32bit: return "32b";
    default: return "";
    }
}

}  // namespace

// Grey and one-bit depths fall to 24 bits here, because MakeIconImages fits them at this format
// and then converts them with MakeGrayscale or MakeMonochrome.
TPixelFormat DstPixelToPixelFormat(TDstPixel Depth) {
    switch (Depth) {
    case dp4bit: return pf4bit;
    case dp8bit: return pf8bit;
    case dp32bit: return pf32bit;
    default: return pf24bit;
    }
}

std::string GetOutputBase(const std::string& FileName, const std::string& OutputFolder) {
    // Without an output folder, the output sits beside the source; with one, only the source's
    // file name, from FileNameStart on and without its extension, is placed in that folder.
    if (OutputFolder.empty()) return WithoutFileExtension(FileName);
    return AddTrailingBackslash(OutputFolder) + WithoutFileExtension(FileName.substr(FileNameStart(FileName)));
}

std::string GetSizeSuffix(std::int32_t W, std::int32_t H, TDstPixel Depth) {
    // Example: 32, 32 and dp8bit give 32x32x256; a depth with an empty text gives 32x32x.
    return std::to_string(W) + "x" + std::to_string(H) + "x" + DepthSuffixText(Depth);
}

std::string SeparateFileName(const std::string& Base, std::int32_t W, std::int32_t H, TDstPixel Depth) {
    // Example: base photo at 16 x 16 and 32 bits gives photo_16x16x32b.ico.
    return Base + "_" + GetSizeSuffix(W, H, Depth) + ".ico";
}

std::string OneFileName(const std::string& Base) { return Base + ".ico"; }

namespace {

// What the icon writers take: the images or masks of a file, by address.
std::vector<const TBitmap*> Pointers(const std::vector<TBitmap>& Bitmaps) {
    // The pointers stay valid only while Bitmaps is neither changed nor destroyed.
    std::vector<const TBitmap*> Result;
    Result.reserve(Bitmaps.size());
    for (const TBitmap& Bitmap : Bitmaps) Result.push_back(&Bitmap);
    return Result;
}

}  // namespace

std::string CursorFileName(const std::string& Base) { return Base + ".cur"; }

std::string IcnsFileName(const std::string& Base) { return Base + ".icns"; }

std::string FaviconFolderOf(const std::string& FileName, const TConvertSettings& Settings) {
    // Without a favicon folder, the set goes next to the outputs under the output base plus
    // -favicon. A set folder is shared by every source unless FaviconPerSource, which gives each
    // source a subfolder named after its file name without extension.
    if (Settings.FaviconFolder.empty()) return GetOutputBase(FileName, Settings.OutputFolder) + "-favicon";
    if (!Settings.FaviconPerSource) return Settings.FaviconFolder;
    return AddTrailingBackslash(Settings.FaviconFolder) +
           WithoutFileExtension(FileName.substr(FileNameStart(FileName)));
}

std::vector<std::string> FaviconLinks(bool WithSvg) {
    // The ico line always comes first; the SVG line is added only when asked for, which
    // SaveFaviconSet does when the source's extension is .svg.
    std::vector<std::string> Lines{R"(<link rel="icon" href="/favicon.ico" sizes="32x32">)"};
    if (WithSvg) Lines.push_back(R"(<link rel="icon" href="/icon.svg" type="image/svg+xml">)");
    Lines.push_back(R"(<link rel="apple-touch-icon" href="/apple-touch-icon.png">)");
    Lines.push_back(R"(<link rel="manifest" href="/site.webmanifest">)");
    return Lines;
}

std::string FaviconManifest(const std::string& Name) {
    std::string Quoted;
    for (const unsigned char c : Name) {
        if (c == '"' || c == '\\')
            Quoted += std::string("\\") + char(c);
        else if (c < 0x20) {
            char Escape[8];
            std::snprintf(Escape, sizeof Escape, "\\u%04x", c);
            Quoted += Escape;
        } else
            Quoted += char(c);
    }
    // The same escaped text serves as both name and short_name.
    return "{\n  \"name\": \"" + Quoted + "\",\n  \"short_name\": \"" + Quoted +
           "\",\n  \"icons\": [\n"
           "    {\"src\": \"/icon-192.png\", \"sizes\": \"192x192\", \"type\": \"image/png\"},\n"
           "    {\"src\": \"/icon-512.png\", \"sizes\": \"512x512\", \"type\": \"image/png\"}\n"
           "  ],\n  \"display\": \"standalone\"\n}\n";
}

// Each depth's text is tried in turn, and the first full match wins. Example: photo_16x16x32b
// drops 32b, then an x with 16 twice, finds the _ and gives photo. photo_x16x32b fails, because a
// size field needs at least one digit.
std::optional<std::string> BaseOfSeparateName(const std::string& Stem) {
    // Read from the end: depth text (possibly empty), "x", digits, "x", digits, "_".
    for (int d = 0; d < DstPixelCount; ++d) {
        const std::string Text = DepthSuffixText(TDstPixel(d));
        if (Stem.size() < Text.size() || Stem.compare(Stem.size() - Text.size(), Text.size(), Text) != 0) continue;
        std::size_t End = Stem.size() - Text.size();
        bool Matches = true;
        for (int Field = 0; Field < 2 && Matches; ++Field) {
            if (End == 0 || Stem[End - 1] != 'x') {
                Matches = false;
                break;
            }
            // Stepping End back passes over the x; Start then runs back over the digits, and an
            // empty run fails the match.
            std::size_t Start = --End;
            while (Start > 0 && Stem[Start - 1] >= '0' && Stem[Start - 1] <= '9') --Start;
            Matches = Start < End;
            End = Start;
        }
        if (Matches && End > 0 && Stem[End - 1] == '_') return Stem.substr(0, End - 1);
    }
    return std::nullopt;
}

std::string PathKey(const std::string& FileName) {
    // weakly_canonical resolves the existing part of the path and keeps the rest lexical, so an
    // output not yet written still gets a key comparable with the sources'. If it fails, the
    // absolute, normalised path is used instead.
    std::error_code ec;
    fs::path Path = fs::weakly_canonical(Utf8ToPath(FileName), ec);
    if (ec) Path = fs::absolute(Utf8ToPath(FileName), ec).lexically_normal();
    std::string Key = PathToUtf8(Path);
#ifdef _WIN32
    // On Windows, file names are compared without case, so keys are lowered there; elsewhere, case
    // counts.
    Key = LowerCaseAscii(Key);
#endif
    return Key;
}

TRunSources::TRunSources(const std::vector<std::string>& Files) {
    FKeys.reserve(Files.size());
    // Duplicate sources collapse to one key.
    for (const std::string& File : Files) FKeys.insert(PathKey(File));
}

bool TRunSources::Contains(const std::string& FileName) const { return FKeys.count(PathKey(FileName)) != 0; }

TSize GetTargetSize(const TSize& Size, const TBitmap& Source) {
    if (Size == TSize{LargeIconSide, LargeIconSide}) return Size;
    // SourceSizeWidth as the width asks for the source's own size, which is then clamped like any
    // other: a 300 x 200 source gives 255 x 200.
    TSize Target = Size.Width == SourceSizeWidth ? TSize{Source.Width(), Source.Height()} : Size;
    Target.Width = std::min(Target.Width, MaxIconSide);
    Target.Height = std::min(Target.Height, MaxIconSide);
    return Target;
}

TPixelFormatArray GetDepthList(TDstPixels Chosen, const TBitmap& Source) {
    // As It Is becomes the depth of the source's format, with any format other than 4, 8 or 32
    // bits counting as 24. The list below then follows a fixed order, deepest first, with each
    // depth at most once.
    if (Chosen.Contains(dpAsItIs)) {
        switch (Source.PixelFormat()) {
        case pf4bit: Chosen.Include(dp4bit); break;
        case pf8bit: Chosen.Include(dp8bit); break;
        case pf32bit: Chosen.Include(dp32bit); break;
        default: Chosen.Include(dp24bit); break;
        }
        Chosen.Exclude(dpAsItIs);
    }
    TPixelFormatArray List;
    for (TDstPixel d : {dp32bit, dp24bit, dp8bit, dpGray, dp4bit, dp1bit})
        if (Chosen.Contains(d)) List.push_back(d);
    return List;
}

std::optional<TColor> GetTransparentKey(const TTransparencySettings& Transparency, const TBitmap& Source) {
    const int W = Source.Width(), H = Source.Height();
    // Corners are read through the same accessor as the mask, so that the key always
    // matches its own pixel (also for 15- and 16-bit sources); the top byte is dropped as
    // the drawing surface does, so a 32-bit source keeps only its alpha rule.
    auto Corner = [&](int X, int Y) -> TColor {
        // An empty source has no corner to read, so its key is black.
        if (Source.Empty()) return clBlack;
        TQuickPixel Pixels(const_cast<TBitmap&>(Source));
        return Pixels.GetColor(X, Y) & ColorMask;
    };
    switch (Transparency.Mode) {
    case tmNone: return std::nullopt;
    case tmFixedColor: return Transparency.Color;
    case tmAsIs:
        // A declared transparent colour loses its top byte, as the corners do; otherwise
        // TransparentColor's value is used as given.
        return Source.HasDeclaredTransparentColor() ? Source.TransparentColor() & ColorMask : Source.TransparentColor();
    case tmLeftTop: return Corner(0, 0);
    case tmRightTop: return Corner(W - 1, 0);
    case tmLeftBottom: return Corner(0, H - 1);
    case tmRightBottom: return Corner(W - 1, H - 1);
    // Modes without a case key on black.
    default: return clBlack;
    }
}

namespace {

// The size a fit scales the source to for a W x H target, or nothing when the source is drawn
// at its own size (it fits and zooming does not apply, or the options keep it as it is).
std::optional<TSize> FitScaleSize(const TBitmap& Source, std::int32_t W, std::int32_t H, bool ShrinkToFit,
                                  bool ZoomToFit) {
    // A source is larger when either side exceeds the target, and smaller only when both sides are
    // under it. A 40 x 10 source for 32 x 32 is larger, so only shrinking can scale it.
    const bool Larger = Source.Width() > W || Source.Height() > H;
    const bool Smaller = Source.Width() < W && Source.Height() < H;
    int NewWidth = 0, NewHeight = 0;
    if (ShrinkToFit && Larger) {
        // When GetShrinkSize or GetZoomSize declines, the source is drawn at its own size.
        if (GetShrinkSize(&Source, W, H, NewWidth, NewHeight)) return TSize{NewWidth, NewHeight};
    } else if (ZoomToFit && Smaller) {
        if (GetZoomSize(&Source, W, H, NewWidth, NewHeight)) return TSize{NewWidth, NewHeight};
    }
    return std::nullopt;
}

// The part of an unscaled source that a W x H image shows, as it is seen.
TBitmap SeenUnscaled(const TBitmap& Source, std::optional<TColor> Key, std::int32_t W, std::int32_t H) {
    int X = 0, Y = 0;
    // For a source wider than W, X is negative, so the region starts at column -X and spans W
    // columns; a narrower source starts at 0 and spans its own width.
    CenteredOffset(Source.Width(), Source.Height(), W, H, X, Y);
    const int Left = std::max(-X, 0), Top = std::max(-Y, 0);
    return VisibleRegion(Source, Key, Left, Top, std::min(Source.Width(), W), std::min(Source.Height(), H));
}

// What the source shows at each target size, before it is placed in the icon (pf32bit,
// straight colours, alpha the visibility): unscaled, rendered (a drawing), filtered, or
// stretched plainly (no filter, or one that cannot be planned). All filtered sizes are made
// in one pass over the source.
std::vector<TBitmap> SeenAtSizes(const TBitmap& Source, std::optional<TColor> Key, const std::vector<TSize>& Targets,
                                 const TConvertSettings& Settings, const TVectorDrawing* Drawing) {
    // Seen collects each size's result as it is found. Sizes to filter are gathered in Filtered,
    // with their positions in FilteredOf, so that they all go through one resampler pass and
    // return to their places.
    std::vector<std::optional<TBitmap>> Seen(Targets.size());
    std::vector<std::optional<TSize>> Scaled(Targets.size());
    std::vector<TResampleSize> Filtered;
    std::vector<std::size_t> FilteredOf;
    for (std::size_t i = 0; i < Targets.size(); ++i) {
        const TSize& T = Targets[i];
        Scaled[i] = FitScaleSize(Source, T.Width, T.Height, Settings.ShrinkToFit, Settings.ZoomToFit);
        // An unscaled size cuts its visible region straight from the source.
        if (!Scaled[i]) {
            Seen[i] = SeenUnscaled(Source, Key, T.Width, T.Height);
        } else if (Drawing) {
            // Rendered at the scaled size, a drawing keeps sharp edges and needs no filtering.
            const TBitmap Rendered = Drawing->Render(Scaled[i]->Width, Scaled[i]->Height);
            Seen[i] = VisibleRegion(Rendered, Key, 0, 0, Rendered.Width(), Rendered.Height());
        } else if (Settings.Filter != sfNONE) {
            Filtered.push_back({Scaled[i]->Width, Scaled[i]->Height});
            FilteredOf.push_back(i);
        }
    }
    if (!Filtered.empty()) {
        std::vector<std::optional<TBitmap>> Made =
            TVisibleResampler(Source, Key, Settings.Filter, Settings.LinearLight).Resample(Filtered);
        // Made has one entry per filtered size; a size the resampler could not make stays empty
        // and falls to plain stretching.
        for (std::size_t k = 0; k < Made.size(); ++k) Seen[FilteredOf[k]] = std::move(Made[k]);
    }
    std::vector<TBitmap> Result;
    for (std::size_t i = 0; i < Targets.size(); ++i) {
        // Unscaled and rendered sizes are always set by now, so any size reaching here was scaled
        // and Scaled[i] holds a value.
        if (!Seen[i]) {
            const TBitmap Small =
                TBitmapStretcher(Source.Width(), Source.Height(), Scaled[i]->Width, Scaled[i]->Height, sfNONE)
                    .Stretch(Source);
            Seen[i] = VisibleRegion(Small, Key, 0, 0, Small.Width(), Small.Height());
        }
        Result.push_back(std::move(*Seen[i]));
    }
    return Result;
}

// Sharpens the small images that a filter or a render has scaled: a picture kept at its size or
// stretched without a filter already has its pixels' edges.
void SharpenScaled(const TBitmap& Source, const TConvertSettings& Settings, const std::vector<TSize>& Targets,
                   const TVectorDrawing* Drawing, std::vector<TBitmap>& Seen) {
    // An amount of 0 or less skips sharpening; SharpenSmallImage itself ignores sides above its
    // largest.
    if (Settings.Sharpen <= 0) return;
    for (std::size_t s = 0; s < Targets.size(); ++s) {
        const TSize& T = Targets[s];
        // FitScaleSize gets the same inputs here as in SeenAtSizes, so it makes the same scaling
        // choice for each size.
        const bool Scaled =
            FitScaleSize(Source, T.Width, T.Height, Settings.ShrinkToFit, Settings.ZoomToFit).has_value();
        if (Scaled && (Drawing || Settings.Filter != sfNONE))
            SharpenSmallImage(Seen[s], std::max(T.Width, T.Height), Settings.Sharpen);
    }
}

}  // namespace

std::vector<TBitmap> MakeRgbaImages(const TBitmap& Source, const TConvertSettings& Settings,
                                    const std::vector<int>& Sides, const TVectorDrawing* Drawing) {
    const std::optional<TColor> Key = GetTransparentKey(Settings.Transparency, Source);
    std::vector<TSize> Targets;
    // The targets are square and skip GetTargetSize's clamping, so sides above 255, such as 1024,
    // are made.
    for (int Side : Sides) Targets.push_back({Side, Side});
    std::vector<TBitmap> Seen = SeenAtSizes(Source, Key, Targets, Settings, Drawing);
    SharpenScaled(Source, Settings, Targets, Drawing, Seen);
    std::vector<TBitmap> Images;
    for (std::size_t i = 0; i < Targets.size(); ++i) {
        TBitmap Image, Mask;
        // Each image is placed at 32 bits; its mask is made and then dropped.
        PlaceSeen(Seen[i], Image, Mask, Targets[i].Width, Targets[i].Height, pf32bit, Settings.SoftAlpha);
        Images.push_back(std::move(Image));
    }
    return Images;
}

THotspot SourcePointOnImage(const TBitmap& Source, const TConvertSettings& Settings, const TSize& Target,
                            std::int32_t X, std::int32_t Y) {
    const int W = Source.Width(), H = Source.Height();
    const std::optional<TSize> Scaled =
        FitScaleSize(Source, Target.Width, Target.Height, Settings.ShrinkToFit, Settings.ZoomToFit);
    const TSize Shown = Scaled.value_or(TSize{W, H});
    int Left = 0, Top = 0;
    CenteredOffset(Shown.Width, Shown.Height, Target.Width, Target.Height, Left, Top);
    // The centre of the source pixel, scaled: pixel edges map onto pixel edges.
    const auto Place = [](std::int32_t P, int From, int To, int Offset, int Side) {
        // A negative coordinate stands for the source's middle. Example: a 64-wide source shown 32
        // wide, point 10: centre 10.5, 10.5 * 32 / 64 = 5.25, floor 5, plus the offset.
        const double Centre = P < 0 ? From / 2.0 : P + 0.5;
        // Taking max(From, 1) keeps an empty side from dividing by zero; the clamp keeps the point
        // on the image and within 16 bits.
        const int Placed = Offset + int(std::floor(Centre * To / std::max(From, 1)));
        return std::uint16_t(std::clamp(Placed, 0, std::max(Side - 1, 0)));
    };
    return {Place(X, W, Shown.Width, Left, Target.Width), Place(Y, H, Shown.Height, Top, Target.Height)};
}

TIconImages MakeIconImages(const TBitmap& Source, const TConvertSettings& Settings, const TImageStepEvent& OnStep,
                           const TVectorDrawing* Drawing) {
    TIconImages Work;
    const std::optional<TColor> Key = GetTransparentKey(Settings.Transparency, Source);
    Work.Depths = GetDepthList(Settings.Depths, Source);
    const std::int32_t DepthCount = std::int32_t(Work.Depths.size());
    std::vector<TSize> Targets;
    // The targets keep the order of Settings.Sizes, which SaveCursorFile relies on to map image k
    // back to its size.
    for (const TSize& Size : Settings.Sizes) Targets.push_back(GetTargetSize(Size, Source));
    std::vector<TBitmap> Seen = SeenAtSizes(Source, Key, Targets, Settings, Drawing);
    SharpenScaled(Source, Settings, Targets, Drawing, Seen);
    for (std::size_t s = 0; s < Targets.size(); ++s) {
        const TSize& Target = Targets[s];
        // The fit of a size serves all its depths below 32 bits; a 32-bit image is fitted
        // on its own, with its own mask.
        std::optional<TBitmap> Fitted;
        // The index of the current fit's mask, recorded for every image so that the depths of one
        // fit share one mask.
        int CurrentMask = -1;
        for (std::int32_t d = 0; d < DepthCount; ++d) {
            const TDstPixel Depth = Work.Depths[std::size_t(d)];
            if (OnStep) OnStep(std::int32_t(s), d, DepthCount, sSTART_CREATEMAPS);
            const TPixelFormat Format = DstPixelToPixelFormat(Depth);
            // A fit takes the format of the first depth that needs it, and later depths are
            // converted from it. So sizes with 32, 24 and 8 bits make two masks, the second shared
            // by 24 and 8.
            if (!Fitted) {
                Fitted.emplace();
                TBitmap FittedMask;
                PlaceSeen(Seen[s], *Fitted, FittedMask, Target.Width, Target.Height, Format, Settings.SoftAlpha);
                Work.Masks.push_back(std::move(FittedMask));
                CurrentMask = int(Work.Masks.size()) - 1;
            }
            TBitmap Image;
            if (Depth == dp1bit) {
                TTessoraConverter::MakeMonochrome(*Fitted, Image);  // stays one bit, black and white
            } else if (Depth == dpGray) {
                TTessoraConverter::MakeGrayscale(*Fitted, Image);
                // WithGreyPalette rebuilds the image on a palette of 256 greys, in which each
                // index is its own level.
                Image = TTessoraConverter::WithGreyPalette(Image);
            } else {
                CopyBitmap(*Fitted, Image);
                // Any other depth is a copy of the fit converted to that depth's format.
                Image.SetPixelFormat(Format);
            }
            Work.Images.push_back(std::move(Image));
            Work.ImageDepths.push_back(Depth);
            Work.MaskIndex.push_back(CurrentMask);
            if (Fitted->PixelFormat() == pf32bit) Fitted.reset();
            if (OnStep) OnStep(std::int32_t(s), d, DepthCount, sEND_CREATEMAPS);
        }
    }
    return Work;
}

TTessoraConverter::TTessoraConverter(const std::vector<std::string>& Files, TConvertProgressEvent OnProgress,
                                     TConvertSettings Settings)
    : FFiles(Files), FOnProgress(std::move(OnProgress)), FSettings(std::move(Settings)) {}

void TTessoraConverter::Run() {
    // Each run starts from empty result lists, so the same converter can run again.
    FSkippedFiles.clear();
    FWrittenFiles.clear();
    FWrittenNames.clear();
    FKeptFiles.clear();
    FStopped = false;
    FFilesDone = 0;
    // DropUnmakeableSizes throws when no size is left, before any file is touched.
    DropUnmakeableSizes();
    // The run sources are built only when none are set, so a set given beforehand is kept.
    if (!FRunSources) FRunSources = std::make_shared<const TRunSources>(FFiles);
    const std::int32_t FileCount = std::int32_t(FFiles.size());
    for (std::int32_t i = 0; i < FileCount; ++i) {
        // A stop request is checked between files only; the file in progress is finished first.
        if (FStopRequested) {
            FStopped = true;
            break;
        }
        FCurrentFile = FFiles[std::size_t(i)];
        const std::string FileName = FCurrentFile;
        Report(FileName, i, 0, 0, FileCount, 0, sSTART);
        std::string Reason;
        // Missing and unusable paths are skipped without an sEND report; only regular files get
        // one.
        switch (CheckSourcePath(FileName, Reason)) {
        case TSourcePathState::NotFound:
            FSkippedFiles.push_back({FileName, skMissing, MessageText(TMsg::NoSuchFile), {}});
            break;
        case TSourcePathState::Unusable: FSkippedFiles.push_back({FileName, skUnreadable, Reason, {}}); break;
        case TSourcePathState::RegularFile: {
            {
                // The inner block ends the TDecodeScope before sEND is reported.
                TDecodeScope Memory(FMemoryGate, FSettings.MaxSourcePixels);
                if (!ConvertFile(FileName, i, FileCount, Reason))
                    FSkippedFiles.push_back({FileName, skUnreadable, Reason, {}});
            }
            Report(FileName, i, 0, 0, FileCount, 0, sEND);
            break;
        }
        }
        // FFilesDone counts the files handled, whether converted or skipped.
        FFilesDone = i + 1;
    }
}

bool TTessoraConverter::ConvertFile(const std::string& FileName, std::int32_t FileIndex, std::int32_t FileCount,
                                    std::string& Reason) {
    TBitmap Source;
    std::shared_ptr<const TVectorDrawing> Drawing;
    // A load failure comes back through Reason; Drawing is passed on below as a raw pointer, which
    // may be null.
    if (!LoadImageAsBitmap(FileName, Source, Drawing, Reason)) return false;
    if (Source.Empty()) {
        Reason = MessageText(TMsg::ImageHasNoPixels);
        return false;
    }
    TIconImages Work;
    try {
        Work = MakeIconImages(
            Source, FSettings,
            [&](std::int32_t SizeIndex, std::int32_t DepthIndex, std::int32_t DepthCount, TConvertStage Stage) {
                Report(FileName, FileIndex, SizeIndex, DepthIndex, FileCount, DepthCount, Stage);
            },
            Drawing.get());
    } catch (const ETessoraError& E) {
        // Only a drawing's render fails here (too slow, cairo out of memory): the file is skipped.
        Reason = E.what();
        return false;
    }
    const std::string Base = GetOutputBase(FileName);
    // Every output made from Work shares the same images; the icns and favicon outputs are made
    // anew from the source.
    if (FSettings.SeparateFiles) SaveSeparateFiles(Work, Base, FileName, FileIndex, FileCount);
    if (FSettings.OneFile) SaveOneFile(Work, Base, FileName, FileIndex, FileCount);
    if (FSettings.CursorFile) SaveCursorFile(Work, Source, Base, FileName);
    if (FSettings.IcnsFile) SaveIcnsFile(Source, Drawing.get(), Base, FileName);
    if (FSettings.FaviconSet) SaveFaviconSet(Source, Drawing.get(), FileName);
    return true;
}

void TTessoraConverter::SaveSeparateFiles(const TIconImages& Work, const std::string& Base, const std::string& FileName,
                                          std::int32_t FileIndex, std::int32_t FileCount) {
    const std::int32_t DepthCount = std::int32_t(Work.Depths.size());
    const std::int32_t MaskCount = std::int32_t(Work.Masks.size());
    for (std::size_t k = 0; k < Work.Images.size(); ++k) {
        Report(FileName, FileIndex, std::int32_t(k), MaskCount, FileCount, DepthCount, sSTART_SAVE);
        const TBitmap& Image = Work.Images[k];
        const std::string Name = SeparateFileName(Base, Image.Width(), Image.Height(), Work.ImageDepths[k]);
        // A name that may not be written skips this image only; the other images still get their
        // files.
        if (!MayWriteOutput(Name, FileName)) continue;
        // Each file holds one image and the mask of its fit, so its mask index is 0 into a list of
        // one mask.
        const TBitmap& Mask = Work.Masks[std::size_t(Work.MaskIndex[k])];
        if (SaveIcon(Name, {&Image}, {&Mask}, {0})) {
            NoteWritten(Name, FileName);
            Report(FileName, FileIndex, std::int32_t(k), MaskCount, FileCount, DepthCount, sEND_SAVE);
        }
    }
}

void TTessoraConverter::SaveOneFile(const TIconImages& Work, const std::string& Base, const std::string& FileName,
                                    std::int32_t FileIndex, std::int32_t FileCount) {
    const std::string Name = OneFileName(Base);
    if (!MayWriteOutput(Name, FileName)) return;
    // The image count is passed on as 16 bits, so more than 65535 images throw instead of
    // wrapping.
    if (Work.Images.size() > std::numeric_limits<std::uint16_t>::max())
        throw ETessoraError(TMsg::TooManyImagesForIconFile, Name);
    const std::int32_t DepthCount = std::int32_t(Work.Depths.size());
    Report(FileName, FileIndex, 0, 0, FileCount, DepthCount, sSTART_SAVESINGLE);
    const std::vector<const TBitmap*> Images = Pointers(Work.Images), Masks = Pointers(Work.Masks);
    if (SaveIcon(Name, Images, Masks, Work.MaskIndex)) {
        NoteWritten(Name, FileName);
        Report(FileName, FileIndex, 0, 0, FileCount, DepthCount, sEND_SAVESINGLE);
    }
}

void TTessoraConverter::SaveCursorFile(const TIconImages& Work, const TBitmap& Source, const std::string& Base,
                                       const std::string& FileName) {
    const std::string Name = CursorFileName(Base);
    if (!MayWriteOutput(Name, FileName)) return;
    if (Work.Images.size() > std::numeric_limits<std::uint16_t>::max())
        throw ETessoraError(TMsg::TooManyImagesForIconFile, Name);
    const std::vector<const TBitmap*> Images = Pointers(Work.Images), Masks = Pointers(Work.Masks);
    // Every depth of a size shares its hotspot.
    std::vector<THotspot> Hotspots;
    const std::size_t DepthCount = Work.Depths.size();
    for (std::size_t k = 0; k < Work.Images.size(); ++k) {
        // Dividing k by the depth count gives image k's size, since MakeIconImages emits all
        // depths of a size together; the max with 1 prevents a division by zero when there are no
        // depths.
        const TSize Target = GetTargetSize(FSettings.Sizes[k / std::max<std::size_t>(DepthCount, 1)], Source);
        // The hotspot is the configured source point, mapped onto that size's image.
        Hotspots.push_back(SourcePointOnImage(Source, FSettings, Target, FSettings.HotspotX, FSettings.HotspotY));
    }
    if (SaveIcon(Name, Images, Masks, Work.MaskIndex, Hotspots)) NoteWritten(Name, FileName);
}

void TTessoraConverter::SaveOutput(const std::string& Name, const std::string& FileName, const TMemoryStream& Bytes) {
    // The output is recorded only when the write is allowed and the save succeeds.
    if (MayWriteOutput(Name, FileName) && SaveStream(Name, Bytes)) NoteWritten(Name, FileName);
}

void TTessoraConverter::SaveFaviconSet(const TBitmap& Source, const TVectorDrawing* Drawing,
                                       const std::string& FileName) {
    const std::string Folder = FaviconFolderOf(FileName, FSettings);
    const std::string In = AddTrailingBackslash(Folder);
    std::error_code Ec;
    // Errors from create_directories are held in Ec; only the folder's existence decides, so a
    // folder made in the meantime is accepted.
    fs::create_directories(fs::u8path(Folder), Ec);
    if (!fs::is_directory(fs::u8path(Folder))) {
        FSkippedFiles.push_back(
            {FileName, skUnwritable, Message(TMsg::CannotCreateOutputFolder, Folder, Ec.message()), Folder});
        return;
    }
    // The browsers' sizes: 16 and 32 for tabs, 48 for the desktop; larger ones first.
    TConvertSettings Ico = FSettings;
    Ico.Sizes = {{48, 48}, {32, 32}, {16, 16}};
    // The ico holds only 32-bit images; filter, sharpening and fitting stay as the user set them.
    Ico.Depths = TDstPixels{dp32bit};
    std::vector<TMemoryStream> Pngs;
    TMemoryStream IcoBytes;
    try {
        // No progress callback is passed, so favicon images are not reported.
        const TIconImages Work = MakeIconImages(Source, Ico, {}, Drawing);
        const std::vector<const TBitmap*> Images = Pointers(Work.Images), Masks = Pointers(Work.Masks);
        std::string Warning;
        // Warning keeps the last text WriteIcons reported, and becomes the skip reason when the
        // write is incomplete.
        if (!WriteIcons(Images, Masks, Work.MaskIndex, std::uint16_t(Images.size()), IcoBytes,
                        [&](const std::string& Text) { Warning = Text; }))
            throw ETessoraError(Warning);
        std::vector<int> Sides;
        for (const auto& Png : FaviconPngs) Sides.push_back(Png.Side);
        // The PNGs use the user's settings at the sides FaviconPngs lists, and are paired with its
        // names by position when saved.
        for (const TBitmap& Image : MakeRgbaImages(Source, FSettings, Sides, Drawing))
            Pngs.emplace_back(EncodePng(Image));
    } catch (const ETessoraError& E) {
        FSkippedFiles.push_back({FileName, skUnwritable, E.what(), In + FaviconIcoName});
        return;
    }
    SaveOutput(In + FaviconIcoName, FileName, IcoBytes);
    for (std::size_t i = 0; i < Pngs.size(); ++i) SaveOutput(In + FaviconPngs[i].Name, FileName, Pngs[i]);
    // A drawing serves every size itself: browsers that take SVG get it as it is.
    const bool Svg = LowerFileExtension(FileName) == ".svg";
    if (Svg) {
        TMemoryStream Copy;
        try {
            // A copy that cannot be read is recorded as skipped; its empty stream then writes
            // nothing.
            Copy.LoadFromFile(FileName);
        } catch (const ETessoraError& E) {
            FSkippedFiles.push_back({FileName, skUnwritable, E.what(), In + FaviconSvgName});
        }
        if (Copy.Size() > 0) SaveOutput(In + FaviconSvgName, FileName, Copy);
    }
    // The manifest is named after the source's file name, without folder or extension.
    const std::string Name = WithoutFileExtension(FileName.substr(FileNameStart(FileName)));
    const std::string Manifest = FaviconManifest(Name);
    SaveOutput(In + FaviconManifestName, FileName,
               TMemoryStream(std::vector<std::uint8_t>(Manifest.begin(), Manifest.end())));
    std::string Links;
    for (const std::string& Line : FaviconLinks(Svg)) Links += Line + "\n";
    SaveOutput(In + FaviconLinksName, FileName, TMemoryStream(std::vector<std::uint8_t>(Links.begin(), Links.end())));
}

void TTessoraConverter::SaveIcnsFile(const TBitmap& Source, const TVectorDrawing* Drawing, const std::string& Base,
                                     const std::string& FileName) {
    const std::string Name = IcnsFileName(Base);
    if (!MayWriteOutput(Name, FileName)) return;
    const std::vector<int> Sides = IcnsSides();
    TMemoryStream Stream;
    try {
        // MakeRgbaImages keeps the order of Sides, so Images[i] belongs to Sides[i]; a side listed
        // twice keeps the later image.
        const std::vector<TBitmap> Images = MakeRgbaImages(Source, FSettings, Sides, Drawing);
        std::map<int, const TBitmap*> BySide;
        for (std::size_t i = 0; i < Sides.size(); ++i) BySide[Sides[i]] = &Images[i];
        Stream = TMemoryStream(WriteIcns(BySide));
    } catch (const ETessoraError& E) {
        // A render that fails at 1024 pixels loses this file only; the icons stand.
        FSkippedFiles.push_back({FileName, skUnwritable, E.what(), Name});
        return;
    }
    // MayWriteOutput was asked above, so the stream goes straight to SaveStream.
    if (SaveStream(Name, Stream)) NoteWritten(Name, FileName);
}

bool TTessoraConverter::MayWriteOutput(const std::string& Name, const std::string& FileName) {
    // Replacing a source would lose the user's picture (an icon converted next to itself, or
    // x.png's icon over a queued x.ico), whatever overwriting allows.
    if (FRunSources && FRunSources->Contains(Name)) {
        FSkippedFiles.push_back({FileName, skOutputIsSource, Message(TMsg::IconFileIsSourceOfRun, Name), Name});
        return false;
    }
    // When the file exists and overwriting is off, it is kept; a name this run already wrote is
    // not listed among the kept files.
    if (CanWriteFile(Name)) return true;
    if (!FWrittenNames.count(Name)) FKeptFiles.push_back({FileName, Name});
    return false;
}

void TTessoraConverter::NoteWritten(const std::string& Name, const std::string& FileName) {
    // FWrittenNames holds the same names as FWrittenFiles, for MayWriteOutput's lookup.
    FWrittenFiles.push_back({FileName, Name});
    FWrittenNames.insert(Name);
}

bool TTessoraConverter::SaveIcon(const std::string& Name, const std::vector<const TBitmap*>& Images,
                                 const std::vector<const TBitmap*>& Masks, const std::vector<int>& MaskIndex,
                                 const std::vector<THotspot>& Hotspots) {
    TMemoryStream Stream;
    bool Warned = false;
    // Any warning makes this icon a failure, even when WriteIcons reports it complete; without a
    // warning handler, the text goes to standard error.
    const TIconWarningEvent OnWarning = [&](const std::string& Message) {
        Warned = true;
        if (FOnWarning)
            FOnWarning(Message);
        else
            std::cerr << Message << '\n';
    };
    TIconWriteOptions Options;
    Options.PngLargeImages = FSettings.PngLargeImages;
    Options.Hotspots = Hotspots;
    // The savers that pass many images check the count against 16 bits before calling.
    const bool Complete =
        WriteIcons(Images, Masks, MaskIndex, std::uint16_t(Images.size()), Stream, OnWarning, Options);
    // An incomplete icon is not saved: the error was shown, and an existing file of that
    // name is better kept than replaced by a truncated one.
    if (!Complete || Warned) return false;
    return SaveStream(Name, Stream);
}

bool TTessoraConverter::SaveStream(const std::string& Name, const TMemoryStream& Stream) {
    // A folder that cannot be made fails every later file too: that ends the run. A file
    // that cannot be written is this source's trouble alone: it is skipped with the reason.
    EnsureOutputFolder();
    try {
        Stream.SaveToFile(Name);
    } catch (const ETessoraError& E) {
        // FCurrentFile names the source, since callers pass no file name here.
        FSkippedFiles.push_back({FCurrentFile, skUnwritable, E.what(), Name});
        return false;
    }
    return true;
}

void TTessoraConverter::EnsureOutputFolder() {
    const std::string& OutputFolder = FSettings.OutputFolder;
    // Once the folder is made, it is not checked again by this converter, even in later runs; an
    // empty setting means outputs go beside their sources.
    if (FOutputFolderReady || OutputFolder.empty()) return;
    const fs::path Folder = fs::u8path(OutputFolder);
    std::error_code ec;
    fs::create_directories(Folder, ec);
    // Another run may have created it in the meantime; only a missing folder is an error.
    if (!fs::is_directory(Folder))
        throw ec ? ETessoraError(TMsg::CannotCreateOutputFolder, OutputFolder, ec.message())
                 : ETessoraError(TMsg::OutputFolderIsFile, OutputFolder);
    FOutputFolderReady = true;
}

void TTessoraConverter::Report(const std::string& FileName, std::int32_t FileIndex, std::int32_t SizeIndex,
                               std::int32_t DepthIndex, std::int32_t FileCount, std::int32_t DepthCount,
                               TConvertStage Stage) const {
    if (!FOnProgress) return;
    // The per-file start and end reports carry zero size and depth counts; every other stage
    // carries the size count and the caller's depth count.
    const bool Bounds = Stage == sSTART || Stage == sEND;
    TConvertReport R;
    R.FileIndex = FileIndex;
    R.SizeIndex = SizeIndex;
    R.DepthIndex = DepthIndex;
    R.FileCount = FileCount;
    R.SizeCount = Bounds ? 0 : std::int32_t(FSettings.Sizes.size());
    R.DepthCount = Bounds ? 0 : DepthCount;
    R.Stage = Stage;
    R.SeparateFiles = FSettings.SeparateFiles;
    R.OneFile = FSettings.OneFile;
    R.FileName = FileName;
    FOnProgress(R);
}

bool TTessoraConverter::IsMakeableSize(const TSize& Size) {
    // SourceSizeWidth as the width marks the source's own size and passes whatever its height;
    // otherwise both sides must be at least 1.
    return Size.Width == SourceSizeWidth || (Size.Width >= 1 && Size.Height >= 1);
}

void TTessoraConverter::DropUnmakeableSizes() {
    // A side of 0 would be read back as 256 from the icon directory, a negative one cannot be
    // made at all. The window's custom size can be 0: the other sizes are still made.
    TSizeArray Makeable;
    for (const TSize& Size : FSettings.Sizes) {
        if (IsMakeableSize(Size)) {
            Makeable.push_back(Size);
            continue;
        }
        const std::string Note = Message(TMsg::IconSizeLeftOut, Size.Width, Size.Height);
        if (FOnNote)
            FOnNote(Note);
        else
            std::cerr << Note << '\n';
    }
    // An empty size list passes, but a list whose sizes were all dropped throws and ends the run.
    if (Makeable.empty() && !FSettings.Sizes.empty()) throw ETessoraError(TMsg::NoIconSizeUsable);
    FSettings.Sizes = std::move(Makeable);
}

bool TTessoraConverter::CanWriteFile(const std::string& FileName) const {
    // With overwriting on, any name may be written; otherwise only a name with nothing at it, and
    // a failing check counts as nothing there.
    if (FSettings.Overwrite) return true;
    std::error_code ec;
    return !fs::exists(fs::u8path(FileName), ec);
}

TColor TTessoraConverter::GetTransparentKey(const TBitmap& Source) const {
    // With no key, as for tmNone, this form returns black, since it gives a plain colour.
    return ::GetTransparentKey(FSettings.Transparency, Source).value_or(clBlack);
}

void TTessoraConverter::FitImage(const TBitmap& Source, std::optional<TColor> Key, TBitmap& Fitted, TBitmap& FittedMask,
                                 std::int32_t W, std::int32_t H, TPixelFormat PixelFormat, bool ShrinkToFit,
                                 bool ZoomToFit, TStretchFilter Filter, bool SoftAlpha, bool LinearLight) {
    // Only the fitting fields are set; the other settings keep TConvertSettings' defaults, and
    // there is neither a drawing nor sharpening.
    TConvertSettings Settings;
    Settings.ShrinkToFit = ShrinkToFit, Settings.ZoomToFit = ZoomToFit, Settings.Filter = Filter;
    Settings.LinearLight = LinearLight;
    const std::vector<TBitmap> Seen = SeenAtSizes(Source, Key, {TSize{W, H}}, Settings, nullptr);
    PlaceSeen(Seen.front(), Fitted, FittedMask, W, H, PixelFormat, SoftAlpha);
}

void TTessoraConverter::MakeMonochrome(const TBitmap& Fitted, TBitmap& Target) {
    const int W = Fitted.Width(), H = Fitted.Height();
    MakeMonochromeBitmap(Target, W, H, clBlack);
    TQuickPixel Pixels(const_cast<TBitmap&>(Fitted));
    TQuickPixel Bits(Target);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (GreyIntensity(Pixels.GetColor(x, y)) > MonochromeThreshold) Bits.SetBit(x, y, true);
}

void TTessoraConverter::MakeGrayscale(const TBitmap& Fitted, TBitmap& Target) {
    CopyBitmap(GreyVersion(Fitted), Target);
    Target.SetPixelFormat(pf8bit);
}

TBitmap TTessoraConverter::WithGreyPalette(const TBitmap& GreyImage) {
    TBitmap Grey(GreyImage.Width(), GreyImage.Height(), pf8bit);
    // Palette entry i is the grey of level i, so each index is its own level.
    TPalette Levels(256);
    for (int i = 0; i < 256; ++i) Levels[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0};
    Grey.SetPalette(Levels);
    TQuickPixel Pixels(const_cast<TBitmap&>(GreyImage));
    for (int y = 0; y < Grey.Height(); ++y) {
        std::uint8_t* Row = Grey.ScanLine(y);
        // The halftone palette's greys are exact greys, so red alone is the level.
        for (int x = 0; x < Grey.Width(); ++x) Row[x] = ColorRed(Pixels.GetColor(x, y));
    }
    return Grey;
}
