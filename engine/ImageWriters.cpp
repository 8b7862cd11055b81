#include "engine/ImageWriters.h"

#include "engine/Stream.h"
#include "engine/TessoraError.h"
#include "engine/formats/ReaderSupport.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

struct TPngWriter {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    std::vector<std::uint8_t> Bytes;
    std::jmp_buf Jump;
    char Message[256] = "";

    ~TPngWriter() {
        if (Png) png_destroy_write_struct(&Png, Info ? &Info : nullptr);
    }
};

[[noreturn]] void OnWriteError(png_structp Png, png_const_charp Message) {
    auto* Writer = static_cast<TPngWriter*>(png_get_error_ptr(Png));
    std::snprintf(Writer->Message, sizeof Writer->Message, "%s", Message ? Message : "unknown error");
    std::longjmp(Writer->Jump, 1);
}

void OnWriteWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp Png, png_bytep Data, png_size_t Count) {
    auto* Writer = static_cast<TPngWriter*>(png_get_io_ptr(Png));
    bool Stored = true;
    try {
        Writer->Bytes.insert(Writer->Bytes.end(), Data, Data + Count);
    } catch (const std::bad_alloc&) {
        Stored = false;
    }
    if (!Stored) png_error(Png, "out of memory");
}

void OnFlush(png_structp) {}

struct TPngLayout {
    int ColorType = PNG_COLOR_TYPE_RGB;
    int BitDepth = 8;
    bool Bgr = false;
    std::vector<png_color> Palette;
    std::vector<png_byte> TransAlpha;  // tRNS of a palette image
    bool HasTransColor = false;
    png_color_16 TransColor{};  // tRNS of a grey or RGB image
};

// Plain data only, so libpng's error jump may leave this frame.
bool WriteImage(TPngWriter& W, const TPngLayout& L, png_uint_32 Width, png_uint_32 Height, png_bytepp Rows) {
    if (setjmp(W.Jump)) return false;
    png_set_write_fn(W.Png, &W, OnWrite, OnFlush);
    png_set_IHDR(W.Png, W.Info, Width, Height, L.BitDepth, L.ColorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!L.Palette.empty()) png_set_PLTE(W.Png, W.Info, L.Palette.data(), int(L.Palette.size()));
    if (!L.TransAlpha.empty())
        png_set_tRNS(W.Png, W.Info, const_cast<png_bytep>(L.TransAlpha.data()), int(L.TransAlpha.size()), nullptr);
    if (L.HasTransColor) png_set_tRNS(W.Png, W.Info, nullptr, 0, const_cast<png_color_16p>(&L.TransColor));
    png_write_info(W.Png, W.Info);
    if (L.Bgr) png_set_bgr(W.Png);
    png_write_image(W.Png, Rows);
    png_write_end(W.Png, W.Info);
    return true;
}

std::vector<std::uint8_t> Encode(const TPngLayout& L, int Width, int Height, std::vector<png_bytep>& Rows) {
    TPngWriter W;
    W.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &W, OnWriteError, OnWriteWarning);
    if (!W.Png) throw std::bad_alloc();
    W.Info = png_create_info_struct(W.Png);
    if (!W.Info) throw std::bad_alloc();
    if (!WriteImage(W, L, png_uint_32(Width), png_uint_32(Height), Rows.data()))
        throw ETessoraError(std::string("PNG: ") + W.Message + ".");
    return std::move(W.Bytes);
}

// The palette of an indexed bitmap with an entry for every index its rows can hold.
std::vector<png_color> FullPalette(const TBitmap& Bitmap, int BitDepth) {
    std::vector<png_color> Palette(std::size_t(1) << BitDepth, png_color{0, 0, 0});
    for (std::size_t i = 0; i < Palette.size() && i < Bitmap.Palette().size(); ++i)
        Palette[i] = {Bitmap.Palette()[i].peRed, Bitmap.Palette()[i].peGreen, Bitmap.Palette()[i].peBlue};
    return Palette;
}

// ---- icon images with their AND mask --------------------------------------------------

bool Transparent(const TBitmap& Mask, int X, int Y) { return RowBit(Mask.ScanLine(Y), X); }

std::uint32_t ColourAt(const TBitmap& Image, int X, int Y) {
    const std::uint8_t* P = Image.ScanLine(Y) + std::size_t(X) * 3;
    return std::uint32_t(P[2]) << 16 | std::uint32_t(P[1]) << 8 | P[0];
}

// Rows of the output image, one buffer each, for libpng.
struct TRowBuffers {
    std::vector<std::vector<std::uint8_t>> Rows;
    TRowBuffers(int Height, std::size_t Bytes) : Rows(std::size_t(Height), std::vector<std::uint8_t>(Bytes, 0)) {}
    std::vector<png_bytep> Pointers() {
        std::vector<png_bytep> P;
        for (auto& Row : Rows) P.push_back(Row.data());
        return P;
    }
};

std::vector<std::uint8_t> EncodeRgba(const TBitmap& Image) {
    TRowBuffers Out(Image.Height(), std::size_t(Image.Width()) * 4);
    for (int y = 0; y < Image.Height(); ++y)
        std::memcpy(Out.Rows[std::size_t(y)].data(), Image.ScanLine(y), std::size_t(Image.Width()) * 4);
    TPngLayout L;
    L.ColorType = PNG_COLOR_TYPE_RGB_ALPHA;
    L.Bgr = true;
    auto Rows = Out.Pointers();
    return Encode(L, Image.Width(), Image.Height(), Rows);
}

// 24-bit colour or grey image whose transparent pixels are opaque black in Image: an RGBA
// copy with the mask as alpha, for when no key is free.
TBitmap WithMaskAsAlpha(const TBitmap& Image, const TBitmap& Mask) {
    TBitmap Out(Image.Width(), Image.Height(), pf32bit);
    Out.Draw(0, 0, Image);
    for (int y = 0; y < Out.Height(); ++y)
        for (int x = 0; x < Out.Width(); ++x) Out.ScanLine(y)[4 * x + 3] = Transparent(Mask, x, y) ? 0 : 255;
    return Out;
}

std::vector<std::uint8_t> EncodeIndexed(const TBitmap& Image, const TBitmap& Mask, bool AnyTransparent) {
    TPngLayout L;
    L.ColorType = PNG_COLOR_TYPE_PALETTE;
    L.BitDepth = StorageBitsPerPixel(Image.PixelFormat());
    L.Palette = FullPalette(Image, L.BitDepth);
    const TPixelFormat Format = Image.PixelFormat();
    int Key = -1;
    if (AnyTransparent) {
        std::vector<bool> Used(L.Palette.size(), false);
        for (int y = 0; y < Image.Height(); ++y)
            for (int x = 0; x < Image.Width(); ++x)
                if (!Transparent(Mask, x, y)) Used[IndexedPixelAt(Image.ScanLine(y), x, Format)] = true;
        for (std::size_t i = 0; i < Used.size() && Key < 0; ++i)
            if (!Used[i]) Key = int(i);
        if (Key < 0) return EncodeRgba(WithMaskAsAlpha(Image, Mask));
        // The key entry gets a colour of its own, so that a reader which keys by colour
        // (not by index) finds exactly the transparent pixels.
        auto Taken = [&](std::uint32_t C) {
            for (std::size_t i = 0; i < L.Palette.size(); ++i)
                if (int(i) != Key && L.Palette[i].red == (C >> 16 & 0xFF) && L.Palette[i].green == (C >> 8 & 0xFF) &&
                    L.Palette[i].blue == (C & 0xFF))
                    return true;
            return false;
        };
        std::uint32_t C = 0xFF00FF;
        while (Taken(C)) C = (C + 0x010101) & 0xFFFFFF;
        L.Palette[std::size_t(Key)] = {png_byte(C >> 16), png_byte(C >> 8), png_byte(C)};
        L.TransAlpha.assign(std::size_t(Key) + 1, 255);
        L.TransAlpha[std::size_t(Key)] = 0;
    }
    const std::size_t RowBytes = (std::size_t(Image.Width()) * std::size_t(L.BitDepth) + 7) / 8;
    TRowBuffers Out(Image.Height(), RowBytes);
    for (int y = 0; y < Image.Height(); ++y) {
        std::uint8_t* Row = Out.Rows[std::size_t(y)].data();
        std::memcpy(Row, Image.ScanLine(y), RowBytes);
        if (Key >= 0)
            for (int x = 0; x < Image.Width(); ++x)
                if (Transparent(Mask, x, y)) ReaderSupport::PutIndex(Row, x, unsigned(Key), Format);
    }
    auto Rows = Out.Pointers();
    return Encode(L, Image.Width(), Image.Height(), Rows);
}

// A 24-bit image: grey when every opaque pixel is grey (the black-and-white and grey
// depths), else RGB; transparent pixels take a grey level or colour no opaque pixel has.
std::vector<std::uint8_t> EncodeTrueColour(const TBitmap& Image, const TBitmap& Mask, bool AnyTransparent) {
    bool Grey = true;
    for (int y = 0; y < Image.Height() && Grey; ++y)
        for (int x = 0; x < Image.Width() && Grey; ++x) {
            const std::uint32_t C = ColourAt(Image, x, y);
            Grey = Transparent(Mask, x, y) || ((C >> 16) == (C & 0xFF) && ((C >> 8) & 0xFF) == (C & 0xFF));
        }
    // The values the opaque pixels use: grey levels or colours, sorted and unique.
    std::vector<std::uint32_t> Used;
    for (int y = 0; y < Image.Height(); ++y)
        for (int x = 0; x < Image.Width(); ++x)
            if (!Transparent(Mask, x, y)) Used.push_back(Grey ? ColourAt(Image, x, y) & 0xFF : ColourAt(Image, x, y));
    std::sort(Used.begin(), Used.end());
    Used.erase(std::unique(Used.begin(), Used.end()), Used.end());
    std::int64_t Key = -1;
    if (AnyTransparent) {
        std::uint32_t Candidate = 0;
        for (std::uint32_t C : Used) {
            if (C != Candidate) break;
            ++Candidate;
        }
        if (Candidate <= (Grey ? 0xFFu : 0xFFFFFFu)) Key = Candidate;
        if (Key < 0) return EncodeRgba(WithMaskAsAlpha(Image, Mask));
    }
    TPngLayout L;
    L.ColorType = Grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB;
    if (Key >= 0) {
        L.HasTransColor = true;
        const std::uint32_t K = std::uint32_t(Key);
        if (Grey)
            L.TransColor.gray = png_uint_16(K);
        else
            L.TransColor = {0, png_uint_16(K >> 16), png_uint_16(K >> 8 & 0xFF), png_uint_16(K & 0xFF), 0};
    }
    TRowBuffers Out(Image.Height(), std::size_t(Image.Width()) * (Grey ? 1 : 3));
    for (int y = 0; y < Image.Height(); ++y) {
        std::uint8_t* Row = Out.Rows[std::size_t(y)].data();
        for (int x = 0; x < Image.Width(); ++x) {
            const std::uint32_t C = Transparent(Mask, x, y) && Key >= 0 ? std::uint32_t(Key) : ColourAt(Image, x, y);
            if (Grey) {
                Row[x] = std::uint8_t(C & 0xFF);
            } else {
                Row[3 * x] = std::uint8_t(C >> 16);
                Row[3 * x + 1] = std::uint8_t(C >> 8);
                Row[3 * x + 2] = std::uint8_t(C);
            }
        }
    }
    auto Rows = Out.Pointers();
    return Encode(L, Image.Width(), Image.Height(), Rows);
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const TBitmap& Bitmap) {
    if (Bitmap.Empty()) throw ETessoraError("PNG: an empty image cannot be written.");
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
    for (int y = 0; y < Source->Height(); ++y) Rows[std::size_t(y)] = const_cast<png_bytep>(Source->ScanLine(y));
    return Encode(L, Source->Width(), Source->Height(), Rows);
}

std::vector<std::uint8_t> EncodeIconPng(const TBitmap& Image, const TBitmap& Mask) {
    if (Image.Empty()) throw ETessoraError("PNG: an empty image cannot be written.");
    if (Mask.PixelFormat() != pf1bit || Mask.Width() != Image.Width() || Mask.Height() != Image.Height())
        throw ETessoraError("PNG: the mask does not match the image.");
    bool AnyTransparent = false;
    for (int y = 0; y < Mask.Height() && !AnyTransparent; ++y)
        for (int x = 0; x < Mask.Width() && !AnyTransparent; ++x) AnyTransparent = Transparent(Mask, x, y);
    switch (Image.PixelFormat()) {
    case pf32bit: return EncodeRgba(Image);
    case pf1bit:
    case pf4bit:
    case pf8bit: return EncodeIndexed(Image, Mask, AnyTransparent);
    case pf24bit: return EncodeTrueColour(Image, Mask, AnyTransparent);
    default: {
        TBitmap Wide(Image.Width(), Image.Height(), pf24bit);
        Wide.Draw(0, 0, Image);
        return EncodeTrueColour(Wide, Mask, AnyTransparent);
    }
    }
}

void SavePng(const TBitmap& Bitmap, const std::string& FileName) {
    TMemoryStream Stream(EncodePng(Bitmap));
    Stream.SaveToFile(FileName);
}
