// tessora-svg-render: parses one SVG drawing read from standard input and renders it into the
// boxes asked for, answering on standard output (the exchange is in SvgRenderFrames.h). The
// SVG reader runs one per drawing, so that a hostile drawing can at worst use up this
// process's limits, and is killed at its deadline.
//
// It opens no file: the drawing arrives as bytes, librsvg gets no base file (so it resolves
// no reference to another file and never touches the network), and it writes to nothing but
// its standard output.
//
// Usage: tessora-svg-render [--memory-mib N] [--cpu-seconds N]
//        tessora-svg-render --serve (POSIX: the fork server, see SvgRenderFrames.h)
#include "engine/formats/FdPassing.h"
#include "engine/formats/SvgRenderFrames.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <dirent.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

using namespace SvgRenderFrames;

namespace {

constexpr int ExitUsage = 2;

struct TLimits {
    unsigned MemoryMiB = DefaultMemoryMiB;
    unsigned CpuSeconds = DefaultCpuSeconds;
};

bool ParseCount(const char* Text, unsigned& Value) {
    char* End = nullptr;
    const unsigned long Parsed = std::strtoul(Text, &End, 10);
    if (!*Text || *End || Parsed == 0 || Parsed > 1u << 20) return false;
    Value = unsigned(Parsed);
    return true;
}

bool ParseArguments(int Count, char** Arguments, TLimits& Limits) {
    for (int i = 1; i < Count; ++i) {
        const std::string Name = Arguments[i];
        if (i + 1 >= Count) return false;
        unsigned* Target = Name == "--memory-mib"    ? &Limits.MemoryMiB
                           : Name == "--cpu-seconds" ? &Limits.CpuSeconds
                                                     : nullptr;
        if (!Target || !ParseCount(Arguments[++i], *Target)) return false;
    }
    return true;
}

void ApplyLimits(const TLimits& Limits) {
#ifdef _WIN32
    // A job of its own holds the process to its memory and CPU time.
    HANDLE Job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION Info = {};
    Info.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_PROCESS_TIME | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    Info.ProcessMemoryLimit = SIZE_T(Limits.MemoryMiB) << 20;
    Info.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = LONGLONG(Limits.CpuSeconds) * 10'000'000;
    if (Job) {
        SetInformationJobObject(Job, JobObjectExtendedLimitInformation, &Info, sizeof Info);
        AssignProcessToJobObject(Job, GetCurrentProcess());
    }
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#else
    const auto Set = [](int Resource, rlim_t Value) {
        const rlimit Limit = {Value, Value};
        setrlimit(Resource, &Limit);
    };
    Set(RLIMIT_AS, rlim_t(Limits.MemoryMiB) << 20);
    Set(RLIMIT_CPU, Limits.CpuSeconds);
    Set(RLIMIT_FSIZE, 0);
    Set(RLIMIT_CORE, 0);
#endif
}

// What every renderer and the fork server set first.
void Prepare(bool IsRenderer) {
#ifdef __linux__
    // A renderer ends with the thread that started it, however that ends. (The fork server
    // is shared by every thread of the reader's program and ends when that closes its socket.)
    if (IsRenderer) prctl(PR_SET_PDEATHSIG, SIGKILL);
#else
    (void)IsRenderer;
#endif
#ifndef _WIN32
    // One malloc arena: each further thread's arena would reserve 64 MB of the address space.
    mallopt(M_ARENA_MAX, 1);
#endif
}

bool ReadAll(void* Data, std::size_t Size) { return std::fread(Data, 1, Size, stdin) == Size; }

bool WriteFrame(TFrameKind Kind, const void* Payload, std::size_t Size) {
    const TFrameHead Head = {Kind, 0, Size};
    const bool Done =
        std::fwrite(&Head, sizeof Head, 1, stdout) == 1 && (Size == 0 || std::fwrite(Payload, 1, Size, stdout) == Size);
    return std::fflush(stdout) == 0 && Done;
}

[[noreturn]] void Fail(const std::string& Reason) {
    const std::string Text = Reason.substr(0, MaxErrorBytes);
    WriteFrame(fkError, Text.data(), Text.size());
    std::exit(0);
}

[[noreturn]] void OutOfMemory() {
    WriteFrame(fkNoMemory, nullptr, 0);
    std::exit(0);
}

std::string TakeMessage(GError* Error, const char* Fallback) {
    std::string Text = Error && Error->message ? Error->message : Fallback;
    if (Error) g_error_free(Error);
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == '.')) Text.pop_back();
    return Text;
}

// The drawing's own size in pixels: width and height, else the viewBox, else 0 x 0 (the
// reader then picks a default).
void IntrinsicSize(RsvgHandle* Handle, double Size[2]) {
    gdouble W = 0, H = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(Handle, &W, &H) && W > 0 && H > 0 && std::isfinite(W) &&
        std::isfinite(H)) {
        Size[0] = W;
        Size[1] = H;
        return;
    }
    gboolean HasWidth = false, HasHeight = false, HasViewBox = false;
    RsvgLength LW, LH;
    RsvgRectangle ViewBox{};
    rsvg_handle_get_intrinsic_dimensions(Handle, &HasWidth, &LW, &HasHeight, &LH, &HasViewBox, &ViewBox);
    const bool Usable = HasViewBox && ViewBox.width > 0 && ViewBox.height > 0 && std::isfinite(ViewBox.width) &&
                        std::isfinite(ViewBox.height);
    Size[0] = Usable ? ViewBox.width : 0;
    Size[1] = Usable ? ViewBox.height : 0;
}

// Straight (not premultiplied) BGRA from cairo's premultiplied native-endian ARGB32.
void StraightPixels(cairo_surface_t* Surface, std::uint32_t Width, std::uint32_t Height, std::uint8_t* Out) {
    const unsigned char* Data = cairo_image_surface_get_data(Surface);
    const int Stride = cairo_image_surface_get_stride(Surface);
    for (std::uint32_t y = 0; y < Height; ++y) {
        const auto* Src = reinterpret_cast<const std::uint32_t*>(Data + std::size_t(y) * std::size_t(Stride));
        std::uint8_t* Dst = Out + std::size_t(y) * Width * 4;
        for (std::uint32_t x = 0; x < Width; ++x) {
            const std::uint32_t P = Src[x];
            const unsigned A = P >> 24;
            auto Straight = [A](unsigned C) { return std::uint8_t(A ? std::min(255u, (C * 255 + A / 2) / A) : 0); };
            Dst[4 * x] = Straight(P & 0xFF);
            Dst[4 * x + 1] = Straight((P >> 8) & 0xFF);
            Dst[4 * x + 2] = Straight((P >> 16) & 0xFF);
            Dst[4 * x + 3] = std::uint8_t(A);
        }
    }
}

bool ValidRequest(const TRenderRequest& R) {
    const auto Finite = [](double V) { return std::isfinite(V) && std::fabs(V) < 1e9; };
    return R.BoxWidth > 0 && R.BoxHeight > 0 && R.BoxWidth <= MaxBoxSide && R.BoxHeight <= MaxBoxSide && Finite(R.X) &&
           Finite(R.Y) && Finite(R.Width) && Finite(R.Height);
}

void Render(RsvgHandle* Handle, const TRenderRequest& Request) {
    cairo_surface_t* Surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(Request.BoxWidth), int(Request.BoxHeight));
    if (cairo_surface_status(Surface) != CAIRO_STATUS_SUCCESS) OutOfMemory();
    cairo_t* Cairo = cairo_create(Surface);
    const RsvgRectangle Viewport = {Request.X, Request.Y, Request.Width, Request.Height};
    GError* Error = nullptr;
    if (!rsvg_handle_render_document(Handle, Cairo, &Viewport, &Error)) {
        const std::string Reason = TakeMessage(Error, "the drawing cannot be rendered");
        // The library's own report of a surface it could not get.
        if (Reason.find("NoMemory") != std::string::npos) OutOfMemory();
        Fail(Reason);
    }
    cairo_destroy(Cairo);
    cairo_surface_flush(Surface);
    std::vector<std::uint8_t> Pixels(RasterBytes(Request.BoxWidth, Request.BoxHeight));
    StraightPixels(Surface, Request.BoxWidth, Request.BoxHeight, Pixels.data());
    cairo_surface_destroy(Surface);
    WriteFrame(fkRaster, Pixels.data(), Pixels.size());
}

int Run() {
    std::uint32_t Size = 0;
    if (!ReadAll(&Size, sizeof Size) || Size == 0 || Size > MaxSvgBytes) Fail("the drawing did not arrive");
    std::vector<std::uint8_t> Text(Size);
    if (!ReadAll(Text.data(), Size)) Fail("the drawing did not arrive");

    GError* Error = nullptr;
    RsvgHandle* Handle = rsvg_handle_new_from_data(Text.data(), gsize(Text.size()), &Error);
    if (!Handle) Fail(TakeMessage(Error, "the file is not an SVG drawing"));
    std::vector<std::uint8_t>().swap(Text);
    rsvg_handle_set_dpi(Handle, 96);
    double Intrinsic[2];
    IntrinsicSize(Handle, Intrinsic);
    WriteFrame(fkSize, Intrinsic, sizeof Intrinsic);

    TRenderRequest Request;
    while (ReadAll(&Request, sizeof Request)) {
        if (!ValidRequest(Request)) Fail("the render request is not valid");
        Render(Handle, Request);
    }
    g_object_unref(Handle);
    return 0;
}

#ifndef _WIN32

// Loads what the first drawing would load (the SVG library's types, fonts for text), so that
// every forked renderer starts with it. Nothing that starts threads is touched: a fork keeps
// only the calling thread.
void WarmUp() {
    static const char Drawing[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8">)"
                                  R"(<rect width="8" height="8" fill="#08f"/><text y="7" font-size="6">A</text></svg>)";
    RsvgHandle* Handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(Drawing), sizeof Drawing - 1, nullptr);
    if (!Handle) return;
    rsvg_handle_set_dpi(Handle, 96);
    cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* Cairo = cairo_create(Surface);
    const RsvgRectangle Viewport = {0, 0, 8, 8};
    rsvg_handle_render_document(Handle, Cairo, &Viewport, nullptr);
    cairo_destroy(Cairo);
    cairo_surface_destroy(Surface);
    g_object_unref(Handle);
}

int ThreadCount() {
    int Count = 0;
    if (DIR* Tasks = opendir("/proc/self/task")) {
        while (const dirent* Entry = readdir(Tasks))
            if (Entry->d_name[0] != '.') ++Count;
        closedir(Tasks);
    }
    return Count;
}

// The child side of a fork: the drawing's connection becomes standard input and output.
[[noreturn]] void BecomeRenderer(const TForkRequest& Request, int Channel, int Errors) {
    signal(SIGCHLD, SIG_DFL);
    dup2(Channel, 0);
    dup2(Channel, 1);
    dup2(Errors, 2);
    close(Channel);
    close(Errors);
    Prepare(true);
    ApplyLimits({Request.MemoryMiB, Request.CpuSeconds});
    try {
        std::exit(Run());
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
}

// Serves fork requests on standard input until the reader's program closes it.
int Serve() {
    // Renderers are reaped by the system; the reader learns of their end from its connection.
    signal(SIGCHLD, SIG_IGN);
    WarmUp();
    for (;;) {
        TForkRequest Request;
        int Fds[FdPassing::MaxFds];
        int Count = 0;
        const ssize_t Got = FdPassing::Receive(0, &Request, sizeof Request, Fds, Count);
        if (Got <= 0) return 0;
        TForkReply Reply = {-1, 0};
        const bool Valid =
            Got == ssize_t(sizeof Request) && Count == 2 && Request.MemoryMiB > 0 && Request.CpuSeconds > 0;
        // A fork of a process with further threads could hang in a lock one of them held.
        if (!Valid || ThreadCount() != 1) {
            Reply.Error = Valid ? EAGAIN : EINVAL;
        } else {
            const pid_t Pid = fork();
            if (Pid == 0) BecomeRenderer(Request, Fds[0], Fds[1]);
            Reply = {Pid, Pid < 0 ? errno : 0};
        }
        for (int i = 0; i < Count; ++i) close(Fds[i]);
        int PidFd = -1;
#ifdef SYS_pidfd_open
        if (Reply.Pid > 0) PidFd = int(syscall(SYS_pidfd_open, Reply.Pid, 0));
#endif
        const bool Sent = FdPassing::Send(0, &Reply, sizeof Reply, &PidFd, PidFd >= 0 ? 1 : 0);
        if (PidFd >= 0) close(PidFd);
        if (!Sent) return 0;
    }
}

#endif

}  // namespace

int main(int Count, char** Arguments) {
#ifndef _WIN32
    if (Count == 2 && std::strcmp(Arguments[1], "--serve") == 0) {
        Prepare(false);
        return Serve();
    }
#endif
    TLimits Limits;
    if (!ParseArguments(Count, Arguments, Limits)) {
        std::fputs("usage: tessora-svg-render [--memory-mib N] [--cpu-seconds N] < drawing-frames\n", stderr);
        return ExitUsage;
    }
    Prepare(true);
    ApplyLimits(Limits);
    try {
        return Run();
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
}
