/*
 * Path text helpers, conversion between UTF-8 text and std::filesystem paths, and the choice of
 * the folders the program writes to. The extension helpers all rest on FileNameStart, so a dot
 * inside a folder name is never taken for an extension. The folder lookups chain together:
 * GetWritableAppFolder tries GetAppFolder, which comes from GetExecutablePath or else the current
 * folder, and falls back to GetUserDataFolder, which it creates. Most filesystem calls use the
 * error_code overloads, so a failure comes back as an empty string, false or -1 rather than an
 * exception.
 */
#include "util/FileUtils.h"

#include "util/TextUtils.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

char PathSeparator() {
#ifdef _WIN32
    return '\\';
#else
    return '/';
#endif
}

bool IsPathSeparator(char C) {
#ifdef _WIN32
    return C == '\\' || C == '/';
#else
    return C == '/';
#endif
}

std::size_t FileNameStart(const std::string& Path) {
    // Walks back from the end and returns the index just after the last separator, so "a/b.txt"
    // gives 2 and "b.txt" gives 0.
    for (std::size_t i = Path.size(); i > 0; --i)
        if (IsPathSeparator(Path[i - 1])) return i;
    return 0;
}

namespace {

// Position of the extension's dot in Path, npos when the last name has none.
std::size_t ExtensionDot(const std::string& Path) {
    // A dot found before FileNameStart belongs to a folder name. For "dir.v2/file", rfind gives 3
    // but the name starts at 7, so the result is npos. For ".png", the dot at 0 is not before 0,
    // so it counts as an extension.
    const std::size_t Dot = Path.rfind('.');
    return Dot == std::string::npos || Dot < FileNameStart(Path) ? std::string::npos : Dot;
}

}  // namespace

std::string FileExtension(const std::string& Path) {
    const std::size_t Dot = ExtensionDot(Path);
    return Dot == std::string::npos ? std::string() : Path.substr(Dot);
}

std::string LowerFileExtension(const std::string& Path) { return LowerCaseAscii(FileExtension(Path)); }

// substr with npos keeps the whole path, so a name without an extension comes back unchanged.
std::string WithoutFileExtension(const std::string& Path) { return Path.substr(0, ExtensionDot(Path)); }

std::string AddTrailingBackslash(const std::string& Path) {
    // Only the native separator is checked here; on Windows a path ending in '/' gets a '\\'
    // appended.
    if (Path.empty() || Path.back() == PathSeparator()) return Path;
    return Path + PathSeparator();
}

// Building the path from a u8string makes the bytes be read as UTF-8 rather than in the narrow
// locale encoding.
fs::path Utf8ToPath(const std::string& Text) { return fs::path(std::u8string(Text.begin(), Text.end())); }

std::string PathToUtf8(const fs::path& Path) {
    const std::u8string Text = Path.u8string();
    return std::string(Text.begin(), Text.end());
}

void AppendLineToFile(const std::string& Line, const std::string& FileName) {
    try {
        // Opening for appending creates a missing file; an unopenable one drops the line.
        std::ofstream File(Utf8ToPath(FileName), std::ios::binary | std::ios::app);
        if (!File) return;
        File.write(Line.data(), std::streamsize(Line.size()));
        File.write("\r\n", 2);
    } catch (...) {
        // The log must never break its caller.
    }
}

std::string GetExecutablePath() {
#ifdef _WIN32
    std::wstring Buffer(MAX_PATH, L'\0');
    // A returned length that fills the whole buffer means the path was truncated, so the buffer
    // doubles from MAX_PATH and the call is retried. A length of 0 is a failure, and the loop
    // gives up once the buffer reaches 32768 wide characters.
    for (;;) {
        const DWORD Length = GetModuleFileNameW(nullptr, Buffer.data(), DWORD(Buffer.size()));
        if (Length == 0) return {};
        if (Length < Buffer.size()) {
            Buffer.resize(Length);
            return PathToUtf8(fs::path(Buffer));
        }
        if (Buffer.size() >= 32768) return {};
        Buffer.resize(Buffer.size() * 2);
    }
#else
    std::error_code Error;
    // /proc/self/exe is a symbolic link to the running binary; where it cannot be read, the result
    // is empty.
    const fs::path Path = fs::read_symlink("/proc/self/exe", Error);
    return Error ? std::string() : PathToUtf8(Path);
#endif
}

std::string GetAppFolder() {
    const std::string Exe = GetExecutablePath();
    // parent_path drops the executable's own name, and going through fs::path splits the text at
    // real separators.
    if (!Exe.empty()) return AddTrailingBackslash(PathToUtf8(Utf8ToPath(Exe).parent_path()));
    std::error_code Error;
    const fs::path Current = fs::current_path(Error);
    return Error ? std::string() : AddTrailingBackslash(PathToUtf8(Current));
}

namespace {

std::string EnvironmentValue(const char* Name) {
    const char* Value = std::getenv(Name);
    return Value ? std::string(Value) : std::string();
}

}  // namespace

std::string GetUserDataFolder() {
#ifdef _WIN32
    std::string Base = EnvironmentValue("LOCALAPPDATA");
    if (Base.empty()) Base = EnvironmentValue("APPDATA");
#else
    std::string Base = EnvironmentValue("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is treated like an unset one, and HOME followed by ".local/share"
    // is used instead.
    if (Base.empty() || Base.front() != '/') {
        const std::string Home = EnvironmentValue("HOME");
        Base = Home.empty() ? std::string() : AddTrailingBackslash(Home) + ".local/share";
    }
#endif
    // The temporary folder is the last resort. If that lookup fails too, Base stays empty and the
    // result is only the program's folder name with a separator.
    if (Base.empty()) {
        std::error_code Error;
        Base = PathToUtf8(fs::temp_directory_path(Error));
    }
    return AddTrailingBackslash(AddTrailingBackslash(Base) + "Tessora");
}

bool IsFolderWritable(const std::string& Folder) {
    std::random_device Seed;
    // The random number in the probe's name keeps probes made at the same time from using the same
    // file.
    const fs::path Probe = Utf8ToPath(AddTrailingBackslash(Folder) + ".tessora-write-test-" + std::to_string(Seed()));
    {
        std::ofstream File(Probe, std::ios::binary);
        if (!File) return false;
    }
    std::error_code Error;
    fs::remove(Probe, Error);
    return true;
}

std::string GetWritableAppFolder() {
    const std::string AppFolder = GetAppFolder();
    if (!AppFolder.empty() && IsFolderWritable(AppFolder)) return AppFolder;
    const std::string UserFolder = GetUserDataFolder();
    std::error_code Error;
    // Errors from creating the folder are ignored, and the path is returned even when it could not
    // be made.
    fs::create_directories(Utf8ToPath(UserFolder), Error);
    return UserFolder;
}

bool EnterFolder(const std::string& Path, bool Create) {
    if (Path.empty()) return false;
    const fs::path Folder = Utf8ToPath(Path);
    std::error_code Error;
    fs::current_path(Folder, Error);
    if (!Error) return true;
    if (!Create) return false;
    // create_directory makes only the last level, so a missing parent fails here and the function
    // returns false.
    fs::create_directory(Folder, Error);
    if (Error) return false;
    fs::current_path(Folder, Error);
    return !Error;
}

std::int64_t GetFileSizeByName(const std::string& FileName) {
    if (FileName.empty()) return -1;
    std::error_code Error;
    const fs::path Path = Utf8ToPath(FileName);
    const fs::file_status Status = fs::status(Path, Error);
    // A name that does not exist gives -1, while an existing entry that is not a regular file,
    // such as a folder, gives 0.
    if (Error || !fs::exists(Status)) return -1;
    if (!fs::is_regular_file(Status)) return 0;
    const std::uintmax_t Size = fs::file_size(Path, Error);
    return Error ? -1 : std::int64_t(Size);
}

namespace {

// Two decimals of Value after rounding it to single precision; never locale-dependent.
std::string FormatTwoDecimals(double Value) {
    char Buffer[64];
    const auto Result =
        std::to_chars(Buffer, Buffer + sizeof Buffer, double(float(Value)), std::chars_format::fixed, 2);
    return std::string(Buffer, Result.ptr);
}

}  // namespace

std::string FormatFileSize(std::int64_t Size) {
    const double Bytes = double(Size);
    // Both thresholds use >, so exactly 1048576 bytes gives "1024.00 KB". 1536 bytes gives "1.50
    // KB", and 100 bytes gives "0.10 KB".
    const double Gigabytes = Bytes / 1024 / 1024 / 1024;
    if (Gigabytes > 1) return FormatTwoDecimals(Gigabytes) + " GB";
    const double Megabytes = Bytes / 1024 / 1024;
    if (Megabytes > 1) return FormatTwoDecimals(Megabytes) + " MB";
    return FormatTwoDecimals(Bytes / 1024) + " KB";
}
