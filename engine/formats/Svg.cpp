// SVG reader over librsvg. The file is parsed once; the drawing can then be rendered at any
// size, so the converter draws each icon size directly instead of resampling one raster.
// The loaded graphic also carries one raster at the drawing's own size for the preview.
//
// Outside input: the handle gets no base file, so librsvg resolves no reference to another
// file (images, XInclude, fonts: only data: URLs embedded in the drawing load) and never
// touches the network; libxml2's limits stay on; compressed files are inflated here with a cap.
// Every librsvg call (parse and render) runs on a worker thread with a deadline: a drawing that
// is still being worked on when it passes is reported as unreadable and its thread finishes on
// its own. librsvg aborts the process when one of its internal assertions fails on a hostile
// drawing (the failure unwinds and finds no handler); the worker catches that unwinding, reports
// the drawing as unreadable and then parks for good, since ending the catch would abort too.
//
// librsvg is loaded when the first drawing is read: with cairo, glib, pango and the libraries
// under them it adds about 8 MB to every process that links it, and most runs read no drawing.
#include "engine/TessoraError.h"
#include "engine/formats/ReaderSupport.h"
#include "engine/formats/Readers.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <zlib.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

const char* const FormatName = "SVG";

// Larger drawings are refused: no icon needs them, and parse time grows with the text.
constexpr std::size_t MaxSvgBytes = 32u << 20;
// The raster that stands for the drawing outside the converter fits this box.
constexpr int MaxRasterSide = 2048;
// Size of a drawing that states none (only percentages, or nothing).
constexpr double DefaultSide = 256;
constexpr std::chrono::seconds WorkDeadline{10};

std::string Reason(const std::string& What) { return "SVG: " + What + "."; }
[[noreturn]] void Fail(const std::string& What) { throw ETessoraError(Reason(What)); }

// The library functions this reader calls, found once in the loaded library (which brings
// cairo and glib along); every call below goes through them.
struct TSvgApi {
    decltype(&rsvg_handle_new_from_data) NewFromData = nullptr;
    decltype(&rsvg_handle_set_dpi) SetDpi = nullptr;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) IntrinsicSizeInPixels = nullptr;
    decltype(&rsvg_handle_get_intrinsic_dimensions) IntrinsicDimensions = nullptr;
    decltype(&rsvg_handle_render_document) RenderDocument = nullptr;
    decltype(&g_object_unref) ObjectUnref = nullptr;
    decltype(&g_error_free) ErrorFree = nullptr;
    decltype(&cairo_image_surface_create) SurfaceCreate = nullptr;
    decltype(&cairo_surface_status) SurfaceStatus = nullptr;
    decltype(&cairo_surface_flush) SurfaceFlush = nullptr;
    decltype(&cairo_surface_destroy) SurfaceDestroy = nullptr;
    decltype(&cairo_image_surface_get_data) SurfaceData = nullptr;
    decltype(&cairo_image_surface_get_stride) SurfaceStride = nullptr;
    decltype(&cairo_create) Create = nullptr;
    decltype(&cairo_destroy) Destroy = nullptr;
    bool Loaded = false;
};

TSvgApi LoadSvgApi() {
    TSvgApi Api;
#ifdef _WIN32
    HMODULE Library = LoadLibraryA("librsvg-2-2.dll");
    const auto Find = [Library](const char* Name) {
        return Library ? reinterpret_cast<void*>(GetProcAddress(Library, Name)) : nullptr;
    };
#else
    // Searched by the handle, a symbol is also found in the libraries the library loaded.
    void* Library = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
    const auto Find = [Library](const char* Name) { return Library ? dlsym(Library, Name) : nullptr; };
#endif
    bool All = true;
    const auto Bind = [&](auto& Function, const char* Name) {
        Function = reinterpret_cast<std::remove_reference_t<decltype(Function)>>(Find(Name));
        All = All && Function;
    };
    Bind(Api.NewFromData, "rsvg_handle_new_from_data");
    Bind(Api.SetDpi, "rsvg_handle_set_dpi");
    Bind(Api.IntrinsicSizeInPixels, "rsvg_handle_get_intrinsic_size_in_pixels");
    Bind(Api.IntrinsicDimensions, "rsvg_handle_get_intrinsic_dimensions");
    Bind(Api.RenderDocument, "rsvg_handle_render_document");
    Bind(Api.ObjectUnref, "g_object_unref");
    Bind(Api.ErrorFree, "g_error_free");
    Bind(Api.SurfaceCreate, "cairo_image_surface_create");
    Bind(Api.SurfaceStatus, "cairo_surface_status");
    Bind(Api.SurfaceFlush, "cairo_surface_flush");
    Bind(Api.SurfaceDestroy, "cairo_surface_destroy");
    Bind(Api.SurfaceData, "cairo_image_surface_get_data");
    Bind(Api.SurfaceStride, "cairo_image_surface_get_stride");
    Bind(Api.Create, "cairo_create");
    Bind(Api.Destroy, "cairo_destroy");
    Api.Loaded = All;
    return Api;
}

// The functions, loaded at the first call; an SVG reader error when the library is missing.
const TSvgApi& Svg() {
    static const TSvgApi Api = LoadSvgApi();
    if (!Api.Loaded) Fail("the SVG library (librsvg) is not installed");
    return Api;
}

bool IsGzip(const std::uint8_t* Data, std::size_t Size) { return Size >= 2 && Data[0] == 0x1F && Data[1] == 0x8B; }

std::vector<std::uint8_t> Inflate(const std::uint8_t* Data, std::size_t Size) {
    z_stream Z{};
    if (inflateInit2(&Z, 16 + MAX_WBITS) != Z_OK) Fail("the compressed file cannot be opened");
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
            Fail("the drawing is larger than 32 MB");
        }
        if (Status == Z_BUF_ERROR && Z.avail_in == 0) break;
    }
    inflateEnd(&Z);
    if (Status != Z_STREAM_END) Fail("the compressed file is damaged");
    return Out;
}

struct THandleDeleter {
    void operator()(RsvgHandle* Handle) const { Svg().ObjectUnref(Handle); }
};
using THandle = std::unique_ptr<RsvgHandle, THandleDeleter>;

struct TSurfaceDeleter {
    void operator()(cairo_surface_t* Surface) const { Svg().SurfaceDestroy(Surface); }
};
using TSurface = std::unique_ptr<cairo_surface_t, TSurfaceDeleter>;

struct TCairoDeleter {
    void operator()(cairo_t* Cairo) const { Svg().Destroy(Cairo); }
};
using TCairo = std::unique_ptr<cairo_t, TCairoDeleter>;

const char* const BrokenText = "the drawing cannot be rendered: the SVG library failed on it";

std::string TakeMessage(GError* Error, const char* Fallback) {
    std::string Text = Error && Error->message ? Error->message : Fallback;
    if (Error) Svg().ErrorFree(Error);
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == '.')) Text.pop_back();
    return Text;
}

// Straight (not premultiplied) BGRA from cairo's premultiplied native-endian ARGB32.
TBitmap FromSurface(cairo_surface_t* Surface, int Width, int Height) {
    TBitmap Image(Width, Height, pf32bit);
    const unsigned char* Data = Svg().SurfaceData(Surface);
    const int Stride = Svg().SurfaceStride(Surface);
    for (int y = 0; y < Height; ++y) {
        const auto* Src = reinterpret_cast<const std::uint32_t*>(Data + std::size_t(y) * std::size_t(Stride));
        std::uint8_t* Dst = Image.ScanLine(y);
        for (int x = 0; x < Width; ++x) {
            const std::uint32_t P = Src[x];
            const unsigned A = P >> 24;
            auto Straight = [A](unsigned C) { return std::uint8_t(A ? std::min(255u, (C * 255 + A / 2) / A) : 0); };
            Dst[4 * x] = Straight(P & 0xFF);
            Dst[4 * x + 1] = Straight((P >> 8) & 0xFF);
            Dst[4 * x + 2] = Straight((P >> 16) & 0xFF);
            Dst[4 * x + 3] = std::uint8_t(A);
        }
    }
    return Image;
}

// Parks the calling thread for the rest of the process.
[[noreturn]] void ParkForever() {
    std::mutex Lock;
    std::condition_variable Never;
    std::unique_lock<std::mutex> Hold(Lock);
    for (;;) Never.wait(Hold);
}

// Runs Work on a thread of its own and waits for it up to the deadline. Work's ETessoraError
// reaches the caller; a failure from inside librsvg that is no C++ exception sets *Broken (when
// given), is reported as BrokenText and leaves its thread parked. Work owns everything it uses,
// Broken included, since it may outlive the call (a parked thread keeps Work for good).
template <typename TResult, typename TWork>
TResult RunOnWorker(TWork Work, const char* TooSlow, std::atomic<bool>* Broken) {
    struct TJob {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        std::string Error;
        TResult Result{};
    };
    auto Job = std::make_shared<TJob>();
    std::thread([Job, Work = std::move(Work), Broken]() mutable {
        const auto Publish = [&Job](TResult Result, std::string Error) {
            std::lock_guard<std::mutex> Guard(Job->Lock);
            Job->Result = std::move(Result);
            Job->Error = std::move(Error);
            Job->Finished = true;
            Job->Done.notify_all();
        };
        try {
            Publish(Work(), {});
        } catch (const std::exception& E) {
            Publish({}, E.what());
        } catch (...) {
            if (Broken) Broken->store(true);
            Publish({}, Reason(BrokenText));
            ParkForever();
        }
    }).detach();
    std::unique_lock<std::mutex> Wait(Job->Lock);
    if (!Job->Done.wait_for(Wait, WorkDeadline, [&] { return Job->Finished; })) Fail(TooSlow);
    if (!Job->Error.empty()) throw ETessoraError(Job->Error);
    return std::move(Job->Result);
}

// One parsed drawing. librsvg handles are not shared between threads at once: every render
// holds the lock, and a render that outlives its deadline keeps the drawing alive.
class TSvgDrawing final : public TVectorDrawing, public std::enable_shared_from_this<TSvgDrawing> {
public:
    TSvgDrawing(THandle Handle, double Width, double Height)
        : FHandle(std::move(Handle)), FWidth(Width), FHeight(Height) {}

    double Width() const override { return FWidth; }
    double Height() const override { return FHeight; }

    TBitmap Render(int BoxWidth, int BoxHeight) const override {
        if (BoxWidth <= 0 || BoxHeight <= 0) return TBitmap();
        CheckBitmapLimits(BoxWidth, BoxHeight, FormatName);
        // librsvg's state after a failure inside it is unknown: the drawing is not touched again.
        if (FBroken.load()) Fail(BrokenText);
        // The work holds the drawing, so FBroken lives as long as the worker.
        auto Self = shared_from_this();
        return RunOnWorker<TBitmap>([Self, BoxWidth, BoxHeight] { return Self->RenderNow(BoxWidth, BoxHeight); },
                                    "the drawing takes too long to render", &Self->FBroken);
    }

private:
    // The drawing scaled to fit the box, aspect kept, centred, on transparency.
    TBitmap RenderNow(int BoxWidth, int BoxHeight) const {
        std::lock_guard<std::mutex> Guard(FRenderLock);
        const double Scale = std::min(BoxWidth / FWidth, BoxHeight / FHeight);
        const double W = FWidth * Scale, H = FHeight * Scale;
        const TSvgApi& Api = Svg();
        const TSurface Surface(Api.SurfaceCreate(CAIRO_FORMAT_ARGB32, BoxWidth, BoxHeight));
        if (Api.SurfaceStatus(Surface.get()) != CAIRO_STATUS_SUCCESS) Fail("out of memory");
        {
            const TCairo Cairo(Api.Create(Surface.get()));
            const RsvgRectangle Viewport = {(BoxWidth - W) / 2, (BoxHeight - H) / 2, W, H};
            GError* Error = nullptr;
            if (!Api.RenderDocument(FHandle.get(), Cairo.get(), &Viewport, &Error))
                Fail(TakeMessage(Error, "the drawing cannot be rendered"));
        }
        Api.SurfaceFlush(Surface.get());
        return FromSurface(Surface.get(), BoxWidth, BoxHeight);
    }

    THandle FHandle;
    double FWidth, FHeight;
    mutable std::mutex FRenderLock;
    mutable std::atomic<bool> FBroken{false};
};

// The drawing's own size in pixels: width and height, else the viewBox, else a default;
// a missing side follows the other through the viewBox's aspect.
void IntrinsicSize(RsvgHandle* Handle, double& Width, double& Height) {
    gdouble W = 0, H = 0;
    if (Svg().IntrinsicSizeInPixels(Handle, &W, &H) && W > 0 && H > 0 && std::isfinite(W) && std::isfinite(H)) {
        Width = W;
        Height = H;
        return;
    }
    gboolean HasWidth = false, HasHeight = false, HasViewBox = false;
    RsvgLength LW, LH;
    RsvgRectangle ViewBox{};
    Svg().IntrinsicDimensions(Handle, &HasWidth, &LW, &HasHeight, &LH, &HasViewBox, &ViewBox);
    if (HasViewBox && ViewBox.width > 0 && ViewBox.height > 0 && std::isfinite(ViewBox.width) &&
        std::isfinite(ViewBox.height)) {
        Width = ViewBox.width;
        Height = ViewBox.height;
    } else {
        Width = Height = DefaultSide;
    }
}

}  // namespace

TVectorDrawing::~TVectorDrawing() = default;

void ReadSvg(const std::uint8_t* Data, std::size_t Size, TGraphic& Graphic) {
    std::vector<std::uint8_t> Inflated;
    if (IsGzip(Data, Size)) {
        Inflated = Inflate(Data, Size);
        Data = Inflated.data();
        Size = Inflated.size();
    }
    if (Size == 0) Fail("the file is empty");
    if (Size > MaxSvgBytes) Fail("the drawing is larger than 32 MB");

    struct TParsed {
        THandle Handle;
        double Width = 0, Height = 0;
    };
    auto Parse = [Text = std::vector<std::uint8_t>(Data, Data + Size)] {
        GError* Error = nullptr;
        TParsed Parsed;
        const TSvgApi& Api = Svg();
        Parsed.Handle.reset(Api.NewFromData(Text.data(), gsize(Text.size()), &Error));
        if (!Parsed.Handle) Fail(TakeMessage(Error, "the file is not an SVG drawing"));
        Api.SetDpi(Parsed.Handle.get(), 96);
        IntrinsicSize(Parsed.Handle.get(), Parsed.Width, Parsed.Height);
        return Parsed;
    };
    TParsed Parsed = RunOnWorker<TParsed>(std::move(Parse), "the drawing takes too long to read", nullptr);
    THandle Handle = std::move(Parsed.Handle);
    double Width = Parsed.Width, Height = Parsed.Height;
    // Sides far outside any bitmap's range are brought back, aspect kept, before rounding.
    const double Longest = std::max(Width, Height);
    if (Longest > MaxBitmapSide) {
        Width *= MaxBitmapSide / Longest;
        Height *= MaxBitmapSide / Longest;
    }
    auto Drawing = std::make_shared<TSvgDrawing>(std::move(Handle), std::max(Width, 1e-3), std::max(Height, 1e-3));

    const double Fit = std::min(1.0, MaxRasterSide / std::max(Width, Height));
    const int RasterWidth = std::max(1, int(std::lround(Width * Fit)));
    const int RasterHeight = std::max(1, int(std::lround(Height * Fit)));
    Graphic.Kind = TGraphic::TKind::Raster;
    Graphic.Image = Drawing->Render(RasterWidth, RasterHeight);
    Graphic.Vector = std::move(Drawing);
}
