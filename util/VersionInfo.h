#pragma once
// Version texts: of another program file (its Windows version resource) and of this build.
#include <cstdint>
#include <string>

// "Major.Minor.Release.Build" from the fixed file information of a Windows PE file's
// version resource. Empty, with the four out-arguments untouched, when the file has no
// readable version resource.
std::string GetFileVersionText(const std::string& FileName, std::uint16_t& Major, std::uint16_t& Minor,
                               std::uint16_t& Release, std::uint16_t& Build);
// Same, for callers that want the text only.
std::string GetFileVersionText(const std::string& FileName);

// This build's version in four fields, such as "1.0.0.0".
std::string GetAppVersion();
// " v" and GetAppVersion(), or empty when there is no version.
std::string GetAppVersionSuffix();

// True when the program runs inside its development environment; never on this platform.
bool IsDevEnvironmentRunning();
