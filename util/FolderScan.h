#pragma once
// Breadth-first scan of a folder tree for files matching a mask.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// FileName is the full path (searched folder with its trailing separator, then the
// name); FileDate is the last-write time as a local day count (see TimeUtils.h).
using TFileFoundEvent = std::function<void(const std::string& FileName, std::int64_t Size, double FileDate)>;

// Case-insensitive wildcard match of a file name against a mask with '*' and '?';
// "*.*" matches every name, also one without a dot.
bool MatchesFileMask(const std::string& Name, const std::string& Mask);

// Scans Root for files matching Mask ("*.png", "*.*"); when the mask names an extension,
// a file's own extension must equal it in any letter case. List (may be null) receives
// paths relative to Root; OnFileFound (may be empty) full paths, sizes and dates. A
// folder's files (sorted by name) come before those of deeper folders, all folders of one
// depth before the next. With Recurse, sub-folders are entered except hidden ones (a name
// starting with '.'), each real folder once. A folder that cannot be listed contributes
// nothing. False only when Root is empty.
bool ScanFolder(std::vector<std::string>* List, const std::string& Root, const std::string& Mask, bool Recurse,
                const TFileFoundEvent& OnFileFound);
// ScanFolder that ends early, giving false, once Stop returns true (asked before each
// file and each folder).
bool ScanFolder(std::vector<std::string>* List, const std::string& Root, const std::string& Mask, bool Recurse,
                const TFileFoundEvent& OnFileFound, const std::function<bool()>& Stop);
// ScanFolder with no event.
bool ScanFolderToList(std::vector<std::string>& List, const std::string& Root, const std::string& Mask, bool Recurse);
