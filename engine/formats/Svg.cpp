// SVG reader. The drawing is parsed and rendered by tessora-svg-render, a program of its own
// started for each drawing (svgrender/): librsvg cannot be interrupted, aborts the process
// when one of its assertions fails, and a hostile drawing can make it run for minutes or use
// gigabytes. In a process of its own, under a memory limit and killed at the drawing's
// deadline, none of that reaches this program, and nothing keeps running once the file is done.
//
// The drawing is parsed once; it can then be rendered at any size, so the converter draws each
// icon size directly instead of resampling one raster. The loaded graphic also carries one
// raster at the drawing's own size for the preview. One time budget covers parsing and every
// render of a drawing (SvgLimits()).
#include "engine/ChildProcess.h"
#include "engine/TessoraError.h"
#include "engine/formats/ReaderError.h"
#include "engine/formats/Readers.h"
#include "engine/formats/SvgLimits.h"
#include "engine/formats/SvgRenderFrames.h"
#include "engine/formats/SvgRendererStart.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace SvgRenderFrames;

namespace {

const char* const FormatName = "SVG";
// The raster that stands for the drawing outside the converter fits this box.
constexpr int MaxRasterSide = 2048;
// Size of a drawing that states none (only percentages, or nothing).
constexpr double DefaultSide = 256;

template <class... TArgs> [[noreturn]] void Fail(TMsg Id, const TArgs&... Args) {
    FailReading(FormatName, Id, Args...);
}

std::string TooSlow() {
    const auto Milliseconds = SvgLimits().Time.count();
    std::string Seconds = std::to_string(Milliseconds / 1000);
    if (Milliseconds % 1000) Seconds += "." + std::to_string(Milliseconds % 1000 / 100);
    return ReaderReason(FormatName, TMsg::DrawingRenderTimedOut, Seconds);
}

bool IsGzip(const std::uint8_t* Data, std::size_t Size) { return Size >= 2 && Data[0] == 0x1F && Data[1] == 0x8B; }

std::vector<std::uint8_t> Inflate(const std::uint8_t* Data, std::size_t Size) {
    z_stream Z{};
    if (inflateInit2(&Z, 16 + MAX_WBITS) != Z_OK) Fail(TMsg::CompressedFileCannotBeOpened);
    std::vector<std::uint8_t> Out;
    std::uint8_t Chunk[65536];
    Z.next_in = const_cast<Bytef*>(Data);
    Z.avail_in = uInt(std::min<std::size_t>(Size, 0xFFFFFFFFu));
    int Status = Z_OK;
    while (Status == Z_OK) {
        Z.next_out = Chunk;
        Z.avail_out = sizeof Chunk;
        Status = inflate(&Z, Z_NO_FLUSH);
        Out.insert(Out.end(), Chunk, Chunk + (sizeof Chunk - Z.avail_out));
        if (Out.size() > MaxSvgBytes) {
            inflateEnd(&Z);
            Fail(TMsg::DrawingOver32MB);
        }
        if (Status == Z_BUF_ERROR && Z.avail_in == 0) break;
    }
    inflateEnd(&Z);
    if (Status != Z_STREAM_END) Fail(TMsg::CompressedFileDamaged);
    return Out;
}

// Start tags in the text: a '<' before a name. Markup inside comments counts too, so this is
// an upper bound, found without parsing anything.
std::size_t CountElements(const std::uint8_t* Data, std::size_t Size) {
    std::size_t Count = 0;
    for (const std::uint8_t* P = Data;
         (P = static_cast<const std::uint8_t*>(std::memchr(P, '<', std::size_t(Data + Size - P))));) {
        ++P;
        if (P < Data + Size && (std::isalpha(*P) || *P == '_' || *P == ':')) ++Count;
    }
    return Count;
}

// Whether the renderer's last words say that it ran out of memory (Rust's and GLib's
// allocation failures abort with these).
bool RanOutOfMemory(const std::string& ErrorOutput) {
    for (const char* Sign : {"memory allocation of", "failed to allocate", "out of memory", "Cannot allocate memory"})
        if (ErrorOutput.find(Sign) != std::string::npos) return true;
    return false;
}

// One running renderer with its drawing parsed. Requests are answered in turn; after any
// failure the renderer is gone and every later request fails with the same reason.
class TRendererSession {
public:
    explicit TRendererSession(const TSvgLimits& Limits) : FDeadline(TChildProcess::TClock::now() + Limits.Time) {
        std::string Error;
        if (!StartSvgRenderer(FChild, Limits, Error)) Fail(TMsg::SvgRendererNotStarted, Error);
    }

    // Sends the drawing; answers its own size in pixels (0 x 0 when it states none).
    void Parse(const std::uint8_t* Data, std::size_t Size, double& Width, double& Height) {
        const std::uint32_t Length = std::uint32_t(Size);
        Check(FChild.Write(&Length, sizeof Length, FDeadline));
        Check(FChild.Write(Data, Size, FDeadline));
        const std::uint64_t Payload = ReadHead(fkSize);
        double Sides[2];
        if (Payload != sizeof Sides) Broken();
        Check(FChild.Read(Sides, sizeof Sides, FDeadline));
        Width = Sides[0];
        Height = Sides[1];
    }

    TBitmap Render(const TRenderRequest& Request) {
        std::lock_guard<std::mutex> Guard(FLock);
        if (!FFailure.empty()) throw ETessoraError(FFailure);
        Check(FChild.Write(&Request, sizeof Request, FDeadline));
        if (ReadHead(fkRaster) != RasterBytes(Request.BoxWidth, Request.BoxHeight)) Broken();
        TBitmap Image(int(Request.BoxWidth), int(Request.BoxHeight), pf32bit);
        for (int y = 0; y < Image.Height(); ++y)
            Check(FChild.Read(Image.ScanLine(y), Request.BoxWidth * 4u, FDeadline));
        return Image;
    }

private:
    // The payload size of the next frame, which must be of kind Expected; the renderer's own
    // failures end the session with their reason.
    std::uint64_t ReadHead(TFrameKind Expected) {
        TFrameHead Head;
        Check(FChild.Read(&Head, sizeof Head, FDeadline));
        if (Head.Kind == Expected) return Head.PayloadSize;
        if (Head.Kind == fkNoMemory) End(ReaderReason(FormatName, TMsg::DrawingNeedsTooMuchMemory));
        if (Head.Kind != fkError || Head.PayloadSize == 0 || Head.PayloadSize > MaxErrorBytes) Broken();
        std::string Text(std::size_t(Head.PayloadSize), '\0');
        Check(FChild.Read(Text.data(), Text.size(), FDeadline));
        End(LibraryReason(FormatName, Text));
    }

    void Check(TChildProcess::TIo Result) {
        if (Result == TChildProcess::TIo::Done) return;
        if (Result == TChildProcess::TIo::TimedOut) End(TooSlow());
        // The renderer ended on its own: its way of ending tells why.
        const auto Wait = std::min(FDeadline, TChildProcess::TClock::now() + std::chrono::seconds(1));
        const TChildProcess::TEnd How = FChild.Finish(Wait);
#ifndef _WIN32
        if (How.Signalled && How.Code == SIGXCPU) End(TooSlow());
        if (How.Signalled && How.Code == SIGKILL && !How.KilledHere)
            End(ReaderReason(FormatName, TMsg::DrawingNeedsTooMuchMemory));
#endif
        End(ReaderReason(FormatName, RanOutOfMemory(FChild.ErrorOutput()) ? TMsg::DrawingNeedsTooMuchMemory
                                                                          : TMsg::DrawingNotRendered));
    }

    [[noreturn]] void Broken() { End(ReaderReason(FormatName, TMsg::DrawingNotRendered)); }

    // Reason is the whole message ("SVG: ...").
    [[noreturn]] void End(const std::string& Reason) {
        FChild.Kill();
        FFailure = Reason;
        throw ETessoraError(FFailure);
    }

    TChildProcess FChild;
    const TChildProcess::TClock::time_point FDeadline;
    std::mutex FLock;
    std::string FFailure;
};

class TSvgDrawing final : public TVectorDrawing {
public:
    TSvgDrawing(std::unique_ptr<TRendererSession> Session, double Width, double Height)
        : FSession(std::move(Session)), FWidth(Width), FHeight(Height) {}

    double Width() const override { return FWidth; }
    double Height() const override { return FHeight; }

    // The drawing scaled to fit the box, aspect kept, centred, on transparency.
    TBitmap Render(int BoxWidth, int BoxHeight) const override {
        if (BoxWidth <= 0 || BoxHeight <= 0) return TBitmap();
        CheckBitmapLimits(BoxWidth, BoxHeight, FormatName);
        const double Scale = std::min(BoxWidth / FWidth, BoxHeight / FHeight);
        const double W = FWidth * Scale, H = FHeight * Scale;
        return FSession->Render(
            {std::uint32_t(BoxWidth), std::uint32_t(BoxHeight), (BoxWidth - W) / 2, (BoxHeight - H) / 2, W, H});
    }

private:
    std::unique_ptr<TRendererSession> FSession;
    double FWidth, FHeight;
};

}  // namespace

TSvgLimits& SvgLimits() {
    static TSvgLimits Limits;
    return Limits;
}

TVectorDrawing::~TVectorDrawing() = default;

void ReadSvg(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    std::vector<std::uint8_t> Inflated;
    if (IsGzip(Data, Size)) {
        Inflated = Inflate(Data, Size);
        Data = Inflated.data();
        Size = Inflated.size();
    }
    if (Size == 0) Fail(TMsg::FileEmpty);
    if (Size > MaxSvgBytes) Fail(TMsg::DrawingOver32MB);
    const TSvgLimits Limits = SvgLimits();
    if (CountElements(Data, Size) > Limits.MaxElements) Fail(TMsg::DrawingHasTooManyElements, Limits.MaxElements);

    auto Session = std::make_unique<TRendererSession>(Limits);
    double Width = 0, Height = 0;
    Session->Parse(Data, Size, Width, Height);
    if (!(Width > 0 && Height > 0 && std::isfinite(Width) && std::isfinite(Height))) Width = Height = DefaultSide;
    // Sides far outside any bitmap's range are brought back, aspect kept, before rounding.
    const double Longest = std::max(Width, Height);
    if (Longest > MaxBitmapSide) {
        Width *= MaxBitmapSide / Longest;
        Height *= MaxBitmapSide / Longest;
    }
    auto Drawing = std::make_shared<TSvgDrawing>(std::move(Session), std::max(Width, 1e-3), std::max(Height, 1e-3));

    const double Fit = std::min(1.0, MaxRasterSide / std::max(Width, Height));
    const int RasterWidth = std::max(1, int(std::lround(Width * Fit)));
    const int RasterHeight = std::max(1, int(std::lround(Height * Fit)));
    Graphic.Kind = TGraphic::TKind::Raster;
    Graphic.Image = Drawing->Render(RasterWidth, RasterHeight);
    Graphic.Vector = std::move(Drawing);
}
