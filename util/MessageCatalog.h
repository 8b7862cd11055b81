#pragma once
// What the message catalogues of the layers share: an entry (a stable name and its English
// text, where %1 to %9 stand for the variable parts) and the filling in of those parts. The
// window translates a message by its entry's name; the English text is what the command
// line prints.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

struct TMessageEntry {
    const char* Name;
    const char* Text;
};

// A catalogue is a list X(Name, "English text"); these make its enumerators and its entries.
#define TESSORA_MESSAGE_NAME(Name, Text) Name,
#define TESSORA_MESSAGE_ENTRY(Name, Text) {#Name, Text},

// Text with each %N replaced by Args[N - 1], in one pass: a value holding "%1" stays as it is.
// A placeholder without a value is left in place.
std::string FormatMessageText(std::string_view Text, std::initializer_list<std::string> Args);

// The placeholders an entry's text uses, as a bit set (bit N for %N).
unsigned MessagePlaceholders(std::string_view Text);

inline std::string MessageArg(std::string Value) { return Value; }
inline std::string MessageArg(const char* Value) { return Value; }
inline std::string MessageArg(std::string_view Value) { return std::string(Value); }
template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0> std::string MessageArg(T Value) {
    return std::to_string(Value);
}

// The text of a catalogue's entry Id (its MessageText) with Args filled in.
template <class TId, class... TArgs, std::enable_if_t<std::is_enum_v<TId>, int> = 0>
std::string Message(TId Id, const TArgs&... Args) {
    return FormatMessageText(MessageText(Id), {MessageArg(Args)...});
}
