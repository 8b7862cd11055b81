// PNG reader over libpng. libpng reports errors through a callback that must not return;
// it jumps back into the two small decoding steps below, which hold no C++ objects, and
// the error becomes an ETessoraError once the jump has left libpng.
#include "engine/TessoraError.h"
#include "engine/formats/DataPlausibility.h"
#include "engine/formats/PngHeader.h"
#include "engine/formats/ReaderError.h"
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Readers.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const FormatName = "PNG";

struct TPngContext {
    const std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
    std::size_t Position = 0;
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    std::jmp_buf Jump;
    char Message[256] = "";
    std::optional<TMsg> Reason;  // the engine's own, when it stopped the library

    ~TPngContext() {
        if (Png) png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
    }
};

[[noreturn]] void OnPngError(png_structp Png, png_const_charp Message) {
    auto* Context = static_cast<TPngContext*>(png_get_error_ptr(Png));
    std::snprintf(Context->Message, sizeof Context->Message, "%s", Message ? Message : "");
    if (!Message) Context->Reason = TMsg::UnknownReaderError;
    std::longjmp(Context->Jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngRead(png_structp Png, png_bytep Out, png_size_t Count) {
    auto* Context = static_cast<TPngContext*>(png_get_io_ptr(Png));
    if (Count > Context->Size - Context->Position) {
        Context->Reason = TMsg::FileTruncated;
        png_error(Png, "truncated");
    }
    std::memcpy(Out, Context->Data + Context->Position, Count);
    Context->Position += Count;
}

template <class... TArgs> [[noreturn]] void Fail(TMsg Id, const TArgs&... Args) {
    FailReading(FormatName, Id, Args...);
}

[[noreturn]] void FailAfterLibrary(const TPngContext& C) {
    if (C.Reason) Fail(*C.Reason);
    FailWithLibraryText(FormatName, C.Message);
}

struct THeader {
    std::uint32_t Width = 0, Height = 0;
    int BitDepth = 0, ColorType = 0;
};

// The header is checked before libpng sees the file, so unsupported colour formats get
// their own message and huge sizes fail before anything is allocated.
THeader ParseHeader(const std::uint8_t* Data, std::size_t Size) {
    TPngHeader Peeked;
    switch (PeekPngHeader(Data, Size, Peeked)) {
    case TPngHeaderPeek::NotPng: Fail(TMsg::NotPngImage);
    case TPngHeaderPeek::Truncated: Fail(TMsg::FileTruncated);
    case TPngHeaderPeek::Damaged: Fail(TMsg::ImageHeaderDamaged);
    case TPngHeaderPeek::Ok: break;
    }
    THeader H;
    H.Width = Peeked.Width;
    H.Height = Peeked.Height;
    H.BitDepth = Peeked.BitDepth;
    H.ColorType = Peeked.ColourType;
    bool Valid = false;
    switch (H.ColorType) {
    case PNG_COLOR_TYPE_GRAY:
        Valid = H.BitDepth == 1 || H.BitDepth == 2 || H.BitDepth == 4 || H.BitDepth == 8 || H.BitDepth == 16;
        break;
    case PNG_COLOR_TYPE_PALETTE:
        Valid = H.BitDepth == 1 || H.BitDepth == 2 || H.BitDepth == 4 || H.BitDepth == 8;
        break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
    case PNG_COLOR_TYPE_RGB_ALPHA: Valid = H.BitDepth == 8 || H.BitDepth == 16; break;
    default: break;
    }
    if (!Valid) throw ETessoraError(TMsg::InvalidPngColorFormat);
    if (H.Width == 0 || H.Height == 0) Fail(TMsg::ReaderImageHasNoPixels);
    CheckBitmapLimits(H.Width, H.Height, FormatName);
    // Filtered rows as deflate sees them; deflate packs at most 1032 bytes into one.
    const std::uint64_t RowBytes = (std::uint64_t(H.Width) * PngSamplesPerPixel(H.ColorType) * H.BitDepth + 7) / 8 + 1;
    CheckDataCanHold(RowBytes * H.Height, Size, 1032, FormatName);
    return H;
}

TPixelFormat DeliveredFormat(const THeader& H) {
    switch (H.ColorType) {
    case PNG_COLOR_TYPE_RGB: return pf24bit;
    case PNG_COLOR_TYPE_RGB_ALPHA: return pf32bit;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return pf8bit;
    default: return H.BitDepth == 1 ? pf1bit : H.BitDepth <= 4 ? pf4bit : pf8bit;
    }
}

// Reads the chunks up to the image data and sets the transformations. Only plain data
// lives in this frame, so the error jump may leave it.
bool ReadInfo(TPngContext& C, const THeader& H) {
    if (setjmp(C.Jump)) return false;
    png_set_read_fn(C.Png, &C, OnPngRead);
    png_read_info(C.Png, C.Info);
    if (H.BitDepth == 16) png_set_scale_16(C.Png);
    if (H.BitDepth == 2) png_set_packing(C.Png);
    if (H.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_strip_alpha(C.Png);
    if (H.ColorType & PNG_COLOR_MASK_COLOR) png_set_bgr(C.Png);
    png_set_interlace_handling(C.Png);
    png_read_update_info(C.Png, C.Info);
    return true;
}

bool ReadRows(TPngContext& C, png_bytepp Rows) {
    if (setjmp(C.Jump)) return false;
    png_read_image(C.Png, Rows);
    return true;
}

TPalette FilePalette(const TPngContext& C) {
    png_colorp Entries = nullptr;
    int Count = 0;
    TPalette Palette;
    if (png_get_PLTE(C.Png, C.Info, &Entries, &Count) & PNG_INFO_PLTE)
        for (int i = 0; i < Count; ++i) Palette.push_back({Entries[i].red, Entries[i].green, Entries[i].blue, 0});
    return Palette;
}

// Grey palette of a grey image as stored: 2-bit samples are widened to 4 bits.
TPalette GreyPaletteFor(int BitDepth) {
    return ReaderSupport::GreyPalette(BitDepth == 1 ? 2 : BitDepth <= 4 ? 16 : 256);
}

// The colour that the tRNS chunk makes fully transparent, when it names one.
void ApplyTransparency(const TPngContext& C, const THeader& H, TBitmap& Image) {
    png_bytep Alpha = nullptr;
    int Count = 0;
    png_color_16p Color = nullptr;
    if (!(png_get_tRNS(C.Png, C.Info, &Alpha, &Count, &Color) & PNG_INFO_tRNS)) return;
    const std::uint32_t Max = (1u << H.BitDepth) - 1;
    if (H.ColorType == PNG_COLOR_TYPE_PALETTE) {
        const TPalette& Palette = Image.Palette();
        for (int i = 0; Alpha && i < Count && i < int(Palette.size()); ++i)
            if (Alpha[i] == 0) {
                Image.SetTransparentColor(PaletteEntryColor(Palette[std::size_t(i)]));
                return;
            }
    } else if (H.ColorType == PNG_COLOR_TYPE_GRAY && Color) {
        const std::uint8_t V = ReaderSupport::ScaleSample(std::min<std::uint32_t>(Color->gray, Max), Max);
        Image.SetTransparentColor(RGBToColor(V, V, V));
    } else if (H.ColorType == PNG_COLOR_TYPE_RGB && Color) {
        Image.SetTransparentColor(
            RGBToColor(ReaderSupport::ScaleSample(std::min<std::uint32_t>(Color->red, Max), Max),
                       ReaderSupport::ScaleSample(std::min<std::uint32_t>(Color->green, Max), Max),
                       ReaderSupport::ScaleSample(std::min<std::uint32_t>(Color->blue, Max), Max)));
    }
}

}  // namespace

void ReadPng(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    const THeader H = ParseHeader(Data, Size);
    TPngContext C;
    C.Data = Data;
    C.Size = Size;
    C.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &C, OnPngError, OnPngWarning);
    if (!C.Png) throw std::bad_alloc();
    C.Info = png_create_info_struct(C.Png);
    if (!C.Info) throw std::bad_alloc();
    if (!ReadInfo(C, H)) FailAfterLibrary(C);

    const TPixelFormat Format = DeliveredFormat(H);
    TBitmap Image = ReaderSupport::MakeBitmap(H.Width, H.Height, Format, FormatName);
    // 2-bit samples arrive one per byte and are packed into nibbles afterwards; every other
    // layout is decoded straight into the bitmap's rows.
    const bool Widen = H.BitDepth == 2;
    const std::size_t RowBytes = png_get_rowbytes(C.Png, C.Info);
    if (RowBytes > (Widen ? std::size_t(H.Width) : Image.RowStride())) Fail(TMsg::UnexpectedRowSize);
    std::vector<std::uint8_t> Samples(Widen ? std::size_t(H.Width) * H.Height : 0);
    std::vector<png_bytep> Rows(H.Height);
    for (std::uint32_t y = 0; y < H.Height; ++y)
        Rows[y] = Widen ? Samples.data() + std::size_t(y) * H.Width : Image.ScanLine(int(y));
    if (!ReadRows(C, Rows.data())) FailAfterLibrary(C);

    if (Widen) {
        const unsigned Factor = H.ColorType == PNG_COLOR_TYPE_GRAY ? 5 : 1;  // grey 0..3 -> 0..15
        for (std::uint32_t y = 0; y < H.Height; ++y)
            for (std::uint32_t x = 0; x < H.Width; ++x)
                ReaderSupport::PutIndex(Image.ScanLine(int(y)), int(x), (Rows[y][x] & 3u) * Factor, pf4bit);
    }
    if (H.ColorType == PNG_COLOR_TYPE_PALETTE)
        ReaderSupport::AssignPalette(Image, FilePalette(C));
    else if (Format != pf24bit && Format != pf32bit)
        ReaderSupport::AssignPalette(Image, GreyPaletteFor(H.BitDepth));
    ApplyTransparency(C, H, Image);
    Graphic.Kind = TGraphic::TKind::Raster;
    Graphic.Image = std::move(Image);
}
