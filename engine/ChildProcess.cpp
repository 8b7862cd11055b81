/*
 * Starts and supervises a child program whose standard input and output share one non-blocking
 * channel, and keeps a bounded tail of its error output. On POSIX the child is started with
 * posix_spawn over a socket pair plus an error pipe; I/O waits with poll against a deadline; the
 * end is detected with waitpid, or, for an adopted process, with a pidfd or kill(pid, 0). On
 * Windows three pipes in no-wait mode stand in for these, and the I/O loops retry every
 * millisecond. Reap, Kill and Finish share FReaped and FEnd. Once the end is recorded, the
 * remaining error output is drained and every handle is closed, so later reads and writes report
 * Closed.
 */
#include "engine/ChildProcess.h"

#include <algorithm>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;
#endif

namespace {

// Enough of the child's last words to tell why it ended.
constexpr std::size_t MaxErrorOutput = 4096;

// Turns the time left into a poll timeout: zero once the deadline is past, and at most 60 seconds.
// With 90 s left this gives 60000, and WaitFor's loop polls again for the rest.
int MillisecondsUntil(TChildProcess::TClock::time_point Deadline) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TChildProcess::TClock::now()).count();
    return int(std::clamp<long long>(Left, 0, 60'000));
}

}  // namespace

// Kills and waits for a child that is still running, so none is left behind. CloseHandles also
// covers a child that was already reaped; a repeat close does nothing because each handle is reset
// after closing.
TChildProcess::~TChildProcess() {
    if (Running()) Kill();
    CloseHandles();
}

// Keeps only the last MaxErrorOutput bytes. For example, 4000 kept plus 200 new makes 4200, and
// the oldest 104 are erased.
void TChildProcess::KeepErrorOutput(const char* Data, std::size_t Size) {
    FErrorOutput.append(Data, Size);
    if (FErrorOutput.size() > MaxErrorOutput) FErrorOutput.erase(0, FErrorOutput.size() - MaxErrorOutput);
}

// Checks for the end without blocking about once a millisecond. Once Deadline passes it kills the
// child, so the result then has KilledHere set.
TChildProcess::TEnd TChildProcess::Finish(TClock::time_point Deadline) {
    while (Running()) {
        if (TClock::now() >= Deadline) return Kill();
        Reap(false);
        if (Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return FEnd;
}

#ifndef _WIN32

namespace {

// Resets the descriptor to -1, so repeated CloseHandles calls and the Fd >= 0 checks in the I/O
// loops treat it as gone.
void CloseFd(int& Fd) {
    if (Fd >= 0) close(Fd);
    Fd = -1;
}

}  // namespace

// Makes Input, Output and Errors the child's descriptors 0, 1 and 2. A negative one is replaced by
// /dev/null, read-only for 0 and write-only for the others. dup2 clears close-on-exec on the
// copies, so only these three survive exec. Program is both the path (no PATH search) and argv[0].
// The result is posix_spawn's error number, 0 on success.
int SpawnProgram(const std::string& Program, const std::vector<std::string>& Arguments, int Input, int Output,
                 int Errors, pid_t& Pid) {
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    const int Targets[3] = {Input, Output, Errors};
    for (int Fd = 0; Fd < 3; ++Fd) {
        if (Targets[Fd] >= 0)
            posix_spawn_file_actions_adddup2(&Actions, Targets[Fd], Fd);
        else
            posix_spawn_file_actions_addopen(&Actions, Fd, "/dev/null", Fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // The child starts with default signal handling, whatever this process changed.
    posix_spawnattr_t Attributes;
    posix_spawnattr_init(&Attributes);
    sigset_t Default, Empty;
    sigfillset(&Default);
    sigemptyset(&Empty);
    posix_spawnattr_setsigdefault(&Attributes, &Default);
    posix_spawnattr_setsigmask(&Attributes, &Empty);
    posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // The const_cast only satisfies posix_spawn's signature; the strings stay alive until the call
    // returns.
    std::vector<char*> Argv;
    Argv.push_back(const_cast<char*>(Program.c_str()));
    for (const std::string& A : Arguments) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    const int Status = posix_spawn(&Pid, Program.c_str(), &Actions, &Attributes, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attributes);
    return Status;
}

bool TChildProcess::Running() const { return !FReaped; }

void TChildProcess::CloseHandles() {
    CloseFd(FChannel);
    CloseFd(FErrors);
    CloseFd(FPidFd);
}

// Takes ownership of a process started elsewhere: its pid, a pidfd (possibly -1), the channel and
// the error descriptor. Code stays -1 because ReapAdopted only learns that the process ended,
// never its exit status.
void TChildProcess::Adopt(int Pid, int PidFd, int Channel, int Errors) {
    FPid = Pid;
    FAdopted = true;
    FPidFd = PidFd;
    FChannel = Channel;
    FErrors = Errors;
    FReaped = false;
    FEnd = {};
    FEnd.Code = -1;
    fcntl(FChannel, F_SETFL, fcntl(FChannel, F_GETFL) | O_NONBLOCK);
    fcntl(FErrors, F_SETFL, fcntl(FErrors, F_GETFL) | O_NONBLOCK);
}

bool TChildProcess::Start(const std::string& Program, const std::vector<std::string>& Arguments, std::string& Error) {
    // A socket rather than a pipe for standard input: a write to a child that died fails with
    // an error (MSG_NOSIGNAL) instead of raising SIGPIPE in this process. Every descriptor is
    // made close-on-exec, so children started by other threads at the same time inherit none.
    int Channel[2];
    int ErrorPipe[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Channel) != 0) {
        Error = std::strerror(errno);
        return false;
    }
    if (pipe2(ErrorPipe, O_CLOEXEC) != 0) {
        Error = std::strerror(errno);
        close(Channel[0]);
        close(Channel[1]);
        return false;
    }
    pid_t Pid = -1;
    // Channel[1] serves as both the child's stdin and its stdout; Channel[0] carries both
    // directions here.
    const int Status = SpawnProgram(Program, Arguments, Channel[1], Channel[1], ErrorPipe[1], Pid);
    // The child's ends are closed right after the spawn, whether it succeeded or not. Otherwise
    // this process would hold the write end of the error pipe itself and never see end-of-file on
    // it.
    close(Channel[1]);
    close(ErrorPipe[1]);
    if (Status != 0) {
        // posix_spawn returns its error number instead of setting errno.
        Error = std::strerror(Status);
        close(Channel[0]);
        close(ErrorPipe[0]);
        return false;
    }
    FPid = Pid;
    FAdopted = false;
    FReaped = false;
    FEnd = {};
    FChannel = Channel[0];
    FErrors = ErrorPipe[0];
    // Non-blocking, so a read or send after poll cannot hang; EAGAIN simply sends the loop back to
    // WaitFor.
    fcntl(FChannel, F_SETFL, fcntl(FChannel, F_GETFL) | O_NONBLOCK);
    fcntl(FErrors, F_SETFL, fcntl(FErrors, F_GETFL) | O_NONBLOCK);
    return true;
}

// Returns true once the channel reports Events (hang-up and error included, which the following
// read or send turns into Closed), or false at the deadline. Meanwhile it reads the error pipe
// whenever that has data, so a child blocked on a full error pipe cannot stall the exchange.
// End-of-file or a hard error closes the error pipe, and from then on only the channel is polled.
bool TChildProcess::WaitFor(short Events, TClock::time_point Deadline) {
    for (;;) {
        pollfd Fds[2] = {{FChannel, Events, 0}, {FErrors, POLLIN, 0}};
        const int Count = FErrors >= 0 ? 2 : 1;
        const int Ready = poll(Fds, nfds_t(Count), MillisecondsUntil(Deadline));
        if (Ready < 0 && errno != EINTR) return true;  // the next call reports the error
        if (Count == 2 && Fds[1].revents) {
            char Buffer[1024];
            const ssize_t Got = read(FErrors, Buffer, sizeof Buffer);
            if (Got > 0)
                KeepErrorOutput(Buffer, std::size_t(Got));
            else if (Got == 0 || (errno != EAGAIN && errno != EINTR))
                CloseFd(FErrors);
        }
        if (Fds[0].revents) return true;
        if (TClock::now() >= Deadline) return false;
    }
}

TChildProcess::TIo TChildProcess::Write(const void* Data, std::size_t Size, TClock::time_point Deadline) {
    const auto* Bytes = static_cast<const char*>(Data);
    // Loops over partial sends, waiting for room before each one. Only Done means all Size bytes
    // went out; after TimedOut or Closed, part of the data may already have been sent.
    while (Size > 0) {
        if (FChannel < 0) return TIo::Closed;
        if (!WaitFor(POLLOUT, Deadline)) return TIo::TimedOut;
        const ssize_t Sent = send(FChannel, Bytes, Size, MSG_NOSIGNAL);
        if (Sent < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return TIo::Closed;
        }
        Bytes += Sent;
        Size -= std::size_t(Sent);
    }
    return TIo::Done;
}

TChildProcess::TIo TChildProcess::Read(void* Data, std::size_t Size, TClock::time_point Deadline) {
    auto* Bytes = static_cast<char*>(Data);
    while (Size > 0) {
        if (FChannel < 0) return TIo::Closed;
        if (!WaitFor(POLLIN, Deadline)) return TIo::TimedOut;
        const ssize_t Got = read(FChannel, Bytes, Size);
        if (Got < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return TIo::Closed;
        }
        // End-of-file means the child closed its end. Read reports Closed even if some bytes
        // arrived; Done always means exactly Size bytes were read.
        if (Got == 0) return TIo::Closed;
        Bytes += Got;
        Size -= std::size_t(Got);
    }
    return TIo::Done;
}

// With Wait false, a running child makes waitpid return 0, and FReaped stays false. EINTR is
// retried; any other failure is handled by the last branch below.
TChildProcess::TEnd TChildProcess::Reap(bool Wait) {
    if (FReaped) return FEnd;
    if (FAdopted) return ReapAdopted(Wait);
    int Status = 0;
    pid_t Done;
    do {
        Done = waitpid(FPid, &Status, Wait ? 0 : WNOHANG);
    } while (Done < 0 && errno == EINTR);
    if (Done == 0) return FEnd;
    FReaped = true;
    // A child ended by SIGKILL gives Signalled true and Code 9; one calling exit(3) gives Code 3.
    if (Done == FPid && WIFSIGNALED(Status)) {
        FEnd.Signalled = true;
        FEnd.Code = WTERMSIG(Status);
    } else if (Done == FPid && WIFEXITED(Status)) {
        FEnd.Code = WEXITSTATUS(Status);
    } else {
        FEnd.Code = -1;  // reaped by someone else: nothing known
    }
    Ended();
    return FEnd;
}

// An adopted process is gone once its pidfd turns readable (its parent reaps it at once).
TChildProcess::TEnd TChildProcess::ReapAdopted(bool Wait) {
    // With a pidfd, poll blocks indefinitely when Wait is set. Without one, the check is kill(pid,
    // 0) failing with ESRCH, repeated every millisecond while waiting.
    for (;;) {
        bool Gone;
        if (FPidFd >= 0) {
            pollfd Fd = {FPidFd, POLLIN, 0};
            Gone = poll(&Fd, 1, Wait ? -1 : 0) > 0;
        } else {
            Gone = kill(FPid, 0) != 0 && errno == ESRCH;
        }
        if (Gone) break;
        if (!Wait) return FEnd;
        if (FPidFd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FReaped = true;
    Ended();
    return FEnd;
}

// Reads the error pipe until it is empty (EAGAIN) or at end-of-file, then closes every descriptor.
void TChildProcess::Ended() {
    // Whatever the child said last is read before its descriptors go.
    while (FErrors >= 0) {
        char Buffer[1024];
        const ssize_t Got = read(FErrors, Buffer, sizeof Buffer);
        if (Got <= 0) break;
        KeepErrorOutput(Buffer, std::size_t(Got));
    }
    CloseHandles();
}

// When a pidfd is held and the header defines the call, the signal goes through it, so it reaches
// this exact process even if its pid number has been reused. kill is the fallback. KilledHere is
// set whenever the child was not yet reaped, and Reap(true) then waits for the end.
TChildProcess::TEnd TChildProcess::Kill() {
    if (!FReaped) {
#ifdef SYS_pidfd_send_signal
        if (FPidFd < 0 || syscall(SYS_pidfd_send_signal, FPidFd, SIGKILL, nullptr, 0) != 0)
#endif
            kill(FPid, SIGKILL);
        FEnd.KilledHere = true;
    }
    return Reap(true);
}

#else  // _WIN32

namespace {

// Nulls the handle after closing it, so CloseHandles may repeat and the I/O loops' null checks see
// the pipe as gone.
void ReleaseHandle(void*& Handle) {
    if (Handle) CloseHandle(static_cast<HANDLE>(Handle));
    Handle = nullptr;
}

// Two passes: the first call measures the UTF-16 length, the second converts into a string of that
// size.
std::wstring Wide(const std::string& Text) {
    if (Text.empty()) return {};
    const int Length = MultiByteToWideChar(CP_UTF8, 0, Text.data(), int(Text.size()), nullptr, 0);
    std::wstring Result(std::size_t(Length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, Text.data(), int(Text.size()), Result.data(), Length);
    return Result;
}

// One argument quoted the way the C runtime splits a command line.
std::wstring QuoteArgument(const std::wstring& Argument) {
    std::wstring Quoted = L"\"";
    std::size_t Backslashes = 0;
    for (wchar_t C : Argument) {
        if (C == L'\\') {
            ++Backslashes;
            continue;
        }
        Quoted.append(C == L'"' ? 2 * Backslashes + 1 : Backslashes, L'\\');
        Backslashes = 0;
        Quoted += C;
    }
    Quoted.append(2 * Backslashes, L'\\');
    return Quoted + L"\"";
}

std::string LastError() {
    char Buffer[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, Buffer,
                   sizeof Buffer, nullptr);
    std::string Text = Buffer;
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r' || Text.back() == '.')) Text.pop_back();
    return Text;
}

}  // namespace

bool TChildProcess::Running() const { return !FReaped; }

void TChildProcess::CloseHandles() {
    ReleaseHandle(FInput);
    ReleaseHandle(FOutput);
    ReleaseHandle(FErrors);
    ReleaseHandle(FProcess);
}

bool TChildProcess::Start(const std::string& Program, const std::vector<std::string>& Arguments, std::string& Error) {
    // CreatePipe pairs are (read, write): the child reads ChildIn and writes ChildOut and
    // ChildErr. The buffer sizes are 64 KiB for the channel pipes and 4 KiB for errors.
    SECURITY_ATTRIBUTES Inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE ChildIn = nullptr, ParentIn = nullptr, ParentOut = nullptr, ChildOut = nullptr;
    HANDLE ParentErr = nullptr, ChildErr = nullptr;
    const auto CloseAll = [&] {
        for (HANDLE H : {ChildIn, ParentIn, ParentOut, ChildOut, ParentErr, ChildErr})
            if (H) ::CloseHandle(H);
    };
    // Only the child's ends are inheritable; they are also the only handles it is given.
    if (!CreatePipe(&ChildIn, &ParentIn, &Inherit, 1 << 16) || !CreatePipe(&ParentOut, &ChildOut, &Inherit, 1 << 16) ||
        !CreatePipe(&ParentErr, &ChildErr, &Inherit, 1 << 12)) {
        // Read before CloseAll, whose CloseHandle calls could change the last error.
        Error = LastError();
        CloseAll();
        return false;
    }
    SetHandleInformation(ParentIn, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(ParentOut, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(ParentErr, HANDLE_FLAG_INHERIT, 0);
    // Reads and writes below never block: a pipe's wait mode set to PIPE_NOWAIT returns at once.
    DWORD NoWait = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    SetNamedPipeHandleState(ParentIn, &NoWait, nullptr, nullptr);
    SetNamedPipeHandleState(ParentOut, &NoWait, nullptr, nullptr);
    SetNamedPipeHandleState(ParentErr, &NoWait, nullptr, nullptr);

    // The handle list limits what the child inherits to these three, even though CreateProcessW is
    // told to inherit handles. Pipes made by other threads at the same time therefore stay out.
    // The first InitializeProcThreadAttributeList call only reports the buffer size.
    HANDLE Handles[3] = {ChildIn, ChildOut, ChildErr};
    SIZE_T AttributeSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &AttributeSize);
    std::vector<char> AttributeBuffer(AttributeSize);
    auto* AttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(AttributeBuffer.data());
    InitializeProcThreadAttributeList(AttributeList, 1, 0, &AttributeSize);
    UpdateProcThreadAttribute(AttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, Handles, sizeof Handles, nullptr,
                              nullptr);
    STARTUPINFOEXW Startup = {};
    Startup.StartupInfo.cb = sizeof Startup;
    Startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    Startup.StartupInfo.hStdInput = ChildIn;
    Startup.StartupInfo.hStdOutput = ChildOut;
    Startup.StartupInfo.hStdError = ChildErr;
    Startup.lpAttributeList = AttributeList;

    // Path is passed as the application name, so no search path is used. The command line must be
    // a writable buffer, hence a non-const string.
    const std::wstring Path = Wide(Program);
    std::wstring CommandLine = QuoteArgument(Path);
    for (const std::string& A : Arguments) CommandLine += L" " + QuoteArgument(Wide(A));
    PROCESS_INFORMATION Info = {};
    const BOOL Started =
        CreateProcessW(Path.c_str(), CommandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &Startup.StartupInfo, &Info);
    DeleteProcThreadAttributeList(AttributeList);
    if (!Started) {
        Error = LastError();
        CloseAll();
        return false;
    }
    ::CloseHandle(Info.hThread);
    ::CloseHandle(ChildIn);
    ::CloseHandle(ChildOut);
    ::CloseHandle(ChildErr);
    FProcess = Info.hProcess;
    FInput = ParentIn;
    FOutput = ParentOut;
    FErrors = ParentErr;
    FReaped = false;
    FEnd = {};
    return true;
}

// In no-wait mode ReadFile fails at once on an empty pipe, which ends the loop, so this never
// blocks. Write and Read call it on each round so the child cannot fill its error pipe and stop.
void TChildProcess::DrainErrors() {
    char Buffer[1024];
    DWORD Got = 0;
    while (FErrors && ReadFile(static_cast<HANDLE>(FErrors), Buffer, sizeof Buffer, &Got, nullptr) && Got > 0)
        KeepErrorOutput(Buffer, Got);
}

// Non-blocking pipes have no readiness wait on Windows: the loops below retry every millisecond.
TChildProcess::TIo TChildProcess::Write(const void* Data, std::size_t Size, TClock::time_point Deadline) {
    // Writes in chunks of at most 64 KiB. Zero bytes written means the pipe is full, so it sleeps
    // 1 ms and retries until Deadline; a failed WriteFile means Closed.
    const auto* Bytes = static_cast<const char*>(Data);
    while (Size > 0) {
        if (!FInput) return TIo::Closed;
        DrainErrors();
        DWORD Sent = 0;
        const DWORD Chunk = DWORD(std::min<std::size_t>(Size, 1 << 16));
        if (!WriteFile(static_cast<HANDLE>(FInput), Bytes, Chunk, &Sent, nullptr)) return TIo::Closed;
        Bytes += Sent;
        Size -= Sent;
        if (Sent == 0) {
            if (TClock::now() >= Deadline) return TIo::TimedOut;
            Sleep(1);
        }
    }
    return TIo::Done;
}

TChildProcess::TIo TChildProcess::Read(void* Data, std::size_t Size, TClock::time_point Deadline) {
    auto* Bytes = static_cast<char*>(Data);
    while (Size > 0) {
        if (!FOutput) return TIo::Closed;
        DrainErrors();
        DWORD Got = 0;
        const DWORD Chunk = DWORD(std::min<std::size_t>(Size, 1 << 20));
        // ERROR_NO_DATA is taken as "nothing yet" on an open pipe. Any other failure, such as the
        // pipe breaking after the child exits, returns Closed.
        if (!ReadFile(static_cast<HANDLE>(FOutput), Bytes, Chunk, &Got, nullptr)) {
            if (GetLastError() != ERROR_NO_DATA) return TIo::Closed;
            Got = 0;
        }
        Bytes += Got;
        Size -= Got;
        if (Got == 0) {
            if (TClock::now() >= Deadline) return TIo::TimedOut;
            Sleep(1);
        }
    }
    return TIo::Done;
}

TChildProcess::TEnd TChildProcess::Reap(bool Wait) {
    if (FReaped) return FEnd;
    // Checks once or waits forever on the process handle; a still-running child leaves FEnd
    // untouched. Signalled is never set on this platform.
    if (WaitForSingleObject(static_cast<HANDLE>(FProcess), Wait ? INFINITE : 0) != WAIT_OBJECT_0) return FEnd;
    DWORD Code = 0;
    GetExitCodeProcess(static_cast<HANDLE>(FProcess), &Code);
    FEnd.Code = int(Code);
    FReaped = true;
    DrainErrors();
    CloseHandles();
    return FEnd;
}

TChildProcess::TEnd TChildProcess::Kill() {
    if (!FReaped) {
        // Exit code 1, so after Reap a killed child reads Code 1 with KilledHere set.
        TerminateProcess(static_cast<HANDLE>(FProcess), 1);
        FEnd.KilledHere = true;
    }
    return Reap(true);
}

#endif
