/*
 * Fills the %1 to %9 placeholders of a message text and reports which placeholders a text uses.
 */
#include "util/MessageCatalog.h"

namespace {

bool IsPlaceholderAt(std::string_view Text, std::size_t Index) {
    return Text[Index] == '%' && Index + 1 < Text.size() && Text[Index + 1] >= '1' && Text[Index + 1] <= '9';
}

}  // namespace

std::string FormatMessageText(std::string_view Text, std::initializer_list<std::string> Args) {
    std::string Result;
    Result.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
        if (IsPlaceholderAt(Text, i)) {
            // %1 maps to slot 0; a placeholder with no matching argument, such as "%2" with one
            // argument, is copied unchanged.
            const std::size_t Slot = std::size_t(Text[i + 1] - '1');
            if (Slot < Args.size()) {
                Result += Args.begin()[Slot];
                ++i;
                continue;
            }
        }
        Result += Text[i];
    }
    return Result;
}

unsigned MessagePlaceholders(std::string_view Text) {
    unsigned Used = 0;
    for (std::size_t i = 0; i < Text.size(); ++i)
        if (IsPlaceholderAt(Text, i)) Used |= 1u << (Text[i + 1] - '0');
    return Used;
}
