/*
 * Breadth-first search of a folder tree with case-insensitive wildcard matching. ScanFolder keeps
 * a queue of folders, each with a trailing separator, and a set of canonical identities, so a
 * folder reached twice through links is listed only once. For each folder, ListFolder returns the
 * sorted file and sub-folder names; files pass MatchesFileMask and an extension check, then
 * ReportFile adds them to the list and/or calls the event. The optional Stop callback is polled
 * before each folder and each file, and ends the scan with false.
 */
#include "util/FolderScan.h"

#include "util/FileUtils.h"
#include "util/TextUtils.h"
#include "util/TimeUtils.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <set>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

bool MatchesFileMask(const std::string& Name, const std::string& Mask) {
    // These shortcuts let "*.*" match a name without a dot, which the loop alone would reject
    // because it needs a literal '.'.
    if (Mask.empty() || Mask == "*" || Mask == "*.*") return true;
    const std::string N = LowerCaseAscii(Name);
    const std::string M = LowerCaseAscii(Mask);
    // Iterative wildcard match with one backtrack point: linear in practice, never
    // exponential on hostile masks.
    std::size_t Ni = 0, Mi = 0, StarMi = std::string::npos, StarNi = 0;
    while (Ni < N.size()) {
        if (Mi < M.size() && (M[Mi] == '?' || M[Mi] == N[Ni])) {
            ++Ni;
            ++Mi;
        } else if (Mi < M.size() && M[Mi] == '*') {
            StarMi = Mi++;
            StarNi = Ni;
        } else if (StarMi != std::string::npos) {
            Mi = StarMi + 1;
            Ni = ++StarNi;
        } else {
            return false;
        }
    }
    while (Mi < M.size() && M[Mi] == '*') ++Mi;
    return Mi == M.size();
}

namespace {

// Lower-cased extension of Mask from its last '.', empty when it holds a wildcard or
// there is none.
std::string FilterExtension(const std::string& Mask) {
    const std::string Extension = LowerFileExtension(Mask);
    // "*.png" gives ".png". "*.*" yields ".*", which holds a wildcard, so the result is empty, and
    // "*" has no dot, so it is empty too.
    return Extension.find_first_of("*?") == std::string::npos ? Extension : std::string();
}

struct TFolderEntries {
    std::vector<std::string> Files;
    std::vector<std::string> Folders;
};

bool NameLess(const std::string& A, const std::string& B) {
    const std::string LowerA = LowerCaseAscii(A), LowerB = LowerCaseAscii(B);
    // The comparison ignores case first and falls back to the exact bytes, so names that differ
    // only in case still get a fixed order.
    return LowerA != LowerB ? LowerA < LowerB : A < B;
}

// Names of the regular files and the folders of Folder, each sorted by name.
TFolderEntries ListFolder(const std::string& Folder) {
    TFolderEntries Entries;
    std::error_code Error;
    // A folder that cannot be opened sets Error and yields no entries. An error while advancing
    // ends the listing with the names already gathered.
    fs::directory_iterator It(Utf8ToPath(Folder), fs::directory_options::skip_permission_denied, Error);
    for (; !Error && It != fs::directory_iterator(); It.increment(Error)) {
        std::error_code StatusError;
        const std::string Name = PathToUtf8(It->path().filename());
        // Entries whose type cannot be read are skipped. directory_entry::is_directory follows
        // links, so a link to a folder is listed as a folder.
        if (It->is_directory(StatusError))
            Entries.Folders.push_back(Name);
        else if (It->is_regular_file(StatusError))
            Entries.Files.push_back(Name);
    }
    std::sort(Entries.Files.begin(), Entries.Files.end(), NameLess);
    std::sort(Entries.Folders.begin(), Entries.Folders.end(), NameLess);
    return Entries;
}

double LastWriteDayCount(const fs::path& Path) {
    std::error_code Error;
    const fs::file_time_type Time = fs::last_write_time(Path, Error);
    if (Error) return 0;
    using namespace std::chrono;
    // The file-clock time is converted to system_clock so that the day count from TimeUtils
    // applies; an unreadable time reports day 0.
    return SystemTimeToDayCount(time_point_cast<system_clock::duration>(file_clock::to_sys(Time)));
}

void ReportFile(const std::string& Folder, const std::string& Name, const std::string& RootPrefix,
                std::vector<std::string>* List, const TFileFoundEvent& OnFileFound) {
    const std::string FullName = Folder + Name;
    // Only the leading root is cut off; the same text deeper in the path stays.
    if (List) List->push_back(FullName.substr(RootPrefix.size()));
    if (OnFileFound) {
        const fs::path Path = Utf8ToPath(FullName);
        std::error_code Error;
        // A size that cannot be read is reported as 0.
        const std::uintmax_t Size = fs::file_size(Path, Error);
        OnFileFound(FullName, Error ? 0 : std::int64_t(Size), LastWriteDayCount(Path));
    }
}

// Hidden folders are not entered: the hidden or system attribute on Windows, a leading
// '.' elsewhere ("." and ".." included).
bool IsHiddenFolder(const std::string& Folder, const std::string& Name) {
    // Names that are empty or start with a dot are skipped on every platform. On Windows, a failed
    // attribute read counts as not hidden.
    if (Name.empty() || Name.front() == '.') return true;
#ifdef _WIN32
    const DWORD Attributes = GetFileAttributesW(Utf8ToPath(Folder + Name).c_str());
    return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
#else
    (void)Folder;
    return false;
#endif
}

// Identity of a folder, so that links cannot lead the scan in circles.
std::string FolderIdentity(const std::string& Folder) {
    std::error_code Error;
    const fs::path Canonical = fs::canonical(Utf8ToPath(Folder), Error);
    // When no canonical form can be had, the folder's own text serves as its identity.
    return Error ? Folder : PathToUtf8(Canonical);
}

}  // namespace

bool ScanFolder(std::vector<std::string>* List, const std::string& Root, const std::string& Mask, bool Recurse,
                const TFileFoundEvent& OnFileFound) {
    return ScanFolder(List, Root, Mask, Recurse, OnFileFound, {});
}

bool ScanFolder(std::vector<std::string>* List, const std::string& Root, const std::string& Mask, bool Recurse,
                const TFileFoundEvent& OnFileFound, const std::function<bool()>& Stop) {
    if (Root.empty()) return false;
    const std::string Extension = FilterExtension(Mask);
    const std::string RootPrefix = AddTrailingBackslash(Root);
    std::deque<std::string> Queue{RootPrefix};
    // The root is marked as visited before the loop starts, so a link leading back to it is not
    // entered again.
    std::set<std::string> Visited{FolderIdentity(RootPrefix)};
    while (!Queue.empty()) {
        if (Stop && Stop()) return false;
        const std::string Folder = Queue.front();
        Queue.pop_front();
        const TFolderEntries Entries = ListFolder(Folder);
        for (const std::string& Name : Entries.Files) {
            if (Stop && Stop()) return false;
            if (!MatchesFileMask(Name, Mask)) continue;
            // When the mask names an extension, the name's own extension must also equal it.
            if (!Extension.empty() && LowerFileExtension(Name) != Extension) continue;
            ReportFile(Folder, Name, RootPrefix, List, OnFileFound);
        }
        // Without Recurse, only the files directly in Root are reported.
        if (!Recurse) continue;
        for (const std::string& Name : Entries.Folders) {
            if (IsHiddenFolder(Folder, Name)) continue;
            const std::string Sub = AddTrailingBackslash(Folder + Name);
            // insert returns false in .second for an identity already seen, so each folder is
            // queued at most once.
            if (Visited.insert(FolderIdentity(Sub)).second) Queue.push_back(Sub);
        }
    }
    return true;
}

bool ScanFolderToList(std::vector<std::string>& List, const std::string& Root, const std::string& Mask, bool Recurse) {
    return ScanFolder(&List, Root, Mask, Recurse, nullptr);
}
