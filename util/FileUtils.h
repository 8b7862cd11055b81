#pragma once
// Path and file helpers shared by every layer. Paths are UTF-8 text in the platform's
// own form (native separators).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// The platform's path separator ('\\' on Windows, '/' elsewhere).
char PathSeparator();
// True for a character that separates names in a path ('/' and, on Windows, '\\').
bool IsPathSeparator(char C);
// Where the last name of Path starts: just after its last separator, 0 when it has none.
std::size_t FileNameStart(const std::string& Path);
// The extension of the last name of Path with its dot, "" when that name has no dot; a
// leading dot counts, so ".png" has the extension ".png".
std::string FileExtension(const std::string& Path);
// FileExtension in ASCII lower case, the form in which extensions are compared.
std::string LowerFileExtension(const std::string& Path);
// Path without the extension of its last name.
std::string WithoutFileExtension(const std::string& Path);
// Path with one trailing separator; an empty path stays empty.
std::string AddTrailingBackslash(const std::string& Path);
// Appends Line and CR LF to FileName, creating it when needed; never raises.
void AppendLineToFile(const std::string& Line, const std::string& FileName);

// Conversions between UTF-8 text and filesystem paths (Windows paths are UTF-16).
std::filesystem::path Utf8ToPath(const std::string& Text);
std::string PathToUtf8(const std::filesystem::path& Path);

// Full path of the running executable; empty when the platform cannot tell.
std::string GetExecutablePath();
// Folder of the running executable with a trailing separator (the current folder when
// the executable's path is unknown).
std::string GetAppFolder();
// Per-user data folder of the program (XDG_DATA_HOME or ~/.local/share on Linux,
// %LOCALAPPDATA% on Windows, each followed by "Tessora"), with a trailing separator.
// Not created here.
std::string GetUserDataFolder();
// True when a file can be created in Folder.
bool IsFolderWritable(const std::string& Folder);
// Where the program writes files meant to live beside it (progress log, default output
// folder, update files): GetAppFolder when it is writable, else GetUserDataFolder
// (created when missing). Trailing separator included.
std::string GetWritableAppFolder();

// Makes Path the current folder of the process. When that fails and Create is true,
// creates Path (one level: its parent must exist) and tries again. Never raises.
bool EnterFolder(const std::string& Path, bool Create);

// Size in bytes of FileName (0 for a folder), -1 when nothing has that name.
std::int64_t GetFileSizeByName(const std::string& FileName);
// Size as "1.50 KB", "12.00 MB" or "1.50 GB": two decimals of the value rounded to
// single precision, '.' as separator whatever the locale.
std::string FormatFileSize(std::int64_t Size);
