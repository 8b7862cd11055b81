#pragma once
// Path and file helpers shared by every layer.
#include <string>

// The platform's path separator ('\\' on Windows, '/' elsewhere).
char PathSeparator();
// Path with one trailing separator; an empty path stays empty.
std::string AddTrailingBackslash(const std::string& Path);
// Appends Line and CR LF to FileName, creating it when needed; never raises.
void AppendLineToFile(const std::string& Line, const std::string& FileName);
