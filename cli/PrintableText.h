#pragma once
// Text for the terminal. File names and messages that carry them can hold control characters
// (an escape sequence would drive the terminal) and bytes that are not UTF-8; they are
// printed escaped, so what the user sees is what the name holds.
#include <ostream>
#include <string>

// Text with control characters, invisible direction marks and invalid UTF-8 bytes written as
// \n, \r, \t, \xHH or \u{HHHH}; a backslash is doubled where it is not the path separator.
// Valid UTF-8 letters of any script stay as they are.
std::string PrintableText(const std::string& Text);

// Writes the printable form of Line and a line break.
void PrintLine(std::ostream& Out, const std::string& Line);
