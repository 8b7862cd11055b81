#pragma once
// Text helpers shared by every layer.
#include <cstdint>
#include <string>

// Text with PadChar put in front until it is Width long; longer text is returned unchanged.
std::string PadLeft(const std::string& Text, char PadChar, int Width);
// PadLeft of the decimal text of Value.
std::string IntToPadded(std::int32_t Value, char PadChar, int Width);
