#include "util/SafeSave.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#if defined(__unix__) || defined(__APPLE__)
#define TESSORA_POSIX_SAVE 1
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// ".tessora-" + 7 hex digits + ".tmp": the same length for every target, so any legal
// output name can be saved.
std::string TempName() {
    static std::mutex Lock;
    static std::mt19937_64 Random(std::random_device{}());
    std::lock_guard<std::mutex> Guard(Lock);
    char Name[SafeSaveTempNameLength + 1];
    std::snprintf(Name, sizeof Name, ".tessora-%07llx.tmp", static_cast<unsigned long long>(Random() & 0xFFFFFFF));
    return Name;
}

// Where the data goes: a symbolic link is followed to its (possibly not yet existing) target,
// so the link stays a link.
fs::path ResolveTarget(fs::path Target) {
    for (int Hops = 0; Hops < 40; ++Hops) {
        std::error_code Ec;
        if (!fs::is_symlink(fs::symlink_status(Target, Ec))) return Target;
        const fs::path Link = fs::read_symlink(Target, Ec);
        if (Ec) return Target;
        Target = Link.is_absolute() ? Link : Target.parent_path() / Link;
    }
    throw ESaveFailed(TUtilMsg::CannotCreateFile, ELOOP);
}

#ifdef TESSORA_POSIX_SAVE

// Temporary names in use, removed by the SIGINT/SIGTERM handler before the process ends.
// Fixed slots of plain characters: the handler may only read memory and call unlink.
constexpr int PendingSlots = 64;
constexpr std::size_t MaxPendingPath = 4096;
enum : int { SlotFree, SlotFilling, SlotReady };
std::array<std::atomic<int>, PendingSlots> PendingState{};
std::array<std::array<char, MaxPendingPath>, PendingSlots> PendingPaths{};
std::array<struct sigaction, 2> PreviousActions{};

void RemovePendingAndReraise(int Signal) {
    for (int i = 0; i < PendingSlots; ++i)
        if (PendingState[std::size_t(i)].load() == SlotReady) unlink(PendingPaths[std::size_t(i)].data());
    sigaction(Signal, &PreviousActions[Signal == SIGINT ? 0 : 1], nullptr);
    raise(Signal);
}

// Installs the handler for the signals whose default action would end the process; a
// program's own handlers stay in charge.
void InstallSignalCleanup() {
    static std::once_flag Once;
    std::call_once(Once, [] {
        const int Signals[2] = {SIGINT, SIGTERM};
        for (int i = 0; i < 2; ++i) {
            struct sigaction Current {};
            if (sigaction(Signals[i], nullptr, &Current) != 0 || Current.sa_handler != SIG_DFL) continue;
            struct sigaction Action {};
            Action.sa_handler = RemovePendingAndReraise;
            sigemptyset(&Action.sa_mask);
            PreviousActions[std::size_t(i)] = Current;
            sigaction(Signals[i], &Action, nullptr);
        }
    });
}

// A temporary name registered for removal on SIGINT/SIGTERM while the object lives.
class TPendingName {
public:
    explicit TPendingName(const fs::path& Path) {
        InstallSignalCleanup();
        const std::string Text = Path.string();
        if (Text.size() >= MaxPendingPath) return;
        for (int i = 0; i < PendingSlots; ++i) {
            int Expected = SlotFree;
            if (PendingState[std::size_t(i)].compare_exchange_strong(Expected, SlotFilling)) {
                std::memcpy(PendingPaths[std::size_t(i)].data(), Text.c_str(), Text.size() + 1);
                PendingState[std::size_t(i)].store(SlotReady);
                FSlot = i;
                return;
            }
        }
    }
    ~TPendingName() {
        if (FSlot >= 0) PendingState[std::size_t(FSlot)].store(SlotFree);
    }
    TPendingName(const TPendingName&) = delete;
    TPendingName& operator=(const TPendingName&) = delete;

private:
    int FSlot = -1;
};

class TFd {
public:
    explicit TFd(int Fd) : FFd(Fd) {}
    ~TFd() {
        if (FFd >= 0) close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    int Release() {
        const int Fd = FFd;
        FFd = -1;
        return Fd;
    }

private:
    int FFd;
};

void WriteAll(int Fd, const std::uint8_t* Data, std::size_t Size) {
    while (Size > 0) {
        const ssize_t Written = write(Fd, Data, Size);
        if (Written < 0) {
            if (errno == EINTR) continue;
            throw ESaveFailed(TUtilMsg::CannotWriteFile, errno);
        }
        Data += Written;
        Size -= std::size_t(Written);
    }
}

// The new file takes the replaced file's permission bits and, where allowed, its owner;
// a new file gets the usual bits for the user's umask.
void TakeOverAttributes(int Fd, const struct stat* Old) {
    if (!Old) return;
    if (fchown(Fd, Old->st_uid, Old->st_gid) != 0) {
        // Only a privileged process can give a file away; the bits still apply.
    }
    if (fchmod(Fd, Old->st_mode & 07777) != 0) throw ESaveFailed(TUtilMsg::CannotWriteFile, errno);
}

void FinishData(TFd& File, const std::uint8_t* Data, std::size_t Size, const struct stat* Old) {
    WriteAll(File.Get(), Data, Size);
    TakeOverAttributes(File.Get(), Old);
    if (fsync(File.Get()) != 0) throw ESaveFailed(TUtilMsg::CannotWriteFile, errno);
}

void SyncFolder(const fs::path& Folder) {
    const int Fd = open(Folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (Fd < 0) return;
    fsync(Fd);  // durability of the rename; the data itself is already safe
    close(Fd);
}

void RenameOver(const fs::path& From, const fs::path& To) {
    if (rename(From.c_str(), To.c_str()) != 0) {
        const int Error = errno;
        unlink(From.c_str());
        throw ESaveFailed(TUtilMsg::CannotReplaceFile, Error);
    }
}

#ifdef O_TMPFILE
// False when the folder's file system has no unnamed temporary files.
bool SaveThroughUnnamedFile(const fs::path& Folder, const fs::path& Target, const std::uint8_t* Data, std::size_t Size,
                            const struct stat* Old) {
    TFd File(open(Folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (File.Get() < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return false;
        throw ESaveFailed(TUtilMsg::CannotCreateFile, errno);
    }
    FinishData(File, Data, Size, Old);
    const std::string Self = "/proc/self/fd/" + std::to_string(File.Get());
    if (!Old) {
        // A new file appears under its name at once, complete.
        if (linkat(AT_FDCWD, Self.c_str(), AT_FDCWD, Target.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) throw ESaveFailed(TUtilMsg::CannotCreateFile, errno);
    }
    // A link cannot replace a name: link under a temporary name, then rename over the target.
    const fs::path Temp = Folder / TempName();
    const TPendingName Pending(Temp);
    if (linkat(AT_FDCWD, Self.c_str(), AT_FDCWD, Temp.c_str(), AT_SYMLINK_FOLLOW) != 0)
        throw ESaveFailed(TUtilMsg::CannotCreateFile, errno);
    RenameOver(Temp, Target);
    return true;
}
#endif

void SaveThroughTemporaryName(const fs::path& Folder, const fs::path& Target, const std::uint8_t* Data,
                              std::size_t Size, const struct stat* Old) {
    const fs::path Temp = Folder / TempName();
    const TPendingName Pending(Temp);
    TFd File(open(Temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
    if (File.Get() < 0) throw ESaveFailed(TUtilMsg::CannotCreateFile, errno);
    try {
        FinishData(File, Data, Size, Old);
        if (close(File.Release()) != 0) throw ESaveFailed(TUtilMsg::CannotWriteFile, errno);
    } catch (...) {
        unlink(Temp.c_str());
        throw;
    }
    RenameOver(Temp, Target);
}

#endif  // TESSORA_POSIX_SAVE

}  // namespace

void SaveFileReplacing(const fs::path& RequestedTarget, const std::uint8_t* Data, std::size_t Size) {
    const fs::path Target = ResolveTarget(RequestedTarget);
    const fs::path Folder = Target.has_parent_path() ? Target.parent_path() : fs::path(".");
    // Renaming over a device node, a pipe or a socket would put a file in its place.
    std::error_code Ec;
    const fs::file_status Status = fs::status(Target, Ec);
    if (!Ec && fs::exists(Status) && !fs::is_regular_file(Status))
        throw ESaveFailed(TUtilMsg::CannotReplaceFile, fs::is_directory(Status) ? EISDIR : EEXIST,
                          fs::is_directory(Status) ? TUtilMsg::SaveTargetIsFolder : TUtilMsg::SaveTargetNotRegular);
#ifdef TESSORA_POSIX_SAVE
    struct stat OldStat {};
    const bool Replacing = stat(Target.c_str(), &OldStat) == 0 && S_ISREG(OldStat.st_mode);
    const struct stat* Old = Replacing ? &OldStat : nullptr;
#ifdef O_TMPFILE
    if (SaveThroughUnnamedFile(Folder, Target, Data, Size, Old)) {
        SyncFolder(Folder);
        return;
    }
#endif
    SaveThroughTemporaryName(Folder, Target, Data, Size, Old);
    SyncFolder(Folder);
#else
    // Portable form: a temporary name beside the target, renamed over it when complete.
    const fs::path Temp = Folder / TempName();
    std::FILE* File = std::fopen(Temp.string().c_str(), "wb");
    if (!File) throw ESaveFailed(TUtilMsg::CannotCreateFile, errno);
    const bool Written = Size == 0 || std::fwrite(Data, 1, Size, File) == Size;
    const int WriteError = errno;
    const bool Closed = std::fclose(File) == 0;
    if (!Written || !Closed) {
        fs::remove(Temp, Ec);
        throw ESaveFailed(TUtilMsg::CannotWriteFile, Written ? errno : WriteError);
    }
    fs::rename(Temp, Target, Ec);
    if (Ec) {
        std::error_code Ignored;
        fs::remove(Temp, Ignored);
        throw ESaveFailed(TUtilMsg::CannotReplaceFile, Ec.value());
    }
#endif
}
