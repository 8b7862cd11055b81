// The table of registered file formats, in registration order. An entry without a reader
// stays listed (dialogs and lists show it) and fails to load as unsupported.
#include "engine/formats/Registry.h"

#include "engine/Messages.h"
#include "engine/formats/Readers.h"

namespace {

// One class description is shared by every row of its reader. A row whose own description is empty
// shows this text through DisplayDescription. For example, "bmp" and "msk" show the BmpClass text,
// while "rle" shows its own.
const char* const BmpClass = MessageText(TMsg::FormatWindowsBitmaps);
const char* const IcoClass = MessageText(TMsg::FormatWindowsIcons);
// Shared by wmf and emf. Both rows are fkVector only and go to ReadMetafile.
const char* const MetaClass = MessageText(TMsg::FormatWindowsMetafiles);
const char* const JpegClass = MessageText(TMsg::FormatJpgImages);
const char* const TargaClass = MessageText(TMsg::FormatTruevisionImages);
const char* const TiffClass = MessageText(TMsg::FormatTiffImages);
const char* const EpsClass = MessageText(TMsg::FormatEpsImages);
const char* const PcxClass = MessageText(TMsg::FormatPcxImages);
const char* const RlaClass = MessageText(TMsg::FormatWavefrontImages);
const char* const SgiClass = MessageText(TMsg::FormatSgiImages);
const char* const PsdClass = MessageText(TMsg::FormatPhotoshopImages);
const char* const PnmClass = MessageText(TMsg::FormatPortableMapImages);
const char* const CelClass = MessageText(TMsg::FormatAutodeskImages);
const char* const PcdClass = MessageText(TMsg::FormatPhotoCdImages);
const char* const GifClass = MessageText(TMsg::FormatCompuServeImages);
const char* const CutClass = MessageText(TMsg::FormatDrHaloImages);
// All three rows of this class have no reader, so psp, pfr and tub stay listed but fail to load as
// unsupported.
const char* const PspClass = MessageText(TMsg::FormatPaintshopImages);
const char* const PngClass = MessageText(TMsg::FormatPngImages);
// The "ged" row also has no reader.
const char* const GedClass = MessageText(TMsg::FormatThumbnailImages);
const char* const WebpClass = MessageText(TMsg::FormatWebpImage);
const char* const SvgClass = MessageText(TMsg::FormatSvgImage);

// Each row follows TFileFormat's field order: extension, class description, own description,
// kinds, reader. Rows appear in registration order, which is the order FileFormats() returns.
// Several extensions may point to one reader.
std::vector<TFileFormat> BuildRegistry() {
    // Kinds combine with bitwise or. For example, tif is 1 | 8 = 9 and gif is 1 | 8 | 16 = 25.
    // Vector-only rows such as svg use fkVector = 2 without R.
    const unsigned R = fkRaster;
    return {
        {"bmp", BmpClass, "", R, ReadBmp},
        {"ico", IcoClass, "", R, ReadIco},
        {"wmf", MetaClass, "", fkVector, ReadMetafile},
        {"emf", MetaClass, MessageText(TMsg::FormatEnhancedMetafiles), fkVector, ReadMetafile},
        {"jfif", JpegClass, MessageText(TMsg::FormatJfifImages), R, ReadJpeg},
        {"jpg", JpegClass, MessageText(TMsg::FormatJpgImages), R, ReadJpeg},
        {"jpe", JpegClass, MessageText(TMsg::FormatJpeImages), R, ReadJpeg},
        {"jpeg", JpegClass, MessageText(TMsg::FormatJpegImages), R, ReadJpeg},
        {"msk", BmpClass, "", R, ReadBmp},
        {"rle", BmpClass, MessageText(TMsg::FormatRleBitmaps), R, ReadBmp},
        {"dib", BmpClass, MessageText(TMsg::FormatDibBitmaps), R, ReadBmp},
        {"tga", TargaClass, "", R, ReadTarga},
        {"vst", TargaClass, "", R, ReadTarga},
        {"vda", TargaClass, "", R, ReadTarga},
        {"win", TargaClass, "", R, ReadTarga},
        {"icb", TargaClass, "", R, ReadTarga},
        {"tif", TiffClass, MessageText(TMsg::FormatPcTifImages), R | fkMultiImage, ReadTiff},
        {"tiff", TiffClass, MessageText(TMsg::FormatMacTiffImages), R | fkMultiImage, ReadTiff},
        {"fax", TiffClass, MessageText(TMsg::FormatFaxImages), R | fkMultiImage, ReadTiff},
        {"eps", EpsClass, "", R, ReadEps},
        {"pcx", PcxClass, "", R, ReadPcx},
        {"pcc", PcxClass, "", R, ReadPcx},
        {"scr", PcxClass, MessageText(TMsg::FormatScreenCaptureImages), R, ReadPcx},
        {"rpf", RlaClass, "", R, ReadRla},
        {"rla", RlaClass, "", R, ReadRla},
        {"sgi", SgiClass, MessageText(TMsg::FormatSgiTrueColourImages), R, ReadSgi},
        {"rgba", SgiClass, MessageText(TMsg::FormatSgiAlphaImages), R, ReadSgi},
        {"rgb", SgiClass, MessageText(TMsg::FormatSgiTrueColourImages), R, ReadSgi},
        {"bw", SgiClass, MessageText(TMsg::FormatSgiBlackWhiteImages), R, ReadSgi},
        {"psd", PsdClass, "", R | fkLayered, ReadPsd},
        {"pdd", PsdClass, "", R | fkLayered, ReadPsd},
        {"ppm", PnmClass, MessageText(TMsg::FormatPortablePixmapImages), R, ReadPnm},
        {"pgm", PnmClass, MessageText(TMsg::FormatPortableGraymapImages), R, ReadPnm},
        {"pbm", PnmClass, MessageText(TMsg::FormatPortableBitmapImages), R, ReadPnm},
        {"cel", CelClass, "", R, ReadCel},
        {"pic", CelClass, "", R, ReadCel},
        {"pcd", PcdClass, "", R, ReadPcd},
        {"gif", GifClass, "", R | fkMultiImage | fkAnimated, ReadGif},
        {"cut", CutClass, "", R, ReadCut},
        {"psp", PspClass, "", R | fkVector, nullptr},
        {"pfr", PspClass, MessageText(TMsg::FormatPaintshopFrames), R | fkVector, nullptr},
        {"tub", PspClass, MessageText(TMsg::FormatPaintshopTubes), R | fkVector, nullptr},
        {"png", PngClass, "", R, ReadPng},
        {"ged", GedClass, "", R, nullptr},
        {"webp", WebpClass, "", R | fkMultiImage | fkAnimated, ReadWebp},
        {"svg", SvgClass, "", fkVector, ReadSvg},
        {"svgz", SvgClass, MessageText(TMsg::FormatSvgzImage), fkVector, ReadSvg},
    };
}

}  // namespace

// The vector is a function-local static, so it is built on the first call, once, even with
// concurrent first calls. Every later call returns the same object, so references to it stay valid
// for the rest of the program.
const std::vector<TFileFormat>& FileFormats() {
    static const std::vector<TFileFormat> Registry = BuildRegistry();
    return Registry;
}
