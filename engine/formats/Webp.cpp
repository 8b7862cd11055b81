// WebP reader over libwebp: still images (lossy or lossless) decoded straight into the
// bitmap's rows, animated files as their first frame composed on the canvas. Images with
// alpha, and animations whose first frame leaves part of the canvas transparent, are pf32bit;
// all others pf24bit.
#include "engine/TessoraError.h"
#include "engine/formats/DataPlausibility.h"
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Readers.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <string>

namespace {

const char* const FormatName = "WebP";

// A lossless stream whose entropy codes have one symbol each spends no bits on a pixel, so
// the ratio of pixels to bytes has no natural bound. Real flat images stay far below this
// (a flat 4096 x 4096 lossless file is about 700 bytes); small canvases are always allowed.
constexpr std::uint64_t PlausiblePixelsPerByte = 16384;
constexpr std::uint64_t AlwaysPlausiblePixels = 4096ull * 4096ull;

[[noreturn]] void Fail(const std::string& What) { throw ETessoraError("WebP: " + What + "."); }

const char* StatusText(VP8StatusCode Status) {
    switch (Status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid decoding parameters";
    case VP8_STATUS_BITSTREAM_ERROR: return "the image data is damaged";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "the file uses a feature that is not supported";
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_NOT_ENOUGH_DATA: return "file is truncated";
    default: return "the file cannot be decoded";
    }
}

void CheckCanvas(std::int64_t Width, std::int64_t Height, std::size_t Size) {
    if (Width <= 0 || Height <= 0) Fail("the image has no pixels");
    CheckBitmapLimits(Width, Height, FormatName);
    const std::uint64_t Pixels = std::uint64_t(Width) * std::uint64_t(Height);
    if (Pixels > AlwaysPlausiblePixels) CheckDataCanHold(Pixels, Size, PlausiblePixelsPerByte, FormatName);
}

TBitmap DecodeStill(const std::uint8_t* Data, std::size_t Size, const WebPBitstreamFeatures& Features) {
    const TPixelFormat Format = Features.has_alpha ? pf32bit : pf24bit;
    TBitmap Image = ReaderSupport::MakeBitmap(Features.width, Features.height, Format, FormatName);
    const std::size_t Stride = Image.RowStride();
    const std::size_t Bytes = Stride * std::size_t(Image.Height());
    const std::uint8_t* Done = Format == pf32bit ? WebPDecodeBGRAInto(Data, Size, Image.ScanLine(0), Bytes, int(Stride))
                                                 : WebPDecodeBGRInto(Data, Size, Image.ScanLine(0), Bytes, int(Stride));
    if (!Done) {
        // Decoding gives no reason; the incremental check tells truncation from damage.
        WebPBitstreamFeatures Ignored;
        const VP8StatusCode Status = WebPGetFeatures(Data, Size, &Ignored);
        Fail(Status == VP8_STATUS_OK ? "the image data is damaged" : StatusText(Status));
    }
    return Image;
}

struct TAnimDecoder {
    WebPAnimDecoder* Decoder = nullptr;
    ~TAnimDecoder() {
        if (Decoder) WebPAnimDecoderDelete(Decoder);
    }
};

bool HasTransparentPixel(const TBitmap& Image) {
    for (int y = 0; y < Image.Height(); ++y) {
        const std::uint8_t* Row = Image.ScanLine(y);
        for (int x = 0; x < Image.Width(); ++x)
            if (Row[4 * x + 3] != 255) return true;
    }
    return false;
}

TBitmap DecodeFirstFrame(const std::uint8_t* Data, std::size_t Size, const WebPBitstreamFeatures& Features) {
    WebPAnimDecoderOptions Options;
    if (!WebPAnimDecoderOptionsInit(&Options)) Fail("the decoder library does not match");
    Options.color_mode = MODE_BGRA;
    Options.use_threads = 0;
    // The canvas is checked before the decoder allocates it.
    CheckCanvas(Features.width, Features.height, Size);
    const WebPData Input = {Data, Size};
    TAnimDecoder Anim;
    Anim.Decoder = WebPAnimDecoderNew(&Input, &Options);
    if (!Anim.Decoder) Fail("the animation is damaged");
    WebPAnimInfo Info;
    if (!WebPAnimDecoderGetInfo(Anim.Decoder, &Info)) Fail("the animation is damaged");
    if (Info.frame_count == 0) Fail("the animation has no frames");
    CheckCanvas(Info.canvas_width, Info.canvas_height, Size);
    std::uint8_t* Canvas = nullptr;
    int Timestamp = 0;
    if (!WebPAnimDecoderGetNext(Anim.Decoder, &Canvas, &Timestamp) || !Canvas) Fail("the first frame is damaged");

    TBitmap Image = ReaderSupport::MakeBitmap(Info.canvas_width, Info.canvas_height, pf32bit, FormatName);
    const std::size_t CanvasRow = std::size_t(Info.canvas_width) * 4;
    for (int y = 0; y < Image.Height(); ++y)
        std::memcpy(Image.ScanLine(y), Canvas + CanvasRow * std::size_t(y), CanvasRow);
    if (!Features.has_alpha && !HasTransparentPixel(Image)) Image.SetPixelFormat(pf24bit);
    return Image;
}

}  // namespace

void ReadWebp(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    if (Size < 12 || std::memcmp(Data, "RIFF", 4) != 0 || std::memcmp(Data + 8, "WEBP", 4) != 0)
        Fail("the file is not a WebP image");
    WebPBitstreamFeatures Features;
    const VP8StatusCode Status = WebPGetFeatures(Data, Size, &Features);
    if (Status != VP8_STATUS_OK) Fail(StatusText(Status));
    TBitmap Image;
    if (Features.has_animation) {
        Image = DecodeFirstFrame(Data, Size, Features);
    } else {
        CheckCanvas(Features.width, Features.height, Size);
        Image = DecodeStill(Data, Size, Features);
    }
    Graphic.Kind = TGraphic::TKind::Raster;
    Graphic.Image = std::move(Image);
}
