/*
 * Lists every engine message once, as Name and English text, in an X-macro that is expanded twice.
 * It is expanded into the enumerators of TMsg here, and into the constexpr catalogue array in
 * Messages.cpp. MessageText uses an enumerator's value as the index into that array. A message's
 * place in the enum and in the catalogue must therefore be the same, which expanding the one list
 * into both keeps. Reordering, adding or removing lines renumbers every message after the change.
 * The uint16_t underlying type caps the list at 65536 messages.
 */
#pragma once
// The catalogue of the engine's messages for the user: skip reasons, reader and writer
// errors, run notes and the names of the formats. Code raises a message by its name
// (ETessoraError(TMsg::FileTruncated) or Message(TMsg::..., Args...)); the English text is
// what the command line prints and what the window translates from.
//
// A new message is one line here: X(Name, "English text with %1 for its first value").
// Every shipped language file then needs its translation in [EngineMessages] under Name
// (a test says which are missing), and data/lang/English.template is written anew.
//
// A reader's reason ends in a full stop and is given after the format's name
// ("PNG: file is truncated."); a label ("Icon image %1", "Resampling") goes before one.
#include "util/MessageCatalog.h"

#include <cstdint>
#include <span>
#include <string>

// clang-format off
#define TESSORA_ENGINE_MESSAGES(X) \
    /* The conversion run */ \
    X(NoSuchFile, "No such file.") \
    X(ImageHasNoPixels, "The image has no pixels.") \
    X(ImageOverPixelLimit, "The image is %1 megapixels; the limit is %2 (see --max-pixels)") \
    X(TooManyImagesForIconFile, "Too many images for one icon file \"%1\".") \
    X(IconFileIsSourceOfRun, "The icon file \"%1\" was not written: it is a source of this run.") \
    X(OutputFolderIsFile, "Cannot create the output folder \"%1\": a file of that name exists") \
    X(CannotCreateOutputFolder, "Cannot create the output folder \"%1\": %2") \
    X(IconSizeLeftOut, "The icon size %1x%2 was left out: each side must be at least 1 pixel.") \
    X(NoIconSizeUsable, "No icon can be made: each side of an icon size must be at least 1 pixel.") \
    X(NoMemoryToConvert, "Not enough memory to convert the image.") \
    X(UnknownRunError, "Unknown error.") \
    X(RunStoppedByUser, "Stopped by the user after %1 of %2 files.") \
    /* Reading a source file */ \
    X(FileCannotBeOpened, "The file cannot be opened: %1.") \
    X(FileCannotBeRead, "The file cannot be read: %1.") \
    X(FileTooLargeForImage, "The file is too large to be an image (%1; at most %2).") \
    X(FileStartsUnlikeFormat, "The file does not start like a .%1 file.") \
    X(SourceIsFolder, "This is a folder, not an image file.") \
    X(SourceNotRegularFile, "This is not a regular file.") \
    X(FileDoesNotExist, "File do not exist") \
    X(UnsupportedFileFormat, "Unsupported file format") \
    X(NoMemoryToReadFile, "Not enough memory to read the file.") \
    X(NoMemoryToLoadImage, "Not enough memory to load the image.") \
    X(UnknownLoadError, "Unknown") \
    X(ImageCannotBeDrawn, "The image cannot be drawn as a bitmap.") \
    X(CannotOpenNamedFile, "Cannot open file \"%1\".") \
    X(CannotReadNamedFile, "Cannot read file \"%1\".") \
    /* Writing an icon file */ \
    X(EmptyImageNotWritable, "an empty image cannot be written.") \
    X(MaskDoesNotMatchImage, "the mask does not match the image.") \
    X(IconImageLabel, "Icon image %1") \
    X(IconImageMissing, "no image") \
    X(IconMaskMissing, "no mask") \
    X(NotAnIconSize, "%1 x %2 pixels is not an icon size (1 to 256 pixels a side)") \
    X(MaskNotOneBit, "the mask is %1, not one bit per pixel") \
    X(MaskSizeDiffers, "the mask is %1 x %2 pixels, the image %3 x %4") \
    X(TooFewIconImages, "The icon should hold %1 images but only %2 were given") \
    X(TooFewMaskPositions, "The icon should hold %1 images but only %2 mask positions were given") \
    X(MaskPositionOutOfRange, "mask position %1 is not one of the %2 masks") \
    X(IconFileOver4GB, "The icon file would exceed 4 GB") \
    X(IcnsImageMissing, "the macOS icon lacks its image of %1 pixels a side") \
    X(TooFewHotspots, "The cursor should hold %1 images but only %2 hotspots were given") \
    /* Bitmaps and resampling */ \
    X(ImageLabel, "Image") \
    X(InvalidBitmapSize, "%1 x %2 pixels is not a valid size") \
    X(BitmapOverSupportedSize, "%1 x %2 pixels exceeds the supported size") \
    X(InvalidPixelFormat, "Invalid pixel format %1") \
    X(NoPaletteFormat, "%1 is not a Pallette supported Pixel Format") \
    X(GetBitNeedsOneBit, "Bits are accesable only for FixelFormat pf1bit") \
    X(SetBitNeedsOneBit, "bits are accessable only for pixelformat = pf1bit") \
    X(ResamplingLabel, "Resampling") \
    X(FilterWeightsCancelOut, "the filter weights cancel out.") \
    X(FilterWeightOutOfRange, "a filter weight is out of range.") \
    X(FilterWeightsOutOfRange, "the filter weights are out of range.") \
    X(AxisHasNoPixels, "an axis has no pixels.") \
    X(ImageTooLargeToFilter, "the image is too large to filter.") \
    X(NoFilterChosen, "no filter chosen.") \
    X(ImageDoesNotFitPlan, "a %1 x %2 image does not fit a plan for %3 x %4.") \
    X(NewSizeHasNoPixels, "the new size has no pixels.") \
    /* The icon analyzer */ \
    X(IconNumberLabel, "Icon #%1") \
    X(NamedFileNotRegular, "\"%1\" is not a regular file") \
    X(IconFileTooLargeToAnalyse, "Icon file \"%1\" is too large (%2 bytes); icon files of up to %3 MB are analysed") \
    X(FileTooShortForIconHeader, "The file is too short for an icon header (%1 bytes)") \
    X(IconDirectoryBeyondEnd, "The icon directory of %1 entries ends beyond the end of the file (%2 bytes)") \
    X(ImageOffsetBeyondEnd, "image offset %1 lies beyond the end of the file (%2 bytes)") \
    X(BitmapHeaderCutOff, "the bitmap header at offset %1 is cut off by the end of the file (%2 bytes)") \
    X(IconNotRead, "Icon #%1 has not been read from the file") \
    X(IconNotPngStream, "Icon #%1 is not a PNG stream") \
    X(IconFileHasNoReadableImage, "The icon file holds no image that could be read") \
    X(NotABitmapHeaderSize, "header size %1 is not that of a bitmap header") \
    X(BitCountNotSupported, "a bit count of %1 is not supported") \
    X(CompressionNotSupported, "compression %1 is not supported") \
    X(NotAnIconBitmapSize, "a bitmap of %1 x %2 (width x height of image and mask) is not a valid icon size") \
    X(ImageDataBeyondEnd, "the image data at offset %1 lies beyond the end of the file (%2 bytes)") \
    X(PaletteRunsPastEnd, "the palette of %1 entries runs past the end of the file (%2 bytes)") \
    X(ColourRowsRunPastEnd, "the colour rows run past the end of the file (%1 bytes)") \
    X(PngDataRunsPastEnd, "the PNG data of %1 bytes at offset %2 runs past the end of the file (%3 bytes)") \
    X(NoPngReader, "the image is PNG-compressed and no PNG reader is available") \
    /* Checking and repairing icon files */ \
    X(CheckHeaderReserved, "the header's reserved field is %1, not 0") \
    X(CheckHeaderType, "the header's type is %1, neither 1 (icon) nor 2 (cursor)") \
    X(CheckHotspotOutside, "its hotspot %1, %2 lies outside its %3 x %4 image") \
    X(CheckPaletteTooLarge, "a palette of %1 entries is too large for %2 bits per pixel") \
    X(CheckPngWithoutHeader, "its PNG stream has no IHDR chunk") \
    X(CheckDataPastEnd, "the directory puts its %1 bytes at offset %2, past the end of the file (%3 bytes)") \
    X(CheckSizeDisagrees, "the directory says %1 x %2 pixels, the image is %3 x %4") \
    X(CheckLargeSideNotZero, "the directory gives a side of 256 pixels as %1 instead of 0") \
    X(CheckBitCountDisagrees, "the directory says %1 bits per pixel, the image has %2") \
    X(CheckColourCountDisagrees, "the directory says %1 colours, the image's palette has %2 (0 stands for 256 or none)") \
    X(CheckBytesDisagree, "the directory says %1 bytes, the image takes %2") \
    X(CheckPngNotRgba, "its PNG stream has %1 bits per pixel, not 32-bit RGBA; Windows draws other PNG codings wrongly") \
    X(CheckPngCutShort, "its PNG stream is cut short before its IEND chunk") \
    X(CheckColourRowsShort, "its colour rows are cut short (%1 of %2 bytes)") \
    X(CheckMaskMissing, "it has no AND mask; readers take whatever follows as its mask") \
    X(CheckMaskUnpadded, "its AND mask rows are not padded to 4 bytes (%1 bytes instead of %2)") \
    X(CheckMaskShort, "its AND mask is cut short (%1 of %2 bytes)") \
    X(CheckMaskDisagreesWithAlpha, "its AND mask disagrees with its alpha channel at %1 pixels") \
    X(CheckColourUnderTransparent, "%1 fully transparent pixels carry colour, which shows against the background or at the edges when it is scaled") \
    X(CheckDuplicate, "it repeats icon #%1 (%2 x %3, %4 bits) exactly; Windows never shows it") \
    X(CheckOrderPicksWorse, "it comes before icon #%1: for %2 px Windows enlarges this %3 x %4 image instead of shrinking the %5 x %6 one") \
    X(RepairEntriesUnread, "%1 image(s) of the file cannot be read; repairing it would lose them") \
    X(RepairEntryUnreadable, "It is not repaired, as an image would be lost: %1") \
    X(RepairDroppedDuplicate, "removed: an exact copy of icon #%1, never shown") \
    X(RepairReordered, "images put larger first, so that Windows shrinks rather than enlarges (old numbers in the new order: %1)") \
    /* Image readers (after the format's name) */ \
    X(FileTruncated, "file is truncated.") \
    X(ImageDataTruncated, "image data is truncated.") \
    X(OffsetBeyondEnd, "offset %1 lies beyond the end of the file.") \
    X(LengthRunsPastEnd, "a length of %1 runs past the end of the file.") \
    X(FileTooSmallForDeclaredSize, "the file is too small for the image size it declares.") \
    X(InvalidImageSizeOf, "invalid image size %1 x %2.") \
    X(InvalidImageSize, "invalid image size.") \
    X(ReaderImageHasNoPixels, "the image has no pixels.") \
    X(ImageHasInvalidSize, "the image has an invalid size.") \
    X(ImageDataDamaged, "the image data is damaged.") \
    X(ImageHeaderDamaged, "the image header is damaged.") \
    X(FileDamaged, "the file is damaged.") \
    X(FileEmpty, "the file is empty.") \
    X(FileHoldsNoImage, "the file holds no image.") \
    X(FileHoldsNoImages, "the file holds no images.") \
    X(FileHoldsNoImageData, "the file holds no image data.") \
    X(ReaderCannotOpenFile, "the file cannot be opened.") \
    X(FileCannotBeDecoded, "the file cannot be decoded.") \
    X(OutOfMemory, "out of memory.") \
    X(UnknownReaderError, "unknown error.") \
    X(NotGifImage, "the file is not a GIF image.") \
    X(NotJpegImage, "the file is not a JPEG image.") \
    X(NotPngImage, "the file is not a PNG image.") \
    X(NotTiffImage, "the file is not a TIFF image.") \
    X(NotWebpImage, "the file is not a WebP image.") \
    X(NotWindowsMetafile, "the file is not a Windows metafile.") \
    X(NotIconFile, "not an icon file.") \
    X(NotWindowsBitmap, "not a Windows bitmap.") \
    X(NotPcxFile, "not a PCX file.") \
    X(NotPortableMapFile, "not a portable map file.") \
    X(NotPhotoshopFile, "not a Photoshop file.") \
    X(NotPhotoCdImage, "not a Photo CD image.") \
    X(NotSgiImage, "not an SGI image.") \
    X(NotAutodeskAnimatorImage, "not an Autodesk Animator image.") \
    X(ImageDirectoryTruncated, "the image directory is truncated.") \
    X(ImageDirectoryHasNoValidEntry, "the image directory has no valid entry.") \
    X(DecodeNeedsTooMuchMemory, "the image needs more memory to decode than allowed.") \
    X(TooManyScans, "the file holds too many scans.") \
    X(InvalidPngColorFormat, "Invalid color format in PNG file.") \
    X(UnexpectedRowSize, "unexpected row size.") \
    X(CompressedFileCannotBeOpened, "the compressed file cannot be opened.") \
    X(CompressedFileDamaged, "the compressed file is damaged.") \
    X(DrawingOver32MB, "the drawing is larger than 32 MB.") \
    X(DrawingRenderTimedOut, "the drawing took longer than %1 s to render.") \
    X(DrawingNotRendered, "the drawing could not be rendered.") \
    X(DrawingNeedsTooMuchMemory, "the drawing needs more memory than allowed.") \
    X(DrawingHasTooManyElements, "the drawing has more than %1 elements.") \
    X(SvgRendererNotStarted, "the SVG renderer (tessora-svg-render) cannot be started: %1.") \
    X(PaletteMissing, "the palette is missing.") \
    X(CompressionSchemeNotSupported, "compression scheme %1 is not supported.") \
    X(RowSizeDoesNotMatch, "the row size does not match the image.") \
    X(ImageKindNotSupported, "this kind of image is not supported.") \
    X(InvalidDecodingParameters, "invalid decoding parameters.") \
    X(FeatureNotSupported, "the file uses a feature that is not supported.") \
    X(DecoderLibraryMismatch, "the decoder library does not match.") \
    X(AnimationDamaged, "the animation is damaged.") \
    X(AnimationHasNoFrames, "the animation has no frames.") \
    X(FirstFrameDamaged, "the first frame is damaged.") \
    X(UnsupportedBitDepth, "unsupported bit depth %1.") \
    X(UnsupportedCompression, "unsupported compression %1.") \
    X(UnsupportedEncoding, "unsupported encoding %1.") \
    X(UnsupportedHeaderSize, "unsupported header size %1.") \
    X(UnsupportedImageType, "unsupported image type %1.") \
    X(UnsupportedPixelDepth, "unsupported pixel depth %1.") \
    X(UnsupportedColourMapEntrySize, "unsupported colour map entry size %1.") \
    X(UnsupportedBitsAndPlanes, "unsupported combination of %1 bits and %2 planes.") \
    X(UnsupportedChannelCount, "unsupported channel count %1.") \
    X(UnsupportedMatteCount, "unsupported matte count %1.") \
    X(UnsupportedVersion, "unsupported version %1.") \
    X(UnsupportedColourMode, "unsupported colour mode %1.") \
    X(UnsupportedStorage, "unsupported storage %1.") \
    X(UnsupportedSampleSize, "unsupported sample size %1.") \
    X(InvalidChannelCount, "invalid channel count %1.") \
    X(InvalidDimension, "invalid dimension %1.") \
    X(InvalidColourMapType, "invalid colour map type.") \
    X(ColourMappedWithoutMap, "colour-mapped image without a colour map.") \
    X(ColourMappedNotSupported, "colour-mapped images are not supported.") \
    X(ColourMapTruncated, "colour map is truncated.") \
    X(PaletteTruncated, "palette is truncated.") \
    X(FileTruncatedBeforePalette, "the file is truncated before its palette.") \
    X(BytesPerLineTooFew, "bytes per line are too few for the width.") \
    X(InvalidWidth, "invalid width.") \
    X(InvalidHeight, "invalid height.") \
    X(InvalidMaximumValue, "invalid maximum value.") \
    X(InvalidSample, "invalid sample.") \
    X(WidthOutOfRange, "width is out of range.") \
    X(HeightOutOfRange, "height is out of range.") \
    X(MaximumValueOutOfRange, "maximum value is out of range.") \
    X(SampleOutOfRange, "sample is out of range.") \
    X(MaximumValueIsZero, "maximum value is 0.") \
    X(InvalidBitmapData, "invalid bitmap data.") \
    X(HeaderNotTerminated, "header is not terminated.") \
    X(Os2HuffmanNotSupported, "OS/2 Huffman compressed bitmaps are not supported.") \
    X(Os2Rle24NotSupported, "OS/2 RLE24 compressed bitmaps are not supported.") \
    X(Rle8NeedsEightBits, "RLE8 compression needs 8 bits per pixel.") \
    X(Rle4NeedsFourBits, "RLE4 compression needs 4 bits per pixel.") \
    X(BitFieldsNeed16Or32Bits, "bit-field masks need 16 or 32 bits per pixel.") \
    X(ColourMasksEmpty, "the colour masks are empty.") \
    X(OnlyEightBitChannels, "only 8-bit channels are supported.") \
    X(LineOffsetTableTruncated, "line offset table is truncated.") \
    X(LineOutsideFile, "a line lies outside the file.") \
    X(RowOutsideFile, "a row lies outside the file.") \
    X(RowTableTruncated, "row table is truncated.") \
    X(RowTablesTruncated, "row tables are truncated.") \
    X(TooFewChannelsForMode, "too few channels for the colour mode.") \
    X(ColourModeDataTruncated, "colour mode data is truncated.") \
    X(ColourTableMissing, "the colour table is missing.") \
    X(NoPreviewImage, "the file has no preview image.") \
    X(NoTiffPreview, "the file has no TIFF preview.") \
    X(TiffPreviewOutsideFile, "the TIFF preview lies outside the file.") \
    /* Formats in the open dialog and the images-from-folder list */ \
    X(FormatAllImages, "All images") \
    X(FormatWindowsBitmaps, "Windows bitmaps") \
    X(FormatWindowsIcons, "Windows icons") \
    X(FormatWindowsMetafiles, "Windows metafiles") \
    X(FormatEnhancedMetafiles, "Windows enhanced meta files") \
    X(FormatJfifImages, "JFIF images") \
    X(FormatJpgImages, "JPG images") \
    X(FormatJpeImages, "JPE images") \
    X(FormatJpegImages, "JPEG images") \
    X(FormatRleBitmaps, "Run length encoded Windows bitmaps") \
    X(FormatDibBitmaps, "Device independant Windows bitmaps") \
    X(FormatTruevisionImages, "Truevision images") \
    X(FormatTiffImages, "Tagged image file format images") \
    X(FormatPcTifImages, "PC TIF images") \
    X(FormatMacTiffImages, "Macintosh TIFF images") \
    X(FormatFaxImages, "GFI fax images") \
    X(FormatEpsImages, "Encapsulated Postscript images") \
    X(FormatPcxImages, "ZSoft Paintbrush images") \
    X(FormatScreenCaptureImages, "Word 5.x screen capture images") \
    X(FormatWavefrontImages, "Alias/Wavefront images") \
    X(FormatSgiImages, "SGI images") \
    X(FormatSgiTrueColourImages, "SGI true color images") \
    X(FormatSgiAlphaImages, "SGI true color images with alpha") \
    X(FormatSgiBlackWhiteImages, "SGI black/white images") \
    X(FormatPhotoshopImages, "Photoshop images") \
    X(FormatPortableMapImages, "Portable map images") \
    X(FormatPortablePixmapImages, "Portable pixel map images") \
    X(FormatPortableGraymapImages, "Portable gray map images") \
    X(FormatPortableBitmapImages, "Portable bitmap images") \
    X(FormatAutodeskImages, "Autodesk images") \
    X(FormatPhotoCdImages, "Kodak Photo-CD images") \
    X(FormatCompuServeImages, "CompuServe images") \
    X(FormatDrHaloImages, "Dr. Halo images") \
    X(FormatPaintshopImages, "Paintshop Pro images") \
    X(FormatPaintshopFrames, "Paintshop Pro frames") \
    X(FormatPaintshopTubes, "Paintshop Pro tubes") \
    X(FormatPngImages, "Portable network graphic images") \
    X(FormatThumbnailImages, "Arts & Letters thumbnail images") \
    X(FormatWebpImage, "WebP Image") \
    X(FormatSvgImage, "SVG Image") \
    X(FormatSvgzImage, "Compressed SVG Image")
// clang-format on

enum class TMsg : std::uint16_t { TESSORA_ENGINE_MESSAGES(TESSORA_MESSAGE_NAME) };

// The whole catalogue as a span over a static array, one entry per line of the list and in its
// order. It stays valid for the whole program.
std::span<const TMessageEntry> EngineMessageCatalog();
// Indexes the catalogue with Id's value without checking it, so Id must be one of TMsg's named
// enumerators. The returned text is static and is never freed.
const char* MessageText(TMsg Id);
