// A whole conversion of one source: the first byte picks the file extension, the rest is the
// file. The image is fitted, reduced to each chosen depth, written as one icon file and read
// back; the icon must parse and hold exactly the images written, at their sizes.
#include "engine/TessoraError.h"
#include "engine/clTessora.h"
#include "engine/kbsDirectIcon.h"
#include "engine/kbsIcon.h"
#include "fuzz/FuzzSupport.h"

#include <optional>

namespace {

// Converting is linear in the source's pixels; larger sources are left to the reader
// targets so one input stays well inside the time limit.
constexpr std::uint64_t MaxConvertedPixels = 1u << 18;

struct TSettings {
    TDstPixels Depths;
    TSizeArray Sizes;
    TTransparencySettings Transparency;
    bool Shrink, Zoom;
    TStretchFilter Filter;
};

const std::vector<TSettings>& SettingsToTry() {
    static const std::vector<TSettings> All = {
        {TDstPixels{dp1bit, dp4bit, dpGray, dp8bit, dp24bit, dp32bit},
         {{48, 48}, {16, 16}},
         {tmLeftTop, clBlack},
         true,
         true,
         sfMitchell},
        {TDstPixels{dpAsItIs}, {{SourceSizeWidth, 0}, {24, 24}}, {tmFixedColor, clWhite}, false, false, sfNONE},
        {TDstPixels{dp32bit, dp8bit}, {{32, 32}}, {tmNone, clBlack}, true, false, sfLanczos3},
    };
    return All;
}

const std::vector<std::string>& ExtensionsWithReaders() {
    static const std::vector<std::string> Extensions = [] {
        std::vector<std::string> List;
        for (const TFileFormat& F : FileFormats())
            if (F.Reader) List.push_back(F.Extension);
        return List;
    }();
    return Extensions;
}

// The converter's per-image steps for one source, as a run makes them for one file.
void ConvertAndCheck(const TBitmap& Source, const TSettings& S) {
    static const std::vector<std::string> NoFiles;
    TTessoraConverter Converter(NoFiles, {}, "", S.Depths, S.Sizes, std::int32_t(S.Sizes.size()), S.Transparency, false,
                                true, true, S.Shrink, S.Zoom, S.Filter);
    TBitmap SourceMask;
    if (Converter.HasTransparentKey())
        TTessoraConverter::BuildMask(Source, SourceMask, Converter.GetTransparentKey(Source));
    else
        TTessoraConverter::BuildMask(Source, SourceMask, std::nullopt);
    fuzz::Check(SourceMask.Width() == Source.Width() && SourceMask.Height() == Source.Height(),
                "source mask differs in size from the source");

    std::vector<TBitmap> Images, Masks;
    std::vector<int> MaskIndex;
    Images.reserve(S.Sizes.size() * DstPixelCount);
    Masks.reserve(S.Sizes.size() * DstPixelCount);
    for (const TSize& Size : S.Sizes) {
        const TSize Target = Converter.GetTargetSize(Size, Source);
        std::optional<TBitmap> Fitted;
        for (const TDstPixel Depth : Converter.GetDepthList(Source)) {
            const TPixelFormat Format = DstPixelToPixelFormat(Depth);
            if (!Fitted) {
                Fitted.emplace();
                TBitmap FittedMask;
                TTessoraConverter::FitImage(Source, SourceMask, *Fitted, FittedMask, Target.Width, Target.Height,
                                            Format, S.Shrink, S.Zoom, S.Filter);
                fuzz::Check(Fitted->Width() == Target.Width && Fitted->Height() == Target.Height,
                            "fitted image is not of the target size");
                Masks.push_back(std::move(FittedMask));
            }
            TBitmap Image;
            if (Depth == dp1bit)
                TTessoraConverter::MakeMonochrome(*Fitted, Image);
            else if (Depth == dpGray)
                TTessoraConverter::MakeGrayscale(*Fitted, Image);
            else
                CopyBitmap(*Fitted, Image);
            Image.SetPixelFormat(Format);
            fuzz::TouchBitmap(Image);
            Images.push_back(std::move(Image));
            MaskIndex.push_back(int(Masks.size()) - 1);
            if (Fitted->PixelFormat() == pf32bit) Fitted.reset();
        }
    }

    std::vector<const TBitmap*> ImagePointers, MaskPointers;
    for (const TBitmap& I : Images) ImagePointers.push_back(&I);
    for (const TBitmap& M : Masks) MaskPointers.push_back(&M);
    TMemoryStream Stream;
    std::string Warning;
    const bool Written = WriteIcons(ImagePointers, MaskPointers, MaskIndex, std::uint16_t(Images.size()), Stream,
                                    [&](const std::string& Message) { Warning = Message; });
    if (!Written || !Warning.empty()) {
        std::fprintf(stderr, "icon writer: %s\n", Warning.c_str());
        fuzz::Fail("the icon writer refused images made by the converter");
    }

    TDirectIcon Icon;
    try {
        Icon.LoadFromStream(Stream);
    } catch (const ETessoraError& Error) {
        std::fprintf(stderr, "icon reader: %s\n", Error.what());
        fuzz::Fail("a written icon does not load");
    }
    fuzz::Check(Icon.ImageCount() == int(Images.size()), "the icon holds another number of images");
    (void)BuildIconReport(Icon);
    for (int i = 0; i < Icon.ImageCount(); ++i) {
        TBitmap Colour, Mask;
        try {
            Icon.ExtractImage(i, &Colour, nullptr, &Mask);
        } catch (const ETessoraError& Error) {
            std::fprintf(stderr, "icon image %d: %s\n", i, Error.what());
            fuzz::Fail("an image of a written icon does not decode");
        }
        const TBitmap& Written = Images[std::size_t(i)];
        fuzz::Check(Colour.Width() == Written.Width() && Colour.Height() == Written.Height(),
                    "an icon image came back at another size");
        fuzz::TouchBitmap(Colour);
        fuzz::TouchBitmap(Mask);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size < 1) return 0;
    const std::vector<std::string>& Extensions = ExtensionsWithReaders();
    const std::string& Extension = Extensions[Data[0] % Extensions.size()];
    const TBitmap Source = fuzz::LoadAsProgramDoes(Data + 1, Size - 1, Extension);
    if (Source.Empty() || std::uint64_t(Source.Width()) * std::uint64_t(Source.Height()) > MaxConvertedPixels) return 0;
    for (const TSettings& S : SettingsToTry()) ConvertAndCheck(Source, S);
    return 0;
}
