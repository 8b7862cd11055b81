#pragma once
// How a reader fails: "FORMAT: reason." with the reason from the catalogue, or with the
// words of the image library it uses, passed on as they are.
#include "engine/TessoraError.h"

#include <string>

template <class... TArgs> std::string ReaderReason(const std::string& FormatName, TMsg Id, const TArgs&... Args) {
    return FormatName + ": " + Message(Id, Args...);
}

template <class... TArgs> [[noreturn]] void FailReading(const std::string& FormatName, TMsg Id, const TArgs&... Args) {
    throw ETessoraError(ReaderReason(FormatName, Id, Args...));
}

// A library's message has no full stop of its own.
inline std::string LibraryReason(const std::string& FormatName, const std::string& Text) {
    return FormatName + ": " + Text + ".";
}

[[noreturn]] inline void FailWithLibraryText(const std::string& FormatName, const std::string& Text) {
    throw ETessoraError(LibraryReason(FormatName, Text));
}
