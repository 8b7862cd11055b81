/*
 * Line-preserving INI reading and writing. The constructor keeps each line's original text and
 * tags it with the lower-cased section it falls in and, for key lines, the lower-cased key.
 * ReadString and WriteString search those tags, so lookups ignore case, and Save writes the lines
 * back as they were apart from the values set since loading.
 */
#include "util/IniFile.h"

#include "util/FileUtils.h"
#include "util/TextUtils.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

std::string Trim(const std::string& Text) {
    const auto First = Text.find_first_not_of(" \t\r\n");
    if (First == std::string::npos) return {};
    return Text.substr(First, Text.find_last_not_of(" \t\r\n") - First + 1);
}

}  // namespace

TIniFile::TIniFile(std::string FileName) : FFileName(std::move(FileName)) {
    std::error_code Error;
    const auto Size = std::filesystem::file_size(Utf8ToPath(FFileName), Error);
    // A file over MaxFileSize, or one whose size cannot be read, leaves FLines empty. Reads then
    // give their defaults, and Save writes only what is set afterwards.
    if (Error || Size > MaxFileSize) return;
    std::ifstream In(Utf8ToPath(FFileName), std::ios::binary);
    std::string Section;
    for (std::string Text; std::getline(In, Text);) {
        if (!Text.empty() && Text.back() == '\r') Text.pop_back();
        const std::string Trimmed = Trim(Text);
        // Lines before the first header belong to the empty section.
        TLine Line{Text, Section, {}};
        if (Trimmed.size() >= 2 && Trimmed.front() == '[' && Trimmed.back() == ']') {
            Section = LowerCaseAscii(Trim(Trimmed.substr(1, Trimmed.size() - 2)));
            Line.Section = Section;
        } else if (const auto Equals = Trimmed.find('='); Equals != std::string::npos && Trimmed[0] != ';') {
            Line.Key = LowerCaseAscii(Trim(Trimmed.substr(0, Equals)));
        }
        FLines.push_back(std::move(Line));
    }
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const {
    const std::string S = LowerCaseAscii(Section), K = LowerCaseAscii(Key);
    for (const TLine& Line : FLines)
        if (Line.Section == S && Line.Key == K) return Trim(Line.Text.substr(Line.Text.find('=') + 1));
    return Default;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Key, const std::string& Value) {
    const std::string S = LowerCaseAscii(Section), K = LowerCaseAscii(Key);
    const std::string Text = Key + "=" + Value;
    // A new key is inserted after the section's last line so it stays inside that section. A
    // missing section is appended at the end of the file with its header, using the caller's
    // spelling of the name.
    auto Last = FLines.end();  // the last line of the section, once found
    for (auto It = FLines.begin(); It != FLines.end(); ++It) {
        if (It->Section != S) continue;
        if (It->Key == K) {
            It->Text = Text;
            return;
        }
        Last = It;
    }
    if (Last == FLines.end()) {
        FLines.push_back({"[" + Section + "]", S, {}});
        FLines.push_back({Text, S, K});
    } else {
        FLines.insert(Last + 1, {Text, S, K});
    }
}

bool TIniFile::Save() const {
    std::ostringstream Out;
    for (const TLine& Line : FLines) Out << Line.Text << "\r\n";
    const std::filesystem::path Target = Utf8ToPath(FFileName);
    // Writing to a ".new" sibling and then renaming it means a failed write leaves the old file
    // untouched.
    std::filesystem::path Temp = Target;
    Temp += ".new";
    {
        std::ofstream File(Temp, std::ios::binary | std::ios::trunc);
        File << Out.str();
        if (!File.flush()) return false;
    }
    std::error_code Error;
    std::filesystem::rename(Temp, Target, Error);
    if (!Error) return true;
    std::filesystem::remove(Temp, Error);
    return false;
}
