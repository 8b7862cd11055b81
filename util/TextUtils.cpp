#include "util/TextUtils.h"

std::string PadLeft(const std::string& Text, char PadChar, int Width) {
    if (Width <= 0 || Text.size() >= std::size_t(Width)) return Text;
    return std::string(std::size_t(Width) - Text.size(), PadChar) + Text;
}

std::string IntToPadded(std::int32_t Value, char PadChar, int Width) {
    return PadLeft(std::to_string(Value), PadChar, Width);
}
