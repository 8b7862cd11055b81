/*
 * Starts a renderer process for one drawing, preferring a fork from a long-lived server over
 * launching the program. StartSvgRenderer first tries StartForked, which makes a stream socket
 * pair for the drawing's channel and a pipe for standard error, hands the far ends to the
 * process-wide TForkServer, and gives the near ends with the returned pid and pidfd to the
 * TChildProcess. The server starts lazily on the first Fork under its mutex and is killed when it
 * fails to answer or has exited; after one failed start it is never tried again. When forking
 * fails, or on Windows, the program is started directly with the limits on its command line.
 */
#include "engine/formats/SvgRendererStart.h"

#include "engine/formats/FdPassing.h"
#include "engine/formats/SvgRenderFrames.h"
#include "util/FileUtils.h"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#endif

namespace {

std::string RendererPath() {
#ifdef _WIN32
    return GetAppFolder() + "tessora-svg-render.exe";
#else
    return GetAppFolder() + "tessora-svg-render";
#endif
}

// Rounds the wall time up to whole seconds and adds one: 5000 ms gives (5000+999)/1000+1 = 6 CPU
// seconds, and 1 ms gives 2.
SvgRenderFrames::TForkRequest RequestFor(const TSvgLimits& Limits) {
    // The CPU time limit backs the wall-clock budget up: a renderer the reader cannot kill
    // (its program ended) still stops.
    const auto Seconds = (Limits.Time.count() + 999) / 1000 + 1;
    return {Limits.MemoryMiB, std::uint32_t(Seconds)};
}

#ifndef _WIN32

// The fork server, shared by every thread: one request at a time, each answered at once.
class TForkServer {
public:
    ~TForkServer() { Stop(); }

    // Forks a renderer connected to Channel and Errors; false when the server cannot.
    bool Fork(const SvgRenderFrames::TForkRequest& Request, int Channel, int Errors, int& Pid, int& PidFd) {
        // Holding the lock across send and answer keeps each reply paired with the request that
        // caused it.
        std::lock_guard<std::mutex> Guard(FLock);
        if (!Running() && !Start()) return false;
        const int Fds[2] = {Channel, Errors};
        SvgRenderFrames::TForkReply Reply = {-1, 0};
        int Received[FdPassing::MaxFds];
        int Count = 0;
        pollfd Ready = {FControl, POLLIN, 0};
        // The chain stops at its first failing step, so a server that never answers costs at most
        // AnswerMilliseconds before it is stopped.
        const bool Answered = FdPassing::Send(FControl, &Request, sizeof Request, Fds, 2) &&
                              poll(&Ready, 1, AnswerMilliseconds) == 1 &&
                              FdPassing::Receive(FControl, &Reply, sizeof Reply, Received, Count) == sizeof Reply;
        if (!Answered) {
            // A server that does not answer at once is broken: the next drawing starts another.
            for (int i = 0; i < Count; ++i) close(Received[i]);
            Stop();
            return false;
        }
        // The first descriptor received is taken as the renderer's pidfd; any further ones are
        // closed.
        PidFd = Count > 0 ? Received[0] : -1;
        for (int i = 1; i < Count; ++i) close(Received[i]);
        Pid = Reply.Pid;
        // A reply without a positive pid is a fork that failed inside the server; the server
        // itself stays running for the next drawing.
        if (Pid > 0) return true;
        if (PidFd >= 0) close(PidFd);
        return false;
    }

private:
    static constexpr int AnswerMilliseconds = 2000;

    bool Running() {
        if (FPid <= 0) return false;
        int Status;
        // WNOHANG returns 0 while the server still runs; any other result means it has ended or
        // cannot be waited for, so its socket is dropped.
        if (waitpid(FPid, &Status, WNOHANG) == 0) return true;
        FPid = -1;
        Stop();
        return false;
    }

    bool Start() {
        // Refuses to start again after a failed start: the renderer program is used directly.
        if (FFailed) return false;
        int Sockets[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, Sockets) != 0) return Fail();
        const std::string Program = RendererPath();
        pid_t Pid = -1;
        const int Status = SpawnProgram(Program, {"--serve"}, Sockets[1], -1, 2, Pid);
        // The parent's copy of the far end is closed either way, so closing FControl later leaves
        // the server at end of input.
        close(Sockets[1]);
        if (Status != 0) {
            close(Sockets[0]);
            return Fail();
        }
        FPid = Pid;
        FControl = Sockets[0];
        return true;
    }

    bool Fail() {
        FFailed = true;
        return false;
    }

    void Stop() {
        if (FControl >= 0) close(FControl);
        FControl = -1;
        if (FPid > 0) {
            // Killed, then reaped with a blocking wait so no zombie remains.
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        FPid = -1;
    }

    std::mutex FLock;
    pid_t FPid = -1;
    int FControl = -1;
    bool FFailed = false;
};

bool StartForked(TChildProcess& Child, const TSvgLimits& Limits) {
    // Built on the first call and destroyed at program exit, which kills the server.
    static TForkServer Server;
    int Channel[2], Errors[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Channel) != 0) return false;
    if (pipe2(Errors, O_CLOEXEC) != 0) {
        close(Channel[0]);
        close(Channel[1]);
        return false;
    }
    int Pid = -1, PidFd = -1;
    const bool Forked = Server.Fork(RequestFor(Limits), Channel[1], Errors[1], Pid, PidFd);
    // Our copies of the far ends are closed whether or not the fork worked, so that only the
    // renderer holds them and end of input on Channel[0] means it ended.
    close(Channel[1]);
    close(Errors[1]);
    if (!Forked) {
        close(Channel[0]);
        close(Errors[0]);
        return false;
    }
    Child.Adopt(Pid, PidFd, Channel[0], Errors[0]);
    return true;
}

#endif

}  // namespace

bool StartSvgRenderer(TChildProcess& Child, const TSvgLimits& Limits, std::string& Error) {
#ifndef _WIN32
    if (StartForked(Child, Limits)) return true;
#endif
    const SvgRenderFrames::TForkRequest Request = RequestFor(Limits);
    return Child.Start(
        RendererPath(),
        {"--memory-mib", std::to_string(Request.MemoryMiB), "--cpu-seconds", std::to_string(Request.CpuSeconds)},
        Error);
}
