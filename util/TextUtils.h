#pragma once
// Text helpers shared by every layer.
#include <cstdint>
#include <string>
#include <vector>

// Text with PadChar put in front until it is Width long; longer text is returned unchanged.
std::string PadLeft(const std::string& Text, char PadChar, int Width);
// PadLeft of the decimal text of Value.
std::string IntToPadded(std::int32_t Value, char PadChar, int Width);

// Every hit of Find in Text replaced, left to right, hits never overlapping and the
// inserted text never searched again. Without CaseSensitive only 'A'..'Z' fold. An empty
// Find leaves Text unchanged.
std::string ReplaceAllText(const std::string& Text, const std::string& Find, const std::string& Replacement,
                           bool CaseSensitive);
// Appends the fields of Text between Delimiters to List (not cleared first). Empty fields
// count, except an empty last one: "a,,b," adds "a", "" and "b".
void SplitAtChar(const std::string& Text, char Delimiter, std::vector<std::string>& List);
// Field number Index (from 0) of Text; false, with Field empty, when there are fewer fields.
bool GetDelimitedField(const std::string& Text, char Delimiter, int Index, std::string& Field);
// The integer made of the digits of Text (a leading '-' kept): "port: 8080" gives 8080,
// "-12a" gives -12. 0 when nothing is left or the value does not fit 32 bits.
std::int32_t ExtractInteger(const std::string& Text);
// ASCII lower case ('A'..'Z' only).
std::string LowerCaseAscii(std::string Text);
