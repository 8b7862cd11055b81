// The table of registered file formats, in registration order. An entry without a reader
// stays listed (dialogs and lists show it) and fails to load as unsupported.
#include "engine/formats/Readers.h"
#include "engine/srGraphics.h"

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

std::vector<TFileFormat> BuildRegistry() {
    const unsigned R = fkRaster;
    return {
        {"bmp", BmpClass, "", R, nullptr},
        {"ico", IcoClass, "", R, nullptr},
        {"wmf", MetaClass, "", fkVector, nullptr},
        {"emf", MetaClass, "Windows enhanced meta files", fkVector, nullptr},
        {"jfif", JpegClass, "JFIF images", R, nullptr},
        {"jpg", JpegClass, "JPG images", R, nullptr},
        {"jpe", JpegClass, "JPE images", R, nullptr},
        {"jpeg", JpegClass, "JPEG images", R, nullptr},
        {"msk", BmpClass, "", R, nullptr},
        {"rle", BmpClass, "Run length encoded Windows bitmaps", R, nullptr},
        {"dib", BmpClass, "Device independant Windows bitmaps", R, nullptr},
        {"tga", TargaClass, "", R, nullptr},
        {"vst", TargaClass, "", R, nullptr},
        {"vda", TargaClass, "", R, nullptr},
        {"win", TargaClass, "", R, nullptr},
        {"icb", TargaClass, "", R, nullptr},
        {"tif", TiffClass, "PC TIF images", R | fkMultiImage, nullptr},
        {"tiff", TiffClass, "Macintosh TIFF images", R | fkMultiImage, nullptr},
        {"fax", TiffClass, "GFI fax images", R | fkMultiImage, nullptr},
        {"eps", EpsClass, "", R, nullptr},
        {"pcx", PcxClass, "", R, nullptr},
        {"pcc", PcxClass, "", R, nullptr},
        {"scr", PcxClass, "Word 5.x screen capture images", R, nullptr},
        {"rpf", RlaClass, "", R, nullptr},
        {"rla", RlaClass, "", R, nullptr},
        {"sgi", SgiClass, "SGI true color images", R, nullptr},
        {"rgba", SgiClass, "SGI true color images with alpha", R, nullptr},
        {"rgb", SgiClass, "SGI true color images", R, nullptr},
        {"bw", SgiClass, "SGI black/white images", R, nullptr},
        {"psd", PsdClass, "", R | fkLayered, nullptr},
        {"pdd", PsdClass, "", R | fkLayered, nullptr},
        {"ppm", PnmClass, "Portable pixel map images", R, nullptr},
        {"pgm", PnmClass, "Portable gray map images", R, nullptr},
        {"pbm", PnmClass, "Portable bitmap images", R, nullptr},
        {"cel", CelClass, "", R, nullptr},
        {"pic", CelClass, "", R, nullptr},
        {"pcd", PcdClass, "", R, nullptr},
        {"gif", GifClass, "", R | fkMultiImage | fkAnimated, nullptr},
        {"cut", CutClass, "", R, nullptr},
        {"psp", PspClass, "", R | fkVector, nullptr},
        {"pfr", PspClass, "Paintshop Pro frames", R | fkVector, nullptr},
        {"tub", PspClass, "Paintshop Pro tubes", R | fkVector, nullptr},
        {"png", PngClass, "", R, nullptr},
        {"ged", GedClass, "", R, nullptr},
    };
}

} // namespace

const std::vector<TFileFormat>& FileFormats() {
    static const std::vector<TFileFormat> Registry = BuildRegistry();
    return Registry;
}
