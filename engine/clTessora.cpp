#include "engine/clTessora.h"

#include "engine/Stream.h"
#include "engine/TessoraError.h"
#include "engine/kbsIcon.h"
#include "engine/kbsQuickPixel.h"
#include "util/FileUtils.h"

#include <filesystem>
#include <iostream>
#include <limits>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t MaxIconSide = 255;
constexpr int MonochromeThreshold = 150;  // grey intensities above it are white
constexpr TColor ColorMask = 0x00FFFFFF;

bool IsPathSeparator(char C) {
#ifdef _WIN32
    return C == '\\' || C == '/';
#else
    return C == '/';
#endif
}

std::size_t FileNameStart(const std::string& Path) {
    for (std::size_t i = Path.size(); i > 0; --i)
        if (IsPathSeparator(Path[i - 1])) return i;
    return 0;
}

std::string WithoutExtension(const std::string& Path, std::size_t NameStart) {
    const std::size_t Dot = Path.rfind('.');
    if (Dot == std::string::npos || Dot < NameStart) return Path;
    return Path.substr(0, Dot);
}

bool SourceFileExists(const std::string& FileName) {
    std::error_code ec;
    const fs::file_status Status = fs::status(fs::u8path(FileName), ec);
    return !ec && fs::exists(Status) && !fs::is_directory(Status);
}

// Grey intensity of a colour value, weighted for the eye.
int GreyIntensity(TColor C) { return (61 * ColorRed(C) + 174 * ColorGreen(C) + 21 * ColorBlue(C)) / 256; }

// A one-bit monochrome bitmap of the given size, every pixel set to Color (black or white).
void MakeMonochromeBitmap(TBitmap& Bitmap, int Width, int Height, TColor Color) {
    Bitmap = TBitmap(Width, Height, pf1bit);
    Bitmap.SetMonochrome(true);
    Bitmap.SetBrushColor(Color);
    Bitmap.FillRect({0, 0, Width, Height});
}

// Stretches Source and its mask to NewWidth x NewHeight with one filter plan and centres
// them on Fitted and FittedMask; the source is read, never copied.
void FitScaled(const TBitmap& Source, const TBitmap& SourceMask, TBitmap& Fitted, TBitmap& FittedMask, int NewWidth,
               int NewHeight, TStretchFilter Filter) {
    const TBitmapStretcher Stretcher(Source.Width(), Source.Height(), NewWidth, NewHeight, Filter);
    DrawCentered(Stretcher.Stretch(Source), Fitted);
    DrawCentered(Stretcher.StretchMask(SourceMask), FittedMask);
}

// Pixels the mask marks transparent become black; a 32-bit image instead gets alpha 0 there
// and 255 everywhere else, so its alpha channel and the AND mask always agree.
void ApplyMask(TBitmap& Fitted, TBitmap& FittedMask) {
    TQuickPixel Mask(FittedMask);
    const int W = Fitted.Width();
    if (Fitted.PixelFormat() == pf32bit) {
        for (int y = 0; y < Fitted.Height(); ++y) {
            std::uint8_t* Row = Fitted.ScanLine(y);
            for (int x = 0; x < W; ++x) Row[4 * x + 3] = Mask.GetBit(x, y) ? 0 : 255;
        }
        return;
    }
    TQuickPixel Pixels(Fitted);
    for (int y = 0; y < Fitted.Height(); ++y)
        for (int x = 0; x < W; ++x)
            if (Mask.GetBit(x, y)) Pixels.SetColor(x, y, clBlack);
}

// A 32-bit copy of Image in grey levels (the alpha byte is cleared).
TBitmap GreyVersion(const TBitmap& Image) {
    TBitmap Grey(Image.Width(), Image.Height(), pf32bit);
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

}  // namespace

TPixelFormat DstPixelToPixelFormat(TDstPixel Depth) {
    switch (Depth) {
    case dp4bit: return pf4bit;
    case dp8bit: return pf8bit;
    case dp32bit: return pf32bit;
    default: return pf24bit;
    }
}

// Working state of one source file; everything is freed with it, also after an error.
struct TTessoraConverter::TFileWork {
    TBitmap Source;
    TBitmap SourceMask;
    TPixelFormatArray Depths;
    std::vector<TBitmap> Images;
    std::vector<TBitmap> Masks;
    std::vector<int> MaskIndex;
    std::vector<std::string> Names;
    std::string Base;
};

TTessoraConverter::TTessoraConverter(const std::vector<std::string>& Files, TConvertProgressEvent OnProgress,
                                     std::string OutputFolder, TDstPixels Depths, TSizeArray Sizes,
                                     std::int32_t SizeCount, TTransparencySettings Transparency, bool SeparateFiles,
                                     bool OneFile, bool Overwrite, bool ShrinkToFit, bool ZoomToFit,
                                     TStretchFilter Filter)
    : FFiles(Files), FOnProgress(std::move(OnProgress)), FOutputFolder(std::move(OutputFolder)), FDepths(Depths),
      FSizes(std::move(Sizes)), FSizeCount(SizeCount), FTransparency(Transparency), FOverwrite(Overwrite),
      FOneFile(OneFile), FSeparateFiles(SeparateFiles), FShrinkToFit(ShrinkToFit), FZoomToFit(ZoomToFit),
      FFilter(Filter) {}

void TTessoraConverter::Run() {
    CheckSizes();
    FSkippedFiles.clear();
    const std::int32_t FileCount = std::int32_t(FFiles.size());
    for (std::int32_t i = 0; i < FileCount; ++i) {
        FCurrentFile = FFiles[std::size_t(i)];
        const std::string FileName = FCurrentFile;
        Report(FileName, i, 0, 0, FileCount, 0, sSTART);
        if (!SourceFileExists(FileName)) {
            FSkippedFiles.push_back(FileName);
            continue;
        }
        if (!ConvertFile(FileName, i, FileCount)) FSkippedFiles.push_back(FileName);
        Report(FileName, i, 0, 0, FileCount, 0, sEND);
    }
}

bool TTessoraConverter::ConvertFile(const std::string& FileName, std::int32_t FileIndex, std::int32_t FileCount) {
    TFileWork Work;
    if (!LoadImageAsBitmap(FileName, Work.Source) || Work.Source.Empty()) return false;
    Work.Base = GetOutputBase(FileName);
    if (HasTransparentKey())
        BuildMask(Work.Source, Work.SourceMask, GetTransparentKey(Work.Source));
    else
        BuildMask(Work.Source, Work.SourceMask, std::nullopt);
    Work.Depths = GetDepthList(Work.Source);

    MakeImages(Work, FileName, FileIndex, FileCount);
    if (FSeparateFiles) SaveSeparateFiles(Work, FileName, FileIndex, FileCount);
    if (FOneFile) SaveOneFile(Work, FileName, FileIndex, FileCount);
    return true;
}

void TTessoraConverter::MakeImages(TFileWork& Work, const std::string& FileName, std::int32_t FileIndex,
                                   std::int32_t FileCount) {
    const std::int32_t DepthCount = std::int32_t(Work.Depths.size());
    for (std::int32_t s = 0; s < UsableSizeCount(); ++s) {
        const TSize Target = GetTargetSize(FSizes[std::size_t(s)], Work.Source);
        // The fit of a size serves all its depths below 32 bits; a 32-bit image is fitted
        // on its own, with its own mask.
        std::optional<TBitmap> Fitted;
        int CurrentMask = -1;
        for (std::int32_t d = 0; d < DepthCount; ++d) {
            const TDstPixel Depth = Work.Depths[std::size_t(d)];
            Report(FileName, FileIndex, s, d, FileCount, DepthCount, sSTART_CREATEMAPS);
            const TPixelFormat Format = DstPixelToPixelFormat(Depth);
            if (!Fitted) {
                Fitted.emplace();
                TBitmap FittedMask;
                FitImage(Work.Source, Work.SourceMask, *Fitted, FittedMask, Target.Width, Target.Height, Format,
                         FShrinkToFit, FZoomToFit, FFilter);
                Work.Masks.push_back(std::move(FittedMask));
                CurrentMask = int(Work.Masks.size()) - 1;
            }
            Work.Names.push_back(Work.Base + "_" + GetSizeSuffix(Target.Width, Target.Height, Depth) + ".ico");
            TBitmap Image;
            if (Depth == dp1bit)
                MakeMonochrome(*Fitted, Image);
            else if (Depth == dpGray)
                MakeGrayscale(*Fitted, Image);
            else
                CopyBitmap(*Fitted, Image);
            Image.SetPixelFormat(Format);
            Work.Images.push_back(std::move(Image));
            Work.MaskIndex.push_back(CurrentMask);
            if (Fitted->PixelFormat() == pf32bit) Fitted.reset();
            Report(FileName, FileIndex, s, d, FileCount, DepthCount, sEND_CREATEMAPS);
        }
    }
}

void TTessoraConverter::SaveSeparateFiles(TFileWork& Work, const std::string& FileName, std::int32_t FileIndex,
                                          std::int32_t FileCount) {
    const std::int32_t DepthCount = std::int32_t(Work.Depths.size());
    const std::int32_t MaskCount = std::int32_t(Work.Masks.size());
    for (std::size_t k = 0; k < Work.Images.size(); ++k) {
        Report(FileName, FileIndex, std::int32_t(k), MaskCount, FileCount, DepthCount, sSTART_SAVE);
        if (!CanWriteFile(Work.Names[k])) continue;
        const TBitmap& Mask = Work.Masks[std::size_t(Work.MaskIndex[k])];
        if (SaveIcon(Work.Names[k], {&Work.Images[k]}, {&Mask}, {0}))
            Report(FileName, FileIndex, std::int32_t(k), MaskCount, FileCount, DepthCount, sEND_SAVE);
    }
}

void TTessoraConverter::SaveOneFile(TFileWork& Work, const std::string& FileName, std::int32_t FileIndex,
                                    std::int32_t FileCount) {
    const std::string Name = Work.Base + ".ico";
    if (!CanWriteFile(Name)) return;
    if (Work.Images.size() > std::numeric_limits<std::uint16_t>::max())
        throw ETessoraError("Too many images for one icon file \"" + Name + "\".");
    const std::int32_t DepthCount = std::int32_t(Work.Depths.size());
    Report(FileName, FileIndex, 0, 0, FileCount, DepthCount, sSTART_SAVESINGLE);
    std::vector<const TBitmap*> Images, Masks;
    for (const TBitmap& Image : Work.Images) Images.push_back(&Image);
    for (const TBitmap& Mask : Work.Masks) Masks.push_back(&Mask);
    if (SaveIcon(Name, Images, Masks, Work.MaskIndex))
        Report(FileName, FileIndex, 0, 0, FileCount, DepthCount, sEND_SAVESINGLE);
}

bool TTessoraConverter::SaveIcon(const std::string& Name, const std::vector<const TBitmap*>& Images,
                                 const std::vector<const TBitmap*>& Masks, const std::vector<int>& MaskIndex) {
    TMemoryStream Stream;
    bool Warned = false;
    const TIconWarningEvent OnWarning = [&](const std::string& Message) {
        Warned = true;
        if (FOnWarning)
            FOnWarning(Message);
        else
            std::cerr << Message << '\n';
    };
    const bool Complete = WriteIcons(Images, Masks, MaskIndex, std::uint16_t(Images.size()), Stream, OnWarning);
    // An incomplete icon is not saved: the error was shown, and an existing file of that
    // name is better kept than replaced by a truncated one.
    if (!Complete || Warned) return false;
    EnsureOutputFolder();
    Stream.SaveToFile(Name);
    return true;
}

void TTessoraConverter::EnsureOutputFolder() {
    if (FOutputFolderReady || FOutputFolder.empty()) return;
    const fs::path Folder = fs::u8path(FOutputFolder);
    std::error_code ec;
    fs::create_directories(Folder, ec);
    // Another run may have created it in the meantime; only a missing folder is an error.
    if (!fs::is_directory(Folder))
        throw ETessoraError("Cannot create the output folder \"" + FOutputFolder +
                            "\": " + (ec ? ec.message() : std::string("a file of that name exists")));
    FOutputFolderReady = true;
}

void TTessoraConverter::Report(const std::string& FileName, std::int32_t FileIndex, std::int32_t SizeIndex,
                               std::int32_t DepthIndex, std::int32_t FileCount, std::int32_t DepthCount,
                               TConvertStage Stage) const {
    if (!FOnProgress) return;
    const bool Bounds = Stage == sSTART || Stage == sEND;
    FOnProgress(FileName, FileIndex, SizeIndex, DepthIndex, FileCount, Bounds ? 0 : UsableSizeCount(),
                Bounds ? 0 : DepthCount, Stage);
}

std::int32_t TTessoraConverter::UsableSizeCount() const {
    if (FSizeCount <= 0) return 0;
    return std::min<std::int32_t>(FSizeCount, std::int32_t(FSizes.size()));
}

void TTessoraConverter::CheckSizes() const {
    // A side of 0 would be read back as 256 from the icon directory, a negative one cannot
    // be made at all: refuse such a size list before anything is written.
    for (std::int32_t s = 0; s < UsableSizeCount(); ++s) {
        const TSize& Size = FSizes[std::size_t(s)];
        if (Size.Width == SourceSizeWidth) continue;
        if (Size.Width < 1 || Size.Height < 1)
            throw ETessoraError("Invalid icon size " + std::to_string(Size.Width) + "x" + std::to_string(Size.Height) +
                                ".");
    }
}

TSize TTessoraConverter::GetTargetSize(const TSize& Size, const TBitmap& Source) const {
    TSize Target = Size.Width == SourceSizeWidth ? TSize{Source.Width(), Source.Height()} : Size;
    Target.Width = std::min(Target.Width, MaxIconSide);
    Target.Height = std::min(Target.Height, MaxIconSide);
    return Target;
}

TPixelFormatArray TTessoraConverter::GetDepthList(const TBitmap& Source) const {
    TDstPixels Chosen = FDepths;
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

std::string TTessoraConverter::GetOutputBase(const std::string& FileName) const {
    const std::size_t NameStart = FileNameStart(FileName);
    if (FOutputFolder.empty()) return WithoutExtension(FileName, NameStart);
    const std::string Name = FileName.substr(NameStart);
    return AddTrailingBackslash(FOutputFolder) + WithoutExtension(Name, 0);
}

std::string TTessoraConverter::GetSizeSuffix(std::int32_t W, std::int32_t H, TDstPixel Depth) {
    const char* Text = "";
    switch (Depth) {
    case dp1bit: Text = "2"; break;
    case dp4bit: Text = "16"; break;
    case dpGray: Text = "grayscale"; break;
    case dp8bit: Text = "256"; break;
    case dp24bit: Text = "24b"; break;
    case dp32bit: Text = "32b"; break;
    case dpAsItIs: break;
    }
    return std::to_string(W) + "x" + std::to_string(H) + "x" + Text;
}

bool TTessoraConverter::CanWriteFile(const std::string& FileName) const {
    if (FOverwrite) return true;
    std::error_code ec;
    return !fs::exists(fs::u8path(FileName), ec);
}

bool TTessoraConverter::HasTransparentKey() const { return FTransparency.Mode != tmNone; }

TColor TTessoraConverter::GetTransparentKey(const TBitmap& Source) const {
    const int W = Source.Width(), H = Source.Height();
    // Corners are read through the same accessor as the mask, so that the key always
    // matches its own pixel (also for 15- and 16-bit sources); the top byte is dropped as
    // the drawing surface does, so a 32-bit source keeps only its alpha rule.
    auto Corner = [&](int X, int Y) -> TColor {
        if (Source.Empty()) return clBlack;
        TQuickPixel Pixels(const_cast<TBitmap&>(Source));
        return Pixels.GetColor(X, Y) & ColorMask;
    };
    switch (FTransparency.Mode) {
    case tmFixedColor: return FTransparency.Color;
    case tmAsIs:
        return Source.HasDeclaredTransparentColor() ? Source.TransparentColor() & ColorMask : Source.TransparentColor();
    case tmLeftTop: return Corner(0, 0);
    case tmRightTop: return Corner(W - 1, 0);
    case tmLeftBottom: return Corner(0, H - 1);
    case tmRightBottom: return Corner(W - 1, H - 1);
    default: return clBlack;
    }
}

void TTessoraConverter::BuildMask(const TBitmap& Source, TBitmap& SourceMask, std::optional<TColor> Key) {
    const int W = Source.Width(), H = Source.Height();
    MakeMonochromeBitmap(SourceMask, W, H, clBlack);
    TQuickPixel Pixels(const_cast<TBitmap&>(Source));
    const TPixelFormat Format = Source.PixelFormat();
    // The mask rows start all 0 (opaque); transparent bits are or-ed in, 8 pixels per byte.
    auto FillRow = [&](int Y, auto IsTransparent) {
        std::uint8_t* Bits = SourceMask.ScanLine(Y);
        for (int x = 0; x < W; ++x)
            if (IsTransparent(x)) Bits[x >> 3] = std::uint8_t(Bits[x >> 3] | (0x80u >> (x & 7)));
    };
    // 24- and 32-bit rows (nearly all sources) are read in place, byte by byte against the
    // key's bytes, so most pixels are told apart by their blue byte alone; the accessor would
    // look up the format again for every pixel. Pixels of those formats carry a top byte of 0
    // (24-bit) or their alpha (32-bit) to compare with the key's.
    const std::uint8_t KeyBlue = Key ? ColorBlue(*Key) : 0, KeyGreen = Key ? ColorGreen(*Key) : 0,
                       KeyRed = Key ? ColorRed(*Key) : 0, KeyTop = Key ? std::uint8_t(*Key >> 24) : 0;
    const auto IsKey = [&](const std::uint8_t* P, std::uint8_t Top) {
        return P[0] == KeyBlue && P[1] == KeyGreen && P[2] == KeyRed && Top == KeyTop;
    };
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* Row = Source.ScanLine(y);
        if (Format == pf24bit) {
            if (Key && KeyTop == 0) FillRow(y, [&](int x) { return IsKey(Row + 3 * x, 0); });
        } else if (Format == pf32bit) {
            FillRow(y, [&](int x) {
                const std::uint8_t* P = Row + 4 * x;
                return P[3] == 0 || (Key && IsKey(P, P[3]));
            });
        } else if (Key) {
            FillRow(y, [&](int x) { return Pixels.GetColor(x, y) == *Key; });
        }
    }
}

void TTessoraConverter::FitImage(const TBitmap& Source, const TBitmap& SourceMask, TBitmap& Fitted, TBitmap& FittedMask,
                                 std::int32_t W, std::int32_t H, TPixelFormat PixelFormat, bool ShrinkToFit,
                                 bool ZoomToFit, TStretchFilter Filter) {
    Fitted = TBitmap(W, H, PixelFormat);
    Fitted.SetBrushColor(clBlack);
    Fitted.FillRect({0, 0, W, H});
    MakeMonochromeBitmap(FittedMask, W, H, clWhite);

    const bool Larger = Source.Width() > W || Source.Height() > H;
    const bool Smaller = Source.Width() < W && Source.Height() < H;
    int NewWidth = 0, NewHeight = 0;
    if (ShrinkToFit && Larger) {
        if (GetShrinkSize(&Source, W, H, NewWidth, NewHeight))
            FitScaled(Source, SourceMask, Fitted, FittedMask, NewWidth, NewHeight, Filter);
    } else if (ZoomToFit && Smaller) {
        if (GetZoomSize(&Source, W, H, NewWidth, NewHeight))
            FitScaled(Source, SourceMask, Fitted, FittedMask, NewWidth, NewHeight, Filter);
    } else {
        DrawCentered(Source, Fitted);
        DrawCentered(SourceMask, FittedMask);
    }
    ApplyMask(Fitted, FittedMask);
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
