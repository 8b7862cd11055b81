#pragma once
// The exchange between the SVG reader and tessora-svg-render, the program that parses and
// renders drawings in a process of its own. Both ends are one build, so numbers travel in the
// machine's own byte order.
//
// Reader to renderer (standard input):
//   u32 size, then the drawing's bytes (at most MaxSvgBytes, already inflated);
//   then any number of render requests (TRenderRequest); end of input ends the renderer.
// Renderer to reader (standard output), a frame per answer: TFrameHead, then its payload.
//   fkSize, once after parsing: two doubles, the drawing's own width and height in pixels;
//   fkRaster, per request: the box's rows of straight (not premultiplied) BGRA pixels;
//   fkError: a short UTF-8 reason, after which the renderer ends;
//   fkNoMemory: the renderer ran out of the memory it is allowed, and ends.
#include <cstddef>
#include <cstdint>

namespace SvgRenderFrames {

// Larger drawings are refused before the renderer starts: no icon needs them.
constexpr std::size_t MaxSvgBytes = 32u << 20;
// Longest side of a box the renderer draws into.
constexpr std::uint32_t MaxBoxSide = 65535;
// Longest reason text the reader accepts.
constexpr std::uint32_t MaxErrorBytes = 1024;
// The renderer's own limits unless its command line gives others.
constexpr unsigned DefaultMemoryMiB = 1024;
constexpr unsigned DefaultCpuSeconds = 10;

enum TFrameKind : std::uint32_t { fkSize = 1, fkRaster = 2, fkError = 3, fkNoMemory = 4 };

struct TFrameHead {
    std::uint32_t Kind;
    std::uint32_t Reserved;
    std::uint64_t PayloadSize;
};

// Draw the document scaled into the viewport rectangle, on a transparent box of BoxWidth x
// BoxHeight pixels; the answer is that box.
struct TRenderRequest {
    std::uint32_t BoxWidth;
    std::uint32_t BoxHeight;
    double X, Y, Width, Height;
};

// The fork server (POSIX): "tessora-svg-render --serve" keeps librsvg loaded and starts a
// renderer per drawing by forking, which costs a fraction of starting the program. Its
// standard input is a Unix datagram-like socket (SOCK_SEQPACKET); each request carries the
// limits and two descriptors, the drawing's connection (the renderer's standard input and
// output) and the write end of a pipe for its standard error. The answer carries the
// renderer's process id and, where the system has them, a pidfd of it.
struct TForkRequest {
    std::uint32_t MemoryMiB;
    std::uint32_t CpuSeconds;
};

struct TForkReply {
    std::int32_t Pid;    // > 0 on success
    std::int32_t Error;  // errno of the failure, else 0
};

inline std::uint64_t RasterBytes(std::uint32_t Width, std::uint32_t Height) {
    return std::uint64_t(Width) * Height * 4;
}

}  // namespace SvgRenderFrames
