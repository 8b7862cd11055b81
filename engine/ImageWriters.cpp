/*
 * Encodes bitmaps as PNG bytes in memory through libpng. Encode creates the libpng structures, and
 * WriteImage runs the whole write under a setjmp. OnWrite appends each chunk to the writer's byte
 * buffer. A library error makes OnWriteError store its text and longjmp back, and Encode turns
 * that into ETessoraError, preferring the engine's own reason when one was recorded. EncodePng
 * chooses the PNG colour type from the pixel format, while EncodeIconPng always writes RGBA,
 * taking alpha from the AND mask when the image has none.
 */
#include "engine/ImageWriters.h"

#include "engine/Stream.h"
#include "engine/TessoraError.h"
#include "engine/formats/ReaderError.h"
#include "engine/formats/ReaderSupport.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

namespace {

// Every write failure reaches the caller as an ETessoraError whose text starts with "PNG: ".
[[noreturn]] void FailWriting(TMsg Id) { throw ETessoraError(std::string("PNG: ") + MessageText(Id)); }

// State shared between Encode and the libpng callbacks; the destructor frees whichever libpng
// structures were created, including on a throw.
struct TPngWriter {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    std::vector<std::uint8_t> Bytes;
    std::jmp_buf Jump;
    char Message[256] = "";
    std::optional<TMsg> Reason;  // the engine's own, when it stopped the library

    ~TPngWriter() {
        if (Png) png_destroy_write_struct(&Png, Info ? &Info : nullptr);
    }
};

// Copies the library's text, truncated to 255 characters. A null text records UnknownReaderError
// instead. This handler must not return to libpng, so it jumps back to the setjmp in WriteImage.
[[noreturn]] void OnWriteError(png_structp Png, png_const_charp Message) {
    auto* Writer = static_cast<TPngWriter*>(png_get_error_ptr(Png));
    std::snprintf(Writer->Message, sizeof Writer->Message, "%s", Message ? Message : "");
    if (!Message) Writer->Reason = TMsg::UnknownReaderError;
    std::longjmp(Writer->Jump, 1);
}

void OnWriteWarning(png_structp, png_const_charp) {}

// png_error is called only after the catch block has ended, so the longjmp never leaves from
// inside an active handler. Reason makes Encode report OutOfMemory rather than the library text.
void OnWrite(png_structp Png, png_bytep Data, png_size_t Count) {
    auto* Writer = static_cast<TPngWriter*>(png_get_io_ptr(Png));
    bool Stored = true;
    try {
        Writer->Bytes.insert(Writer->Bytes.end(), Data, Data + Count);
    } catch (const std::bad_alloc&) {
        Stored = false;
    }
    if (!Stored) {
        static_cast<TPngWriter*>(png_get_io_ptr(Png))->Reason = TMsg::OutOfMemory;
        png_error(Png, "out of memory");
    }
}

// Nothing to flush, since all output is kept in memory.
void OnFlush(png_structp) {}

struct TPngLayout {
    int ColorType = PNG_COLOR_TYPE_RGB;
    int BitDepth = 8;
    bool Bgr = false;
    std::vector<png_color> Palette;
};

// Plain data only, so libpng's error jump may leave this frame.
bool WriteImage(TPngWriter& W, const TPngLayout& L, png_uint_32 Width, png_uint_32 Height, png_bytepp Rows) {
    // A nonzero return means OnWriteError jumped back here, so the write stops and reports
    // failure.
    if (setjmp(W.Jump)) return false;
    png_set_write_fn(W.Png, &W, OnWrite, OnFlush);
    png_set_IHDR(W.Png, W.Info, Width, Height, L.BitDepth, L.ColorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!L.Palette.empty()) png_set_PLTE(W.Png, W.Info, L.Palette.data(), int(L.Palette.size()));
    png_write_info(W.Png, W.Info);
    // Set after the header is written; it tells libpng that the rows hold blue first, and libpng
    // writes them in PNG's red-first order.
    if (L.Bgr) png_set_bgr(W.Png);
    png_write_image(W.Png, Rows);
    png_write_end(W.Png, W.Info);
    return true;
}

// Creation failures become bad_alloc. On a failed write, the reason the engine recorded wins over
// the library's message.
std::vector<std::uint8_t> Encode(const TPngLayout& L, int Width, int Height, std::vector<png_bytep>& Rows) {
    TPngWriter W;
    W.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &W, OnWriteError, OnWriteWarning);
    if (!W.Png) throw std::bad_alloc();
    W.Info = png_create_info_struct(W.Png);
    if (!W.Info) throw std::bad_alloc();
    if (!WriteImage(W, L, png_uint_32(Width), png_uint_32(Height), Rows.data())) {
        if (W.Reason) FailWriting(*W.Reason);
        FailWithLibraryText("PNG", W.Message);
    }
    return std::move(W.Bytes);
}

// The palette of an indexed bitmap with an entry for every index its rows can hold.
std::vector<png_color> FullPalette(const TBitmap& Bitmap, int BitDepth) {
    // For example, a 4-bit bitmap with 5 palette colours gets 16 entries, 11 of them black. A
    // longer palette is cut to 2^BitDepth entries, so every index a row can hold has a colour.
    std::vector<png_color> Palette(std::size_t(1) << BitDepth, png_color{0, 0, 0});
    for (std::size_t i = 0; i < Palette.size() && i < Bitmap.Palette().size(); ++i)
        Palette[i] = {Bitmap.Palette()[i].peRed, Bitmap.Palette()[i].peGreen, Bitmap.Palette()[i].peBlue};
    return Palette;
}

// ---- icon images with their AND mask --------------------------------------------------

bool Transparent(const TBitmap& Mask, int X, int Y) { return RowBit(Mask.ScanLine(Y), X); }

// Rows of the output image, one buffer each, for libpng.
struct TRowBuffers {
    std::vector<std::vector<std::uint8_t>> Rows;
    // Every row starts zero-filled.
    TRowBuffers(int Height, std::size_t Bytes) : Rows(std::size_t(Height), std::vector<std::uint8_t>(Bytes, 0)) {}
    std::vector<png_bytep> Pointers() {
        std::vector<png_bytep> P;
        for (auto& Row : Rows) P.push_back(Row.data());
        return P;
    }
};

std::vector<std::uint8_t> EncodeRgba(const TBitmap& Image) {
    // Called only with 32-bit images, whose rows hold Width*4 bytes of blue, green, red and alpha.
    TRowBuffers Out(Image.Height(), std::size_t(Image.Width()) * 4);
    for (int y = 0; y < Image.Height(); ++y)
        std::memcpy(Out.Rows[std::size_t(y)].data(), Image.ScanLine(y), std::size_t(Image.Width()) * 4);
    TPngLayout L;
    L.ColorType = PNG_COLOR_TYPE_RGB_ALPHA;
    L.Bgr = true;
    auto Rows = Out.Pointers();
    return Encode(L, Image.Width(), Image.Height(), Rows);
}

// An image of a format without alpha as RGBA with the mask as alpha.
TBitmap WithMaskAsAlpha(const TBitmap& Image, const TBitmap& Mask) {
    TBitmap Out(Image.Width(), Image.Height(), pf32bit);
    Out.Draw(0, 0, Image);
    // Draw copies the colour only; alpha is then 0 where the mask bit is set and 255 elsewhere.
    for (int y = 0; y < Out.Height(); ++y)
        for (int x = 0; x < Out.Width(); ++x) Out.ScanLine(y)[4 * x + 3] = Transparent(Mask, x, y) ? 0 : 255;
    return Out;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const TBitmap& Bitmap) {
    // An empty bitmap is refused before libpng is set up.
    if (Bitmap.Empty()) FailWriting(TMsg::EmptyImageNotWritable);
    const TPixelFormat Format = Bitmap.PixelFormat();
    TPngLayout L;
    // Formats without a PNG equivalent are written from a 24-bit copy.
    TBitmap Converted;
    const TBitmap* Source = &Bitmap;
    switch (Format) {
    case pf1bit:
    case pf4bit:
    case pf8bit:
        L.ColorType = PNG_COLOR_TYPE_PALETTE;
        // Indexed formats keep their bit depth, so 1, 4 and 8 bits stay 1, 4 and 8 bits in the
        // PNG.
        L.BitDepth = StorageBitsPerPixel(Format);
        L.Palette = FullPalette(Bitmap, L.BitDepth);
        break;
    case pf32bit:
        L.ColorType = PNG_COLOR_TYPE_RGB_ALPHA;
        L.Bgr = true;
        break;
    case pf24bit: L.Bgr = true; break;
    default:
        Converted = TBitmap(Bitmap.Width(), Bitmap.Height(), pf24bit);
        Converted.Draw(0, 0, Bitmap);
        Source = &Converted;
        L.Bgr = true;
        break;
    }
    std::vector<png_bytep> Rows(std::size_t(Source->Height()));
    // The const_cast is needed only because libpng's row type is non-const.
    for (int y = 0; y < Source->Height(); ++y) Rows[std::size_t(y)] = const_cast<png_bytep>(Source->ScanLine(y));
    return Encode(L, Source->Width(), Source->Height(), Rows);
}

std::vector<std::uint8_t> EncodeIconPng(const TBitmap& Image, const TBitmap& Mask) {
    if (Image.Empty()) FailWriting(TMsg::EmptyImageNotWritable);
    // The mask must be 1-bit and exactly the image's size, or nothing is encoded.
    if (Mask.PixelFormat() != pf1bit || Mask.Width() != Image.Width() || Mask.Height() != Image.Height())
        FailWriting(TMsg::MaskDoesNotMatchImage);
    // A 32-bit image keeps its own alpha, and the mask is ignored.
    if (Image.PixelFormat() == pf32bit) return EncodeRgba(Image);
    return EncodeRgba(WithMaskAsAlpha(Image, Mask));
}

void SavePng(const TBitmap& Bitmap, const std::string& FileName) {
    // Encoding finishes before the file is touched, so a failed encode leaves no file written.
    TMemoryStream Stream(EncodePng(Bitmap));
    Stream.SaveToFile(FileName);
}
