// The open() family is defined here on purpose and without <fcntl.h>, whose fortified
// inline versions would clash with these definitions.
#include "FileAccessSpy.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

// Defining these symbols in the test program sends its opens through the definitions below. Each
// one passes the call on to the next definition found through RTLD_NEXT.
extern "C" int open(const char* Path, int Flags, ...);
extern "C" int open64(const char* Path, int Flags, ...);
extern "C" int openat(int Dir, const char* Path, int Flags, ...);
extern "C" int openat64(int Dir, const char* Path, int Flags, ...);

namespace {

constexpr int CreateFlag = 0100;           // O_CREAT
constexpr int TempFileFlag = 020000000;    // O_TMPFILE without O_DIRECTORY
constexpr int WriteOnlyFlag = 01;          // O_WRONLY
constexpr int NonBlockFlag = 04000;        // O_NONBLOCK
constexpr int CloseOnExecFlag = 02000000;  // O_CLOEXEC

// Set only between a spy's construction and its destruction. Paths is filled under PathsMutex
// because opens can come from any thread.
std::atomic<bool> Spying{false};
std::mutex PathsMutex;
std::vector<std::string> Paths;

void Record(const char* Path) {
    // Null paths, and opens made while no spy is live, are not recorded.
    if (!Spying || !Path) return;
    std::lock_guard Lock(PathsMutex);
    Paths.emplace_back(Path);
}

// The variadic mode argument is passed only when O_CREAT or O_TMPFILE is set. Without them there
// is no argument to read.
bool TakesMode(int Flags) { return (Flags & CreateFlag) || (Flags & TempFileFlag); }

template <typename TFunction> TFunction Next(const char* Name) {
    return reinterpret_cast<TFunction>(dlsym(RTLD_NEXT, Name));
}

using TOpen = int (*)(const char*, int, ...);
using TOpenAt = int (*)(int, const char*, int, ...);

}  // namespace

// Mode stays 0 when the flags call for none, and it is still passed on to the real function.
#define TESSORA_MODE_ARG                                                                                               \
    unsigned Mode = 0;                                                                                                 \
    if (TakesMode(Flags)) {                                                                                            \
        va_list Arguments;                                                                                             \
        va_start(Arguments, Flags);                                                                                    \
        Mode = va_arg(Arguments, unsigned);                                                                            \
        va_end(Arguments);                                                                                             \
    }

extern "C" int open(const char* Path, int Flags, ...) {
    TESSORA_MODE_ARG
    Record(Path);
    // Resolved once, on the first call, and kept in a function-local static.
    static const TOpen Real = Next<TOpen>("open");
    return Real(Path, Flags, Mode);
}

extern "C" int open64(const char* Path, int Flags, ...) {
    TESSORA_MODE_ARG
    Record(Path);
    static const TOpen Real = Next<TOpen>("open64");
    return Real(Path, Flags, Mode);
}

extern "C" int openat(int Dir, const char* Path, int Flags, ...) {
    TESSORA_MODE_ARG
    Record(Path);
    static const TOpenAt Real = Next<TOpenAt>("openat");
    return Real(Dir, Path, Flags, Mode);
}

extern "C" int openat64(int Dir, const char* Path, int Flags, ...) {
    TESSORA_MODE_ARG
    Record(Path);
    static const TOpenAt Real = Next<TOpenAt>("openat64");
    return Real(Dir, Path, Flags, Mode);
}

TFileAccessSpy::TFileAccessSpy() {
    {
        std::lock_guard Lock(PathsMutex);
        // Paths left by an earlier spy are dropped before recording starts, so OpenedPaths covers
        // only this spy's life.
        Paths.clear();
    }
    Spying = true;
}

// Recorded paths stay in the list after recording stops, until the next spy clears them.
TFileAccessSpy::~TFileAccessSpy() { Spying = false; }

QStringList TFileAccessSpy::OpenedPaths() const {
    std::lock_guard Lock(PathsMutex);
    QStringList List;
    for (const std::string& Path : Paths) List << QString::fromStdString(Path);
    return List;
}

TFifoWatch::TFifoWatch(const QString& Path, int RescueMs) : FPath(Path) {
    const std::string Name = Path.toStdString();
    // If mkfifo fails, no thread is started and the destructor unlinks nothing.
    FMade = mkfifo(Name.c_str(), 0600) == 0;
    if (!FMade) return;
    FThread = std::thread([this, Name, RescueMs] {
        static const TOpen RealOpen = Next<TOpen>("open");
        while (!FStopping) {
            // Not recorded by the spy: this is the watch, not the program under test.
            const int Fd = RealOpen(Name.c_str(), WriteOnlyFlag | NonBlockFlag | CloseOnExecFlag, 0u);
            if (Fd >= 0) {
                FOpened = true;
                // Keeps the write end open for up to RescueMs, in 10 ms steps, and stops early
                // once the watch is stopping.
                for (int Waited = 0; Waited < RescueMs && !FStopping; Waited += 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                close(Fd);  // the reader now sees the end of an empty file
                // After the close, the loop polls again, so a later reader of the FIFO gets the
                // same treatment.
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

TFifoWatch::~TFifoWatch() {
    // The thread checks FStopping at least every 10 ms, which bounds how long the join waits.
    FStopping = true;
    if (FThread.joinable()) FThread.join();
    // The FIFO is removed only if this watch created it.
    if (FMade) unlink(FPath.toStdString().c_str());
}
