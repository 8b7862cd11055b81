// TIFF reader over libtiff: the first page. Bilevel, grey, palette and RGB(A) images in
// strips keep their own kind of pixel format; everything else (tiles, CMYK, YCbCr without
// JPEG, Lab, ...) goes through libtiff's RGBA conversion.
#include "engine/TessoraError.h"
#include "engine/formats/DataPlausibility.h"
#include "engine/formats/ReaderError.h"
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Readers.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Name passed to every failure and limit check of this reader.
const char* const FormatName = "TIFF";
// Largest single buffer libtiff may allocate for one file (strips, tiles, tag data).
constexpr tmsize_t MaxLibraryAllocation = tmsize_t(1) << 30;

// The in-memory file libtiff reads through the callbacks below, together with the first error text
// libtiff reports for it.
struct TTiffSource {
    const std::uint8_t* Data = nullptr;
    std::uint64_t Size = 0;
    std::uint64_t Position = 0;
    char Message[256] = "";
};

// Copies up to Count bytes from Position, fewer near the end; a non-positive count or a position
// at or past Size yields 0, which libtiff sees as a short read.
tmsize_t OnTiffRead(thandle_t Handle, void* Out, tmsize_t Count) {
    auto* Source = static_cast<TTiffSource*>(Handle);
    if (Count <= 0 || Source->Position >= Source->Size) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(Count), Source->Size - Source->Position);
    std::memcpy(Out, Source->Data + Source->Position, std::size_t(n));
    Source->Position += n;
    return tmsize_t(n);
}

// The file is opened read-only, so writes report zero bytes.
tmsize_t OnTiffWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t OnTiffSeek(thandle_t Handle, toff_t Offset, int Whence) {
    auto* Source = static_cast<TTiffSource*>(Handle);
    std::uint64_t Base = 0;
    if (Whence == SEEK_CUR)
        Base = Source->Position;
    else if (Whence == SEEK_END)
        Base = Source->Size;
    // Offset is unsigned, so a target that wraps past 2^64 is refused with -1 and the position
    // kept; targets beyond Size are accepted and later reads there return nothing.
    const std::uint64_t Target = Base + Offset;
    if (Target < Base) return toff_t(-1);
    Source->Position = Target;
    return Target;
}

int OnTiffClose(thandle_t) { return 0; }
toff_t OnTiffSize(thandle_t Handle) { return static_cast<TTiffSource*>(Handle)->Size; }

// Exposes the whole buffer as a mapping so libtiff can read strip data from it directly; unmapping
// has nothing to release.
int OnTiffMap(thandle_t Handle, void** Base, toff_t* Size) {
    auto* Source = static_cast<TTiffSource*>(Handle);
    *Base = const_cast<std::uint8_t*>(Source->Data);
    *Size = Source->Size;
    return 1;
}

void OnTiffUnmap(thandle_t, void*, toff_t) {}

// Keeps the first error text of the file; nothing reaches the console.
int OnTiffError(TIFF*, void* UserData, const char*, const char* Format, va_list Args) {
    auto* Source = static_cast<TTiffSource*>(UserData);
    // Later messages leave the first one unchanged; vsnprintf cuts it to fit the 256 bytes with
    // its terminator.
    if (Source->Message[0] == 0) std::vsnprintf(Source->Message, sizeof Source->Message, Format, Args);
    return 1;
}

// Warnings are dropped; returning 1 keeps libtiff from passing them on to its global handler.
int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

template <class... TArgs> [[noreturn]] void Fail(TMsg Id, const TArgs&... Args) {
    FailReading(FormatName, Id, Args...);
}

struct TTiffCloser {
    void operator()(TIFF* Tiff) const { TIFFClose(Tiff); }
};
using TTiffHandle = std::unique_ptr<TIFF, TTiffCloser>;

struct TOptionsFree {
    void operator()(TIFFOpenOptions* Options) const { TIFFOpenOptionsFree(Options); }
};

struct TLayout {
    // Width and Height stay 0 when their tags are absent, which ReadTiff refuses; the other fields
    // are filled by TIFFGetFieldDefaulted.
    std::uint32_t Width = 0, Height = 0;
    std::uint16_t BitsPerSample = 1, SamplesPerPixel = 1, Photometric = PHOTOMETRIC_MINISWHITE;
    std::uint16_t Planar = PLANARCONFIG_CONTIG, SampleFormat = SAMPLEFORMAT_UINT, Compression = COMPRESSION_NONE;
    // Kind of the first extra sample (EXTRASAMPLE_*), or -1 when there is none.
    int Alpha = -1;
};

TLayout ReadLayout(TIFF* Tiff) {
    TLayout L;
    TIFFGetField(Tiff, TIFFTAG_IMAGEWIDTH, &L.Width);
    TIFFGetField(Tiff, TIFFTAG_IMAGELENGTH, &L.Height);
    TIFFGetFieldDefaulted(Tiff, TIFFTAG_BITSPERSAMPLE, &L.BitsPerSample);
    TIFFGetFieldDefaulted(Tiff, TIFFTAG_SAMPLESPERPIXEL, &L.SamplesPerPixel);
    TIFFGetFieldDefaulted(Tiff, TIFFTAG_PLANARCONFIG, &L.Planar);
    TIFFGetFieldDefaulted(Tiff, TIFFTAG_SAMPLEFORMAT, &L.SampleFormat);
    TIFFGetFieldDefaulted(Tiff, TIFFTAG_COMPRESSION, &L.Compression);
    // Photometric has no default, so it is guessed from the sample count: three or more samples
    // are RGB, fewer are grey with black at zero.
    if (!TIFFGetField(Tiff, TIFFTAG_PHOTOMETRIC, &L.Photometric))
        L.Photometric = L.SamplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    std::uint16_t ExtraCount = 0;
    std::uint16_t* Extra = nullptr;
    // Only the first extra sample is considered when looking for alpha.
    if (TIFFGetField(Tiff, TIFFTAG_EXTRASAMPLES, &ExtraCount, &Extra) && ExtraCount > 0 && Extra) L.Alpha = Extra[0];
    return L;
}

// An extra sample of unspecified kind does not count as alpha.
bool HasAlpha(const TLayout& L) { return L.Alpha == EXTRASAMPLE_ASSOCALPHA || L.Alpha == EXTRASAMPLE_UNASSALPHA; }
bool IsGrey(const TLayout& L) {
    return L.Photometric == PHOTOMETRIC_MINISBLACK || L.Photometric == PHOTOMETRIC_MINISWHITE;
}

// Pixel format of the layouts decoded row by row; pfCustom for the ones left to libtiff's
// RGBA conversion.
TPixelFormat NativeFormat(TIFF* Tiff, const TLayout& L) {
    // Tiled images, non-integer samples and separate planes of multi-sample images all go to the
    // RGBA conversion.
    if (TIFFIsTiled(Tiff) || L.SampleFormat != SAMPLEFORMAT_UINT) return pfCustom;
    if (L.SamplesPerPixel > 1 && L.Planar != PLANARCONFIG_CONTIG) return pfCustom;
    const int Bits = L.BitsPerSample;
    // Single-sample images: 2-bit samples are widened into 4-bit indices and 16-bit grey keeps its
    // high byte; a 16-bit palette or any other depth goes to libtiff.
    if ((IsGrey(L) || L.Photometric == PHOTOMETRIC_PALETTE) && L.SamplesPerPixel == 1) {
        if (Bits == 1) return pf1bit;
        if (Bits == 2 || Bits == 4) return pf4bit;
        if (Bits == 8 || (Bits == 16 && IsGrey(L))) return pf8bit;
        return pfCustom;
    }
    // Multi-sample images must be grey or RGB of 8 or 16 bits; CMYK, YCbCr and the rest make
    // Colors 0 and fall back.
    if (Bits != 8 && Bits != 16) return pfCustom;
    const int Colors = IsGrey(L) ? 1 : L.Photometric == PHOTOMETRIC_RGB ? 3 : 0;
    if (Colors == 0 || L.SamplesPerPixel < Colors) return pfCustom;
    // An alpha extra sample gives BGRA; any other extra sample is skipped, so RGB with four
    // samples and no alpha tag becomes pf24bit.
    if (L.SamplesPerPixel > Colors && HasAlpha(L)) return pf32bit;
    return IsGrey(L) ? pf8bit : pf24bit;
}

TPalette ColorMapPalette(TIFF* Tiff, int Bits) {
    std::uint16_t *R = nullptr, *G = nullptr, *B = nullptr;
    if (!TIFFGetField(Tiff, TIFFTAG_COLORMAP, &R, &G, &B) || !R || !G || !B) Fail(TMsg::PaletteMissing);
    // Count is 2^Bits entries: 2 for 1-bit, 4 for 2-bit, 16 for 4-bit and 256 for 8-bit images.
    const std::size_t Count = std::size_t(1) << Bits;
    // Some writers store 8-bit values although the field holds 16 bits.
    bool Wide = false;
    // If any entry exceeds 255 the map is taken as 16-bit and each value keeps its high byte
    // (65535 becomes 255); otherwise values are used as they are (200 stays 200).
    for (std::size_t i = 0; i < Count; ++i) Wide = Wide || R[i] > 255 || G[i] > 255 || B[i] > 255;
    const auto Narrow = [Wide](std::uint16_t V) { return std::uint8_t(Wide ? V >> 8 : V); };
    TPalette Palette;
    for (std::size_t i = 0; i < Count; ++i) Palette.push_back({Narrow(R[i]), Narrow(G[i]), Narrow(B[i]), 0});
    return Palette;
}

std::uint8_t UnPremultiply(unsigned Value, unsigned Alpha) {
    if (Alpha == 0) return 0;
    // Rounds Value*255/Alpha to nearest and caps it at 255: value 64 at alpha 128 gives
    // (16320+64)/128 = 128. Zero alpha gives black.
    return std::uint8_t(std::min(255u, (Value * 255 + Alpha / 2) / Alpha));
}

// Converts one decoded row of the native layouts into the bitmap's row.
class TRowConverter {
public:
    TRowConverter(const TLayout& L, TPixelFormat Format) : FL(L), FFormat(Format) {}

    void Convert(const std::uint8_t* In, std::uint8_t* Out) const {
        const bool Inverted = FL.Photometric == PHOTOMETRIC_MINISWHITE;
        const std::uint32_t Width = FL.Width;
        // 1-, 2- and 4-bit images and 8-bit single-sample ones count as indexed; 16-bit grey is
        // pf8bit too, but it goes through the per-sample path below.
        const bool Indexed = FFormat == pf1bit || FFormat == pf4bit ||
                             (FFormat == pf8bit && FL.SamplesPerPixel == 1 && FL.BitsPerSample == 8);
        if (Indexed && FL.BitsPerSample != 2) {
            // Stored as the bitmap stores it; grey images kept white-is-zero are flipped.
            const std::size_t Bytes = (std::size_t(Width) * FL.BitsPerSample + 7) / 8;
            // Inverting whole bytes flips every packed sample at once, pad bits past the last
            // pixel included.
            for (std::size_t i = 0; i < Bytes; ++i) Out[i] = Inverted ? std::uint8_t(~In[i]) : In[i];
            return;
        }
        if (FL.BitsPerSample == 2) {
            const unsigned Factor = IsGrey(FL) ? 5 : 1;  // grey 0..3 widened to 0..15
            for (std::uint32_t x = 0; x < Width; ++x) {
                // Samples are packed high bits first: pixel x sits in byte x/4, shifted right by
                // 6, 4, 2 or 0 for x%4 = 0..3; with Factor 5 a grey sample of 2 becomes index 10.
                unsigned V = (In[x / 4] >> (6 - 2 * (x % 4))) & 3u;
                if (Inverted) V = 3 - V;
                ReaderSupport::PutIndex(Out, int(x), V * Factor, pf4bit);
            }
            return;
        }
        // Fast path for plain 8-bit RGB, which only swaps red and blue into BGR order.
        if (FFormat == pf24bit && FL.BitsPerSample == 8 && FL.SamplesPerPixel == 3 && !Inverted) {
            for (std::uint32_t x = 0; x < Width; ++x, In += 3, Out += 3) Out[0] = In[2], Out[1] = In[1], Out[2] = In[0];
            return;
        }
        const int Colors = IsGrey(FL) ? 1 : 3;
        const bool Associated = FL.Alpha == EXTRASAMPLE_ASSOCALPHA;
        for (std::uint32_t x = 0; x < Width; ++x) {
            const std::size_t First = std::size_t(x) * FL.SamplesPerPixel;
            const auto S = [&](int i) -> unsigned {
                // 16-bit samples are read as native 16-bit values and keep their high byte; only
                // sample 0 is inverted for white-is-zero, so alpha is left as stored.
                const unsigned V = FL.BitsPerSample == 16
                                       ? unsigned(reinterpret_cast<const std::uint16_t*>(In)[First + i] >> 8)
                                       : unsigned(In[First + i]);
                return (Inverted && i == 0) ? 255 - V : V;
            };
            const unsigned R = S(0), G = Colors == 3 ? S(1) : R, B = Colors == 3 ? S(2) : R;
            if (FFormat == pf8bit) {
                Out[x] = std::uint8_t(R);
            } else if (FFormat == pf24bit) {
                ReaderSupport::PutBGR(Out, int(x), std::uint8_t(R), std::uint8_t(G), std::uint8_t(B));
            } else {
                // Alpha is the sample right after the colours: sample 1 for grey, 3 for RGB.
                const unsigned A = S(Colors);
                if (Associated)
                    ReaderSupport::PutBGRA(Out, int(x), UnPremultiply(R, A), UnPremultiply(G, A), UnPremultiply(B, A),
                                           std::uint8_t(A));
                else
                    ReaderSupport::PutBGRA(Out, int(x), std::uint8_t(R), std::uint8_t(G), std::uint8_t(B),
                                           std::uint8_t(A));
            }
        }
    }

private:
    TLayout FL;
    TPixelFormat FFormat;
};

// A header that declares far more pixels than the file's bytes could code is refused before
// anything is allocated for them. The bounds are what each codec can give at most per coded
// byte; codecs without a useful bound are left to fail while decoding. A codec this build
// cannot decode is refused from its tag: reading would only fail after the allocations.
void CheckDataPlausible(const TLayout& L, std::size_t Size) {
    if (!TIFFIsCODECConfigured(L.Compression)) Fail(TMsg::CompressionSchemeNotSupported, L.Compression);
    // Decoded is the whole image's sample data: 1000x1000 RGB at 8 bits is 3000 bytes a row and
    // 3,000,000 in all, so uncompressed it needs a file of 3,000,000 bytes and PackBits one of
    // about 23,438.
    const std::uint64_t RowBytes = (std::uint64_t(L.Width) * L.SamplesPerPixel * L.BitsPerSample + 7) / 8;
    const std::uint64_t Decoded = RowBytes * L.Height;
    switch (L.Compression) {
    case COMPRESSION_NONE: CheckDataCanHold(Decoded, Size, 1, FormatName); break;
    case COMPRESSION_PACKBITS: CheckDataCanHold(Decoded, Size, 128, FormatName); break;
    case COMPRESSION_LZW:
        CheckDataCanHold(Decoded, Size, 4096, FormatName);
        break;  // codes of 9+ bits, strings <= 4096
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: CheckDataCanHold(Decoded, Size, 1032, FormatName); break;
    // A run of a long LZMA match costs a fraction of a bit (under 8,000:1); a Zstandard block
    // can repeat one byte 128 KiB times for four bytes.
    case COMPRESSION_LZMA: CheckDataCanHold(Decoded, Size, 16384, FormatName); break;
    case COMPRESSION_ZSTD: CheckDataCanHold(Decoded, Size, 65536, FormatName); break;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: CheckDataCanHold(L.Height, Size, 8, FormatName); break;  // a bit per row at least
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        // JPEG is bounded by 8x8 blocks at 8 per byte: 4000x3000 pixels is 500x375 = 187,500
        // blocks, needing about 23,438 bytes.
        CheckDataCanHold(((std::uint64_t(L.Width) + 7) / 8) * ((std::uint64_t(L.Height) + 7) / 8), Size, 8, FormatName);
        break;
    default: break;
    }
}

// Uses the first text libtiff reported for this file when there is one, else the given fallback
// message.
[[noreturn]] void FailWithLibraryMessage(const TTiffSource& Source, TMsg Fallback) {
    if (!Source.Message[0]) Fail(Fallback);
    FailWithLibraryText(FormatName, Source.Message);
}

TBitmap ReadNative(TIFF* Tiff, const TLayout& L, TPixelFormat Format, const TTiffSource& Source) {
    TBitmap Image = ReaderSupport::MakeBitmap(L.Width, L.Height, Format, FormatName);
    const std::uint64_t Needed = (std::uint64_t(L.Width) * L.SamplesPerPixel * L.BitsPerSample + 7) / 8;
    const std::uint64_t LineSize = TIFFScanlineSize64(Tiff);
    // The converter reads Needed bytes from each row, so a smaller scanline size from libtiff is
    // refused before any row is read.
    if (LineSize < Needed) Fail(TMsg::RowSizeDoesNotMatch);
    std::vector<std::uint8_t> Line(std::size_t(LineSize) + 1);
    const TRowConverter Converter(L, Format);
    for (std::uint32_t y = 0; y < L.Height; ++y) {
        // Rows are read in increasing order, the order libtiff's scanline interface needs for
        // compressed strips.
        if (TIFFReadScanline(Tiff, Line.data(), y, 0) < 0) FailWithLibraryMessage(Source, TMsg::ImageDataDamaged);
        Converter.Convert(Line.data(), Image.ScanLine(int(y)));
    }
    // Palette images take the file's colour map; the other indexed formats get a grey ramp of 2,
    // 16 or 256 levels, matching 1-bit, 2- or 4-bit (widened to 0..15) and 8-bit grey.
    if (L.Photometric == PHOTOMETRIC_PALETTE) {
        ReaderSupport::AssignPalette(Image, ColorMapPalette(Tiff, L.BitsPerSample));
    } else if (Format == pf1bit || Format == pf4bit || Format == pf8bit) {
        ReaderSupport::AssignPalette(Image, ReaderSupport::GreyPalette(Format == pf1bit   ? 2
                                                                       : Format == pf4bit ? 16
                                                                                          : 256));
    }
    return Image;
}

TBitmap ReadThroughRgba(TIFF* Tiff, const TLayout& L, const TTiffSource& Source) {
    char Why[1024] = "";
    // The check writes its reason into Why; an empty reason falls back to the generic message.
    if (!TIFFRGBAImageOK(Tiff, Why)) {
        if (!Why[0]) Fail(TMsg::ImageKindNotSupported);
        FailWithLibraryText(FormatName, Why);
    }
    // Whether alpha is kept follows the extra-sample tag alone; without it the conversion's alpha
    // is dropped and the image is opaque BGR.
    const bool Alpha = HasAlpha(L);
    TBitmap Image = ReaderSupport::MakeBitmap(L.Width, L.Height, Alpha ? pf32bit : pf24bit, FormatName);
    // The whole image is decoded into one buffer of 4 bytes a pixel, on top of the bitmap itself.
    std::vector<std::uint32_t> Raster(std::size_t(L.Width) * L.Height);
    // ORIENTATION_TOPLEFT makes row 0 of Raster the top row, matching ScanLine(0) whatever
    // orientation the file declares.
    if (!TIFFReadRGBAImageOriented(Tiff, L.Width, L.Height, Raster.data(), ORIENTATION_TOPLEFT, 0))
        FailWithLibraryMessage(Source, TMsg::ImageDataDamaged);
    for (std::uint32_t y = 0; y < L.Height; ++y) {
        const std::uint32_t* In = Raster.data() + std::size_t(y) * L.Width;
        std::uint8_t* Out = Image.ScanLine(int(y));
        for (std::uint32_t x = 0; x < L.Width; ++x) {
            const std::uint32_t P = In[x];
            const unsigned A = TIFFGetA(P);
            // The RGBA conversion premultiplies every kind of alpha.
            if (Alpha)
                ReaderSupport::PutBGRA(Out, int(x), UnPremultiply(TIFFGetR(P), A), UnPremultiply(TIFFGetG(P), A),
                                       UnPremultiply(TIFFGetB(P), A), std::uint8_t(A));
            else
                ReaderSupport::PutBGR(Out, int(x), std::uint8_t(TIFFGetR(P)), std::uint8_t(TIFFGetG(P)),
                                      std::uint8_t(TIFFGetB(P)));
        }
    }
    return Image;
}

}  // namespace

void ReadTiff(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    // Only data starting with either byte-order mark and at least 8 bytes long, the smallest
    // header, is handed to libtiff.
    if (Size < 8 || !((Data[0] == 'I' && Data[1] == 'I') || (Data[0] == 'M' && Data[1] == 'M')))
        Fail(TMsg::NotTiffImage);
    TTiffSource Source;
    Source.Data = Data;
    Source.Size = Size;
    std::unique_ptr<TIFFOpenOptions, TOptionsFree> Options(TIFFOpenOptionsAlloc());
    if (!Options) throw std::bad_alloc();
    // Messages go to this file's own Source rather than to global handlers, so each read keeps its
    // own first error.
    TIFFOpenOptionsSetErrorHandlerExtR(Options.get(), OnTiffError, &Source);
    TIFFOpenOptionsSetWarningHandlerExtR(Options.get(), OnTiffWarning, &Source);
    TIFFOpenOptionsSetMaxSingleMemAlloc(Options.get(), MaxLibraryAllocation);
    // Every callback works on Source, which is declared before Tiff and so outlives it; Tiff is
    // closed before Options is freed.
    TTiffHandle Tiff(TIFFClientOpenExt("memory", "r", &Source, OnTiffRead, OnTiffWrite, OnTiffSeek, OnTiffClose,
                                       OnTiffSize, OnTiffMap, OnTiffUnmap, Options.get()));
    if (!Tiff) FailWithLibraryMessage(Source, TMsg::ReaderCannotOpenFile);

    TLayout L = ReadLayout(Tiff.get());
    if (L.Width == 0 || L.Height == 0) Fail(TMsg::ReaderImageHasNoPixels);
    // Both checks run before any bitmap or buffer is allocated.
    CheckBitmapLimits(L.Width, L.Height, FormatName);
    CheckDataPlausible(L, Size);
    // JPEG-compressed YCbCr is converted to RGB by the codec itself.
    if (L.Compression == COMPRESSION_JPEG && L.Photometric == PHOTOMETRIC_YCBCR &&
        TIFFSetField(Tiff.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        L.Photometric = PHOTOMETRIC_RGB;
    // Any layout NativeFormat cannot take, including YCbCr whose colour mode could not be set,
    // goes through the RGBA conversion.
    const TPixelFormat Format = NativeFormat(Tiff.get(), L);
    TBitmap Image =
        Format == pfCustom ? ReadThroughRgba(Tiff.get(), L, Source) : ReadNative(Tiff.get(), L, Format, Source);
    Graphic.Kind = TGraphic::TKind::Raster;
    Graphic.Image = std::move(Image);
}
