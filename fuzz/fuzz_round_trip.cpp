// A whole conversion of one source: the first byte picks the file extension, the rest is the
// file. The image is fitted, reduced to each chosen depth, written as one icon file and read
// back; the icon must parse and hold exactly the images written, at their sizes.
#include "engine/TessoraError.h"
#include "engine/clTessora.h"
#include "engine/kbsDirectIcon.h"
#include "engine/kbsIcon.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>

namespace {

// Converting is linear in the source's pixels; larger sources are left to the reader
// targets so one input stays well inside the time limit.
constexpr std::uint64_t MaxConvertedPixels = 1u << 18;

TConvertSettings Settings(TDstPixels Depths, TSizeArray Sizes, TTransparencySettings Transparency, bool Shrink,
                          bool Zoom, TStretchFilter Filter) {
    TConvertSettings S;
    S.Depths = Depths;
    S.Sizes = std::move(Sizes);
    S.Transparency = Transparency;
    S.ShrinkToFit = Shrink;
    S.ZoomToFit = Zoom;
    S.Filter = Filter;
    return S;
}

const std::vector<TConvertSettings>& SettingsToTry() {
    static const std::vector<TConvertSettings> All = {
        Settings(TDstPixels{dp1bit, dp4bit, dpGray, dp8bit, dp24bit, dp32bit}, {{48, 48}, {16, 16}},
                 {tmLeftTop, clBlack}, true, true, sfMitchell),
        Settings(TDstPixels{dpAsItIs}, {{SourceSizeWidth, 0}, {24, 24}}, {tmFixedColor, clWhite}, false, false, sfNONE),
        Settings(TDstPixels{dp32bit, dp8bit}, {{32, 32}}, {tmNone, clBlack}, true, false, sfLanczos3),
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

// The converter's images of one source, as a run makes them for one file, written as one
// icon file and read back.
void ConvertAndCheck(const TBitmap& Source, const TConvertSettings& S) {
    const TIconImages Made = MakeIconImages(Source, S);
    const std::vector<TBitmap>& Images = Made.Images;
    const std::vector<TBitmap>& Masks = Made.Masks;
    fuzz::Check(Images.size() == S.Sizes.size() * Made.Depths.size(), "not one image per size and depth");
    for (std::size_t k = 0; k < Images.size(); ++k) {
        const TSize Target = GetTargetSize(S.Sizes[k / std::max<std::size_t>(1, Made.Depths.size())], Source);
        fuzz::Check(Images[k].Width() == Target.Width && Images[k].Height() == Target.Height,
                    "an image is not of its target size");
        const TBitmap& Mask = Masks[std::size_t(Made.MaskIndex[k])];
        fuzz::Check(Mask.Width() == Target.Width && Mask.Height() == Target.Height,
                    "a mask differs in size from its image");
        fuzz::TouchBitmap(Images[k]);
    }

    std::vector<const TBitmap*> ImagePointers, MaskPointers;
    for (const TBitmap& I : Images) ImagePointers.push_back(&I);
    for (const TBitmap& M : Masks) MaskPointers.push_back(&M);
    TMemoryStream Stream;
    std::string Warning;
    const bool Written = WriteIcons(ImagePointers, MaskPointers, Made.MaskIndex, std::uint16_t(Images.size()), Stream,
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
    for (const TConvertSettings& S : SettingsToTry()) ConvertAndCheck(Source, S);
    return 0;
}
