/*
 * Padding, ASCII case folding, find-and-replace, delimiter splitting and digit extraction on
 * std::string. Every function works only on its arguments and keeps no state. IntToPadded builds
 * on PadLeft, and ReplaceAllText builds on LowerCaseAscii.
 */
#include "util/TextUtils.h"

#include <charconv>

std::string PadLeft(const std::string& Text, char PadChar, int Width) {
    // Width <= 0 is tested first, so the size_t cast never turns a negative width into a huge one.
    // For example, "7" with '0' and width 3 gives "007".
    if (Width <= 0 || Text.size() >= std::size_t(Width)) return Text;
    return std::string(std::size_t(Width) - Text.size(), PadChar) + Text;
}

std::string IntToPadded(std::int32_t Value, char PadChar, int Width) {
    return PadLeft(std::to_string(Value), PadChar, Width);
}

std::string LowerCaseAscii(std::string Text) {
    for (char& C : Text)
        if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
    return Text;
}

std::string ReplaceAllText(const std::string& Text, const std::string& Find, const std::string& Replacement,
                           bool CaseSensitive) {
    if (Find.empty()) return Text;
    // Folding only ASCII letters keeps the lengths, so positions in the folded copy are
    // positions in Text.
    const std::string Haystack = CaseSensitive ? Text : LowerCaseAscii(Text);
    const std::string Needle = CaseSensitive ? Find : LowerCaseAscii(Find);
    std::string Result;
    std::size_t Start = 0;
    // The search resumes at the end of the last hit, so hits never overlap: in "aaa" Find "aa"
    // hits at 0, and the search from 2 finds nothing. Replacement goes only into Result, never
    // into Haystack, so it is never searched.
    for (std::size_t Hit = Haystack.find(Needle); Hit != std::string::npos; Hit = Haystack.find(Needle, Start)) {
        // Copies from Text rather than Haystack, so the untouched parts keep their original case.
        Result.append(Text, Start, Hit - Start);
        Result += Replacement;
        Start = Hit + Needle.size();
    }
    Result.append(Text, Start, std::string::npos);
    return Result;
}

void SplitAtChar(const std::string& Text, char Delimiter, std::vector<std::string>& List) {
    std::string Field;
    for (char C : Text) {
        if (C == Delimiter) {
            List.push_back(Field);
            Field.clear();
        } else {
            Field += C;
        }
    }
    // A trailing delimiter leaves Field empty, so no empty last field is added. An empty Text adds
    // nothing.
    if (!Field.empty()) List.push_back(Field);
}

bool GetDelimitedField(const std::string& Text, char Delimiter, int Index, std::string& Field) {
    Field.clear();
    if (Index < 0) return false;
    std::size_t Start = 0;
    // Skips Index delimiters. In "a,b,c" with Index 2, Start moves to 2 and then 4; End is npos,
    // so Field is "c". An empty field still returns true.
    for (int Skipped = 0; Skipped < Index; ++Skipped) {
        const std::size_t Next = Text.find(Delimiter, Start);
        if (Next == std::string::npos) return false;
        Start = Next + 1;
    }
    const std::size_t End = Text.find(Delimiter, Start);
    Field = Text.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
    return true;
}

std::int32_t ExtractInteger(const std::string& Text) {
    if (Text.empty()) return 0;
    std::string Kept;
    const char First = Text.front();
    // Only the first character may contribute a '-'; later ones are dropped, so "1-2" becomes
    // "12".
    if ((First >= '0' && First <= '9') || First == '-') Kept += First;
    for (std::size_t I = 1; I < Text.size(); ++I)
        if (Text[I] >= '0' && Text[I] <= '9') Kept += Text[I];
    std::int32_t Value = 0;
    const char* End = Kept.data() + Kept.size();
    const auto Result = std::from_chars(Kept.data(), End, Value);
    // A Kept of "" or a lone "-" gives invalid_argument, and more than 32 bits gives
    // result_out_of_range; both return 0.
    if (Result.ec != std::errc() || Result.ptr != End) return 0;
    return Value;
}
