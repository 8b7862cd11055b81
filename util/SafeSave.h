#pragma once
// Replacing a file's content safely: readers see the old file or the whole new one, never a
// part; nothing is left behind when the write fails or the process is interrupted; a replaced
// file keeps its permission bits; a symbolic link is written through to its target. The one
// place with the platform's file calls for this.
#include "util/UtilMessages.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

// A save that failed: Step says which (CannotCreateFile, CannotWriteFile, CannotReplaceFile),
// code() the system's reason and Reason() its words.
class ESaveFailed : public std::system_error {
public:
    ESaveFailed(TUtilMsg Step, int Errno)
        : std::system_error(Errno, std::generic_category(), UtilMessageCatalog()[std::size_t(Step)].Name), FStep(Step) {
    }
    // A refusal of our own with its words (the code then says only what kind it is).
    ESaveFailed(TUtilMsg Step, int Errno, TUtilMsg Reason) : ESaveFailed(Step, Errno) { FReason = Reason; }
    TUtilMsg Step() const { return FStep; }
    std::string Reason() const { return FReason ? std::string(MessageText(*FReason)) : code().message(); }
    // The whole message for the user: "Cannot write file "name": reason".
    std::string Describe(const std::string& FileName) const { return Message(FStep, FileName, Reason()); }

private:
    TUtilMsg FStep;
    std::optional<TUtilMsg> FReason;
};

// Writes Size bytes as the new content of Target. Where the platform offers unnamed
// temporary files (Linux O_TMPFILE) the data is written into one and only linked into the
// folder once complete, so even a killed process leaves nothing; otherwise a temporary name
// is used, removed on failure and on SIGINT/SIGTERM. Temporary names have a fixed length
// whatever Target's name. The data is flushed to the disk before it replaces Target. A Target
// (or link target) that exists and is not a regular file (a folder, device, pipe or socket)
// is refused, never replaced. Throws ESaveFailed.
void SaveFileReplacing(const std::filesystem::path& Target, const std::uint8_t* Data, std::size_t Size);

// Length of the temporary names SaveFileReplacing gives its files.
constexpr std::size_t SafeSaveTempNameLength = 20;
