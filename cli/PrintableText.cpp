#include "cli/PrintableText.h"

#include <cstdint>
#include <cstdio>

namespace {

// Length of the UTF-8 sequence at Text[i] and its code point; 0 when the bytes there are not
// a valid, shortest-form sequence of a code point other than a surrogate.
std::size_t DecodeUtf8(const std::string& Text, std::size_t i, char32_t& CodePoint) {
    const auto Byte = [&](std::size_t k) { return std::uint8_t(Text[k]); };
    const std::uint8_t Lead = Byte(i);
    std::size_t Length = 0;
    char32_t Min = 0;
    if (Lead < 0x80) {
        CodePoint = Lead;
        return 1;
    } else if ((Lead & 0xE0) == 0xC0) {
        Length = 2, Min = 0x80, CodePoint = Lead & 0x1F;
    } else if ((Lead & 0xF0) == 0xE0) {
        Length = 3, Min = 0x800, CodePoint = Lead & 0x0F;
    } else if ((Lead & 0xF8) == 0xF0) {
        Length = 4, Min = 0x10000, CodePoint = Lead & 0x07;
    } else {
        return 0;
    }
    if (i + Length > Text.size()) return 0;
    for (std::size_t k = 1; k < Length; ++k) {
        if ((Byte(i + k) & 0xC0) != 0x80) return 0;
        CodePoint = (CodePoint << 6) | (Byte(i + k) & 0x3F);
    }
    if (CodePoint < Min || CodePoint > 0x10FFFF || (CodePoint >= 0xD800 && CodePoint <= 0xDFFF)) return 0;
    return Length;
}

// Characters that change how the rest of the line is shown: C1 controls, direction marks,
// embeddings, overrides and isolates, and the line and paragraph separators.
bool IsInvisibleControl(char32_t C) {
    return (C >= 0x80 && C <= 0x9F) || C == 0x061C || C == 0x200E || C == 0x200F || (C >= 0x2028 && C <= 0x202E) ||
           (C >= 0x2066 && C <= 0x2069);
}

std::string Hex(unsigned Value, int Digits) {
    char Buffer[16];
    std::snprintf(Buffer, sizeof Buffer, "%0*X", Digits, Value);
    return Buffer;
}

}  // namespace

std::string PrintableText(const std::string& Text) {
    std::string Out;
    Out.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size();) {
        char32_t C = 0;
        const std::size_t Length = DecodeUtf8(Text, i, C);
        if (Length == 0) {
            Out += "\\x" + Hex(std::uint8_t(Text[i]), 2);
            ++i;
            continue;
        }
        if (C == '\n')
            Out += "\\n";
        else if (C == '\r')
            Out += "\\r";
        else if (C == '\t')
            Out += "\\t";
        else if (C < 0x20 || C == 0x7F)
            Out += "\\x" + Hex(unsigned(C), 2);
#ifndef _WIN32
        else if (C == '\\')
            Out += "\\\\";
#endif
        else if (IsInvisibleControl(C))
            Out += "\\u{" + Hex(unsigned(C), 4) + "}";
        else
            Out.append(Text, i, Length);
        i += Length;
    }
    return Out;
}

void PrintLine(std::ostream& Out, const std::string& Line) { Out << PrintableText(Line) << '\n'; }
