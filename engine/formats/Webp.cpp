// WebP reader over libwebp: still images (lossy or lossless) decoded straight into the
// bitmap's rows, animated files as their first frame composed on the canvas. Images with
// alpha, and animations whose first frame leaves part of the canvas transparent, are pf32bit;
// all others pf24bit.
#include "engine/TessoraError.h"
#include "engine/formats/DataPlausibility.h"
#include "engine/formats/ReaderError.h"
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

template <class... TArgs> [[noreturn]] void Fail(TMsg Id, const TArgs&... Args) {
    FailReading(FormatName, Id, Args...);
}

TMsg StatusReason(VP8StatusCode Status) {
    switch (Status) {
    case VP8_STATUS_OUT_OF_MEMORY: return TMsg::OutOfMemory;
    case VP8_STATUS_INVALID_PARAM: return TMsg::InvalidDecodingParameters;
    case VP8_STATUS_BITSTREAM_ERROR: return TMsg::ImageDataDamaged;
    case VP8_STATUS_UNSUPPORTED_FEATURE: return TMsg::FeatureNotSupported;
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_NOT_ENOUGH_DATA: return TMsg::FileTruncated;
    default: return TMsg::FileCannotBeDecoded;
    }
}

void CheckCanvas(std::int64_t Width, std::int64_t Height, std::size_t Size) {
    if (Width <= 0 || Height <= 0) Fail(TMsg::ReaderImageHasNoPixels);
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
        Fail(Status == VP8_STATUS_OK ? TMsg::ImageDataDamaged : StatusReason(Status));
    }
    return Image;
}

struct TDemuxer {
    WebPDemuxer* Demuxer = nullptr;
    ~TDemuxer() {
        if (Demuxer) WebPDemuxDelete(Demuxer);
    }
};

struct TFrame {
    WebPIterator Iterator{};
    bool Valid = false;
    ~TFrame() {
        if (Valid) WebPDemuxReleaseIterator(&Iterator);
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

// The first frame lies on a transparent canvas with nothing to blend with: it is decoded
// straight into its place on the one canvas bitmap, and no later frame is touched.
TBitmap DecodeFirstFrame(const std::uint8_t* Data, std::size_t Size, const WebPBitstreamFeatures& Features) {
    CheckCanvas(Features.width, Features.height, Size);
    const WebPData Input = {Data, Size};
    TDemuxer Demux;
    Demux.Demuxer = WebPDemux(&Input);
    if (!Demux.Demuxer) Fail(TMsg::AnimationDamaged);
    const std::uint32_t Width = WebPDemuxGetI(Demux.Demuxer, WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t Height = WebPDemuxGetI(Demux.Demuxer, WEBP_FF_CANVAS_HEIGHT);
    if (WebPDemuxGetI(Demux.Demuxer, WEBP_FF_FRAME_COUNT) == 0) Fail(TMsg::AnimationHasNoFrames);
    CheckCanvas(Width, Height, Size);
    TFrame Frame;
    Frame.Valid = WebPDemuxGetFrame(Demux.Demuxer, 1, &Frame.Iterator) != 0;
    const WebPIterator& It = Frame.Iterator;
    if (!Frame.Valid || It.width <= 0 || It.height <= 0 || It.x_offset < 0 || It.y_offset < 0 ||
        std::uint32_t(It.x_offset + It.width) > Width || std::uint32_t(It.y_offset + It.height) > Height)
        Fail(TMsg::FirstFrameDamaged);

    TBitmap Image = ReaderSupport::MakeBitmap(Width, Height, pf32bit, FormatName);
    for (int y = 0; y < Image.Height(); ++y) std::memset(Image.ScanLine(y), 0, Image.RowStride());
    WebPDecoderConfig Config;
    if (!WebPInitDecoderConfig(&Config)) Fail(TMsg::DecoderLibraryMismatch);
    Config.output.colorspace = MODE_BGRA;
    Config.output.is_external_memory = 1;
    Config.output.u.RGBA.rgba = Image.ScanLine(It.y_offset) + std::size_t(It.x_offset) * 4;
    Config.output.u.RGBA.stride = int(Image.RowStride());
    Config.output.u.RGBA.size = Image.RowStride() * std::size_t(It.height - 1) + std::size_t(It.width) * 4;
    const VP8StatusCode Status = WebPDecode(It.fragment.bytes, It.fragment.size, &Config);
    WebPFreeDecBuffer(&Config.output);
    if (Status != VP8_STATUS_OK) Fail(StatusReason(Status));
    if (!Features.has_alpha && !HasTransparentPixel(Image)) Image.SetPixelFormat(pf24bit);
    return Image;
}

}  // namespace

void ReadWebp(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    if (Size < 12 || std::memcmp(Data, "RIFF", 4) != 0 || std::memcmp(Data + 8, "WEBP", 4) != 0)
        Fail(TMsg::NotWebpImage);
    WebPBitstreamFeatures Features;
    const VP8StatusCode Status = WebPGetFeatures(Data, Size, &Features);
    if (Status != VP8_STATUS_OK) Fail(StatusReason(Status));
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
