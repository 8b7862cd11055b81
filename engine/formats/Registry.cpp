// The table of registered file formats, in registration order. An entry without a reader
// stays listed (dialogs and lists show it) and fails to load as unsupported.
#include "engine/formats/Registry.h"

#include "engine/formats/Readers.h"

namespace {

const char* const BmpClass = "Windows bitmaps";
const char* const IcoClass = "Windows icons";
const char* const MetaClass = "Windows metafiles";
const char* const JpegClass = "JPG images";
const char* const TargaClass = "Truevision images";
const char* const TiffClass = "Tagged image file format images";
const char* const EpsClass = "Encapsulated Postscript images";
const char* const PcxClass = "ZSoft Paintbrush images";
const char* const RlaClass = "Alias/Wavefront images";
const char* const SgiClass = "SGI images";
const char* const PsdClass = "Photoshop images";
const char* const PnmClass = "Portable map images";
const char* const CelClass = "Autodesk images";
const char* const PcdClass = "Kodak Photo-CD images";
const char* const GifClass = "CompuServe images";
const char* const CutClass = "Dr. Halo images";
const char* const PspClass = "Paintshop Pro images";
const char* const PngClass = "Portable network graphic images";
const char* const GedClass = "Arts & Letters thumbnail images";
const char* const WebpClass = "WebP Image";
const char* const SvgClass = "SVG Image";

std::vector<TFileFormat> BuildRegistry() {
    const unsigned R = fkRaster;
    return {
        {"bmp", BmpClass, "", R, ReadBmp},
        {"ico", IcoClass, "", R, ReadIco},
        {"wmf", MetaClass, "", fkVector, ReadMetafile},
        {"emf", MetaClass, "Windows enhanced meta files", fkVector, ReadMetafile},
        {"jfif", JpegClass, "JFIF images", R, ReadJpeg},
        {"jpg", JpegClass, "JPG images", R, ReadJpeg},
        {"jpe", JpegClass, "JPE images", R, ReadJpeg},
        {"jpeg", JpegClass, "JPEG images", R, ReadJpeg},
        {"msk", BmpClass, "", R, ReadBmp},
        {"rle", BmpClass, "Run length encoded Windows bitmaps", R, ReadBmp},
        {"dib", BmpClass, "Device independant Windows bitmaps", R, ReadBmp},
        {"tga", TargaClass, "", R, ReadTarga},
        {"vst", TargaClass, "", R, ReadTarga},
        {"vda", TargaClass, "", R, ReadTarga},
        {"win", TargaClass, "", R, ReadTarga},
        {"icb", TargaClass, "", R, ReadTarga},
        {"tif", TiffClass, "PC TIF images", R | fkMultiImage, ReadTiff},
        {"tiff", TiffClass, "Macintosh TIFF images", R | fkMultiImage, ReadTiff},
        {"fax", TiffClass, "GFI fax images", R | fkMultiImage, ReadTiff},
        {"eps", EpsClass, "", R, ReadEps},
        {"pcx", PcxClass, "", R, ReadPcx},
        {"pcc", PcxClass, "", R, ReadPcx},
        {"scr", PcxClass, "Word 5.x screen capture images", R, ReadPcx},
        {"rpf", RlaClass, "", R, ReadRla},
        {"rla", RlaClass, "", R, ReadRla},
        {"sgi", SgiClass, "SGI true color images", R, ReadSgi},
        {"rgba", SgiClass, "SGI true color images with alpha", R, ReadSgi},
        {"rgb", SgiClass, "SGI true color images", R, ReadSgi},
        {"bw", SgiClass, "SGI black/white images", R, ReadSgi},
        {"psd", PsdClass, "", R | fkLayered, ReadPsd},
        {"pdd", PsdClass, "", R | fkLayered, ReadPsd},
        {"ppm", PnmClass, "Portable pixel map images", R, ReadPnm},
        {"pgm", PnmClass, "Portable gray map images", R, ReadPnm},
        {"pbm", PnmClass, "Portable bitmap images", R, ReadPnm},
        {"cel", CelClass, "", R, ReadCel},
        {"pic", CelClass, "", R, ReadCel},
        {"pcd", PcdClass, "", R, ReadPcd},
        {"gif", GifClass, "", R | fkMultiImage | fkAnimated, ReadGif},
        {"cut", CutClass, "", R, ReadCut},
        {"psp", PspClass, "", R | fkVector, nullptr},
        {"pfr", PspClass, "Paintshop Pro frames", R | fkVector, nullptr},
        {"tub", PspClass, "Paintshop Pro tubes", R | fkVector, nullptr},
        {"png", PngClass, "", R, ReadPng},
        {"ged", GedClass, "", R, nullptr},
        {"webp", WebpClass, "", R | fkMultiImage | fkAnimated, ReadWebp},
        {"svg", SvgClass, "", fkVector, ReadSvg},
        {"svgz", SvgClass, "Compressed SVG Image", fkVector, ReadSvg},
    };
}

}  // namespace

const std::vector<TFileFormat>& FileFormats() {
    static const std::vector<TFileFormat> Registry = BuildRegistry();
    return Registry;
}
