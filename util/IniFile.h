#pragma once
// The small INI text files of the update check: "[section]" lines, each followed by
// "key=value" lines. Sections and keys match without regard to letter case, values are
// trimmed of blanks; lines the reader does not understand are kept as they are.
#include <string>
#include <vector>

class TIniFile {
public:
    // Files beyond this size are not ours and read as empty.
    static constexpr std::size_t MaxFileSize = 1 << 20;

    // Loads FileName; a missing, unreadable or oversized file reads as empty.
    explicit TIniFile(std::string FileName);

    // The trimmed value of Key in Section, or Default when there is none.
    std::string ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const;
    // Sets Key in Section, adding either when missing. Takes effect on disk with Save.
    void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);
    // Writes the whole file through a temporary file renamed over it; false on failure.
    bool Save() const;

private:
    struct TLine {
        std::string Text;
        std::string Section;  // lower-cased name of the section the line belongs to
        std::string Key;      // lower-cased key; empty for other lines
    };
    std::string FFileName;
    std::vector<TLine> FLines;
};
