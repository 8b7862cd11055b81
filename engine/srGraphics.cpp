#include "engine/srGraphics.h"

#include "engine/Resampler.h"
#include "engine/TessoraError.h"
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Signatures.h"
#include "util/FileUtils.h"
#include "util/TextUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

namespace {

// Rational scale factor Num / Den (both positive).
struct TScale {
    std::int64_t Num = 1, Den = 1;
    bool operator<(const TScale& Other) const { return Num * Other.Den < Other.Num * Den; }
};

// New size of Width x Height scaled by the smaller of the two axis factors; each factor is
// Box / Size when Applies says so for that axis, else 1. Computed exactly, so 100 x 50 into
// a 32-pixel box gives 32 x 16 and not 31 x 16.
void ScaleToBox(int Width, int Height, int BoxWidth, int BoxHeight, bool ApplyX, bool ApplyY, int& NewWidth,
                int& NewHeight) {
    const TScale SX = ApplyX ? TScale{BoxWidth, Width} : TScale{};
    const TScale SY = ApplyY ? TScale{BoxHeight, Height} : TScale{};
    const TScale S = SY < SX ? SY : SX;
    NewWidth = int(std::max<std::int64_t>(1, Width * S.Num / S.Den));
    NewHeight = int(std::max<std::int64_t>(1, Height * S.Num / S.Den));
}

// Halves go to the even neighbour: 8.5 -> 8, 7.5 -> 8, -0.5 -> 0.
int HalfOfRoundedEven(int Value) {
    const int Floor = Value >= 0 ? Value / 2 : -((-Value + 1) / 2);
    return (Value % 2 != 0 && Floor % 2 != 0) ? Floor + 1 : Floor;
}

// An icon drawn over white: transparent mask pixels stay white, 32-bit pixels with alpha are
// blended over white, every other pixel is copied. Works on rows: icon sources may hold images
// of hundreds of megapixels.
void DrawIconOverWhite(const TGraphic& Icon, TBitmap& Target) {
    const TBitmap& Image = Icon.Image;
    const TBitmap& Mask = Icon.Mask;
    TBitmap Canvas(Image.Width(), Image.Height(), pf24bit);
    const bool UsesAlpha = Image.PixelFormat() == pf32bit && !ReaderSupport::AlphaAllZero(Image);
    // A 32-bit image is blended row by row straight from its bytes; others are converted first.
    if (!UsesAlpha) Canvas.Draw(0, 0, Image);
    const bool MonoMask = Mask.PixelFormat() == pf1bit;
    const int MaskWidth = std::min(Image.Width(), Mask.Width());
    for (int y = 0; y < Image.Height(); ++y) {
        std::uint8_t* Out = Canvas.ScanLine(y);
        if (UsesAlpha) {
            const std::uint8_t* In = Image.ScanLine(y);
            for (int x = 0; x < Image.Width(); ++x) {
                const unsigned A = In[4 * x + 3];
                for (int c = 0; c < 3; ++c)
                    Out[3 * x + c] = std::uint8_t((In[4 * x + c] * A + 255 * (255 - A) + 127) / 255);
            }
        }
        // Mask bit 1 marks a transparent pixel; pixels beyond the mask (or without one) are opaque.
        if (y >= Mask.Height()) continue;
        const std::uint8_t* MaskRow = Mask.ScanLine(y);
        for (int x = 0; x < MaskWidth; ++x) {
            const bool Transparent = MonoMask ? RowBit(MaskRow, x) : Mask.GetPixel(x, y) != clBlack;
            if (Transparent) std::memset(Out + 3 * x, 0xFF, 3);
        }
    }
    Target = std::move(Canvas);
}

// Plain stretched drawing into a bitmap of the source's format and palette.
TBitmap StretchPlain(int NewWidth, int NewHeight, const TBitmap& Source) {
    TBitmap Result(NewWidth, NewHeight, Source.PixelFormat());
    Result.SetPalette(Source.Palette());
    Result.StretchDraw(TRect{0, 0, NewWidth, NewHeight}, Source);
    return Result;
}

std::string ByteCountText(std::uintmax_t Bytes) {
    return Bytes >= (std::uintmax_t(1) << 20) ? std::to_string(Bytes >> 20) + " MB" : std::to_string(Bytes) + " bytes";
}

// Reads a source file whole, refusing it first from its size and its first bytes, so that a
// huge file that cannot be an image of the format is never read into memory.
bool ReadSourceFile(const std::filesystem::path& Path, const TFileFormat& Format, TMemoryStream& Stream,
                    std::string& Error) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> File(std::fopen(Path.string().c_str(), "rb"), &std::fclose);
    if (!File) {
        Error = Message(TMsg::FileCannotBeOpened, std::strerror(errno));
        return false;
    }
    std::error_code Ec;
    const std::uintmax_t Size = std::filesystem::file_size(Path, Ec);
    if (Ec) {
        Error = Message(TMsg::FileCannotBeRead, Ec.message());
        return false;
    }
    if (Size > MaxSourceFileSize) {
        Error = Message(TMsg::FileTooLargeForImage, ByteCountText(Size), ByteCountText(MaxSourceFileSize));
        return false;
    }
    std::vector<std::uint8_t> Bytes(std::size_t(std::min<std::uintmax_t>(Size, SignatureHeadSize)));
    std::size_t Got = std::fread(Bytes.data(), 1, Bytes.size(), File.get());
    if (!StartsLikeFormat(Format.Reader, Bytes.data(), Got)) {
        // The reader refuses the head just as it would the whole file, with its own words.
        Error = Message(TMsg::FileStartsUnlikeFormat, Format.Extension);
        try {
            TGraphic Unused;
            Format.Reader(Bytes.data(), Got, Unused);
        } catch (const std::exception& E) {
            Error = E.what();
        }
        return false;
    }
    // One read of the rest: byte-wise reading showed up in batch profiles. A file that shrank
    // meanwhile is read as far as it goes.
    Bytes.resize(std::size_t(Size));
    Got += std::fread(Bytes.data() + Got, 1, Bytes.size() - Got, File.get());
    if (std::ferror(File.get())) {
        Error = Message(TMsg::FileCannotBeRead, std::strerror(errno));
        return false;
    }
    Bytes.resize(Got);
    Stream = TMemoryStream(std::move(Bytes));
    return true;
}

}  // namespace

const TFileFormat* FindFileFormat(const std::string& Extension) {
    std::string Key = LowerCaseAscii(Extension);
    if (!Key.empty() && Key.front() == '.') Key.erase(0, 1);
    for (const TFileFormat& Format : FileFormats())
        if (Format.Extension == Key) return &Format;
    return nullptr;
}

std::vector<std::string> RegisteredExtensions() {
    std::vector<std::string> Extensions;
    for (const TFileFormat& Format : FileFormats()) Extensions.push_back(Format.Extension);
    return Extensions;
}

std::vector<std::string> ReadableExtensions() {
    std::vector<std::string> Extensions;
    for (const TFileFormat& Format : FileFormats())
        if (Format.Reader) Extensions.push_back(Format.Extension);
    return Extensions;
}

std::vector<TFileFilterEntry> OpenDialogFilterEntries() {
    std::vector<TFileFilterEntry> Entries{{MessageText(TMsg::FormatAllImages), ReadableExtensions()}};
    std::sort(Entries.front().Extensions.begin(), Entries.front().Extensions.end());
    for (const TFileFormat& Format : FileFormats())
        if (Format.Reader) Entries.push_back({Format.DisplayDescription(), {Format.Extension}});
    return Entries;
}

std::vector<TFileFilterEntry> CompactFilterEntries() {
    std::vector<TFileFilterEntry> Classes;
    for (const TFileFormat& Format : FileFormats()) {
        auto It = std::find_if(Classes.begin(), Classes.end(),
                               [&](const TFileFilterEntry& C) { return C.Description == Format.ClassDescription; });
        if (It == Classes.end()) It = Classes.insert(Classes.end(), {Format.ClassDescription, {}});
        It->Extensions.push_back(Format.Extension);
    }
    for (TFileFilterEntry& Class : Classes) std::sort(Class.Extensions.begin(), Class.Extensions.end());
    return Classes;
}

TSourcePathState CheckSourcePath(const std::string& FileName, std::string& Problem) {
    std::error_code Ec;
    const std::filesystem::file_status Status = std::filesystem::status(Utf8ToPath(FileName), Ec);
    if (FileName.empty() || Status.type() == std::filesystem::file_type::not_found) return TSourcePathState::NotFound;
    if (Ec)  // a symbolic link loop, a folder on the way that cannot be searched, ...
        Problem = Ec.message() + ".";
    else if (Status.type() == std::filesystem::file_type::directory)
        Problem = MessageText(TMsg::SourceIsFolder);
    else if (Status.type() != std::filesystem::file_type::regular)
        Problem = MessageText(TMsg::SourceNotRegularFile);
    else
        return TSourcePathState::RegularFile;
    return TSourcePathState::Unusable;
}

bool LoadGraphicFile(const std::string& FileName, std::unique_ptr<TGraphic>& Graphic, std::string& Error) {
    Graphic.reset();
    switch (CheckSourcePath(FileName, Error)) {
    case TSourcePathState::NotFound: Error = MessageText(TMsg::FileDoesNotExist); return false;
    case TSourcePathState::Unusable: return false;
    case TSourcePathState::RegularFile: break;
    }
    const std::filesystem::path Path = Utf8ToPath(FileName);
    const TFileFormat* Format = FindFileFormat(FileExtension(FileName));
    if (!Format || !Format->Reader) {
        Error = MessageText(TMsg::UnsupportedFileFormat);
        return false;
    }
    TMemoryStream Stream;
    try {
        if (!ReadSourceFile(Path, *Format, Stream, Error)) return false;
    } catch (const std::bad_alloc&) {
        Error = MessageText(TMsg::NoMemoryToReadFile);
        return false;
    }
    return LoadGraphicFromStream(Stream, FileExtension(FileName), Graphic, Error);
}

bool LoadGraphicFromStream(TMemoryStream& Stream, const std::string& Extension, std::unique_ptr<TGraphic>& Graphic,
                           std::string& Error) {
    Error = MessageText(TMsg::UnknownLoadError);
    Graphic.reset();
    const TFileFormat* Format = FindFileFormat(Extension);
    if (!Format || !Format->Reader) {
        Error = MessageText(TMsg::UnsupportedFileFormat);
        return false;
    }
    try {
        auto Loaded = std::make_unique<TGraphic>();
        const std::size_t Start = std::min(Stream.Position(), Stream.Size());
        Format->Reader(Stream.Data() + Start, Stream.Size() - Start, *Loaded);
        Graphic = std::move(Loaded);
        return true;
    } catch (const std::bad_alloc&) {
        Error = MessageText(TMsg::NoMemoryToLoadImage);
    } catch (const std::exception& E) {
        Error = E.what();
    } catch (...) {
        // The text stays "Unknown".
    }
    return false;
}

bool GraphicToBitmap(const TGraphic* Graphic, TBitmap& Target) {
    if (!Graphic) return false;
    try {
        switch (Graphic->Kind) {
        case TGraphic::TKind::Icon: DrawIconOverWhite(*Graphic, Target); return true;
        case TGraphic::TKind::Metafile: return false;
        default: CopyBitmap(Graphic->Image, Target); return true;
        }
    } catch (const std::exception&) {
        return false;
    }
}

bool LoadImageAsBitmap(const std::string& FileName, TBitmap& Target) {
    std::string Error;
    return LoadImageAsBitmap(FileName, Target, Error);
}

bool LoadImageAsBitmap(const std::string& FileName, TBitmap& Target, std::string& Error) {
    std::shared_ptr<const TVectorDrawing> Drawing;
    return LoadImageAsBitmap(FileName, Target, Drawing, Error);
}

bool LoadImageAsBitmap(const std::string& FileName, TBitmap& Target, std::shared_ptr<const TVectorDrawing>& Drawing,
                       std::string& Error) {
    Drawing.reset();
    std::unique_ptr<TGraphic> Graphic;
    if (!LoadGraphicFile(FileName, Graphic, Error)) return false;
    Drawing = std::move(Graphic->Vector);
    // The graphic is dropped here, so a raster image is handed over instead of copied: one
    // copy of a photo less in memory at once.
    if (Graphic->Kind == TGraphic::TKind::Raster) {
        Target = std::move(Graphic->Image);
        return true;
    }
    if (GraphicToBitmap(Graphic.get(), Target)) return true;
    Error = MessageText(TMsg::ImageCannotBeDrawn);
    return false;
}

void CopyBitmap(const TBitmap& Source, TBitmap& Target) {
    // Palette included: drawing indexed pixels onto a default palette would change colours.
    Target = Source.Clone();
}

void CenteredOffset(int SourceWidth, int SourceHeight, int TargetWidth, int TargetHeight, int& X, int& Y) {
    X = HalfOfRoundedEven(TargetWidth - SourceWidth);
    Y = HalfOfRoundedEven(TargetHeight - SourceHeight);
}

void DrawCentered(const TBitmap& Source, TBitmap& Target) {
    int X = 0, Y = 0;
    CenteredOffset(Source.Width(), Source.Height(), Target.Width(), Target.Height(), X, Y);
    Target.Draw(X, Y, Source);
}

bool GetShrinkSize(const TBitmap* Bitmap, int BoxWidth, int BoxHeight, int& NewWidth, int& NewHeight) {
    if (!Bitmap || Bitmap->Width() == 0 || Bitmap->Height() == 0) return false;
    const int W = Bitmap->Width(), H = Bitmap->Height();
    if (W <= BoxWidth && H <= BoxHeight) return false;
    ScaleToBox(W, H, std::max(BoxWidth, 0), std::max(BoxHeight, 0), W > BoxWidth, H > BoxHeight, NewWidth, NewHeight);
    return true;
}

void ShrinkBitmapToFit(TBitmap& Bitmap, int BoxWidth, int BoxHeight, TStretchFilter Filter) {
    int NewWidth = 0, NewHeight = 0;
    if (GetShrinkSize(&Bitmap, BoxWidth, BoxHeight, NewWidth, NewHeight))
        StretchBitmap(NewWidth, NewHeight, Filter, Bitmap, 0);
}

bool GetZoomSize(const TBitmap* Bitmap, int BoxWidth, int BoxHeight, int& NewWidth, int& NewHeight) {
    if (!Bitmap || Bitmap->Width() == 0 || Bitmap->Height() == 0) return false;
    const int W = Bitmap->Width(), H = Bitmap->Height();
    if (W > BoxWidth || H > BoxHeight) return false;
    ScaleToBox(W, H, BoxWidth, BoxHeight, W < BoxWidth, H < BoxHeight, NewWidth, NewHeight);
    return true;
}

void ZoomBitmapToFit(TBitmap& Bitmap, int BoxWidth, int BoxHeight, TStretchFilter Filter) {
    int NewWidth = 0, NewHeight = 0;
    if (GetZoomSize(&Bitmap, BoxWidth, BoxHeight, NewWidth, NewHeight))
        StretchBitmap(NewWidth, NewHeight, Filter, Bitmap, 0);
}

void StretchBitmap(int NewWidth, int NewHeight, TStretchFilter Filter, TBitmap& Bitmap, double Radius) {
    Bitmap = TBitmapStretcher(Bitmap.Width(), Bitmap.Height(), NewWidth, NewHeight, Filter, Radius).Stretch(Bitmap);
}

TBitmapStretcher::TBitmapStretcher(int SourceWidth, int SourceHeight, int NewWidth, int NewHeight,
                                   TStretchFilter Filter, double Radius)
    : FSourceWidth(SourceWidth), FSourceHeight(SourceHeight), FNewWidth(NewWidth), FNewHeight(NewHeight),
      FFilter(Filter), FRadius(Radius) {
    if (Filter == sfNONE) return;
    try {
        FResampler = std::make_unique<TResampler>(SourceWidth, SourceHeight, NewWidth, NewHeight, Filter, Radius);
    } catch (const std::exception&) {
        // No plan: bitmaps are stretched plainly.
    }
}

TBitmapStretcher::~TBitmapStretcher() = default;

bool TBitmapStretcher::Fits(const TBitmap& Source) const {
    return Source.Width() == FSourceWidth && Source.Height() == FSourceHeight;
}

TBitmapStretcher TBitmapStretcher::ForSizeOf(const TBitmap& Source) const {
    return TBitmapStretcher(Source.Width(), Source.Height(), FNewWidth, FNewHeight, FFilter, FRadius);
}

TBitmap TBitmapStretcher::Stretch(const TBitmap& Source) const {
    if (!Fits(Source)) return ForSizeOf(Source).Stretch(Source);
    if (FResampler) {
        try {
            return FResampler->Resample(Source);
        } catch (const std::exception&) {
            // Falls through to the unfiltered stretch below.
        }
    }
    return StretchPlain(FNewWidth, FNewHeight, Source);
}

void StretchGraphic(int NewWidth, int NewHeight, TStretchFilter Filter, TBitmap& Target, const TGraphic& Source,
                    double Radius) {
    const auto Stretched = [&](const TBitmap& Image) {
        return TBitmapStretcher(Image.Width(), Image.Height(), NewWidth, NewHeight, Filter, Radius).Stretch(Image);
    };
    if (Source.Kind == TGraphic::TKind::Raster) {
        Target = Stretched(Source.Image);
        return;
    }
    // Icons are stretched as drawn over white; metafiles have no pixels to stretch.
    TBitmap Drawn;
    if (!GraphicToBitmap(&Source, Drawn)) throw ETessoraError(TMsg::ImageCannotBeDrawn);
    Target = Stretched(Drawn);  // a pf24bit drawing
}
