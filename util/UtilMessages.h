#pragma once
// The catalogue of util's messages for the user. A new message is one line here; every
// shipped language file then needs its translation in [EngineMessages] under the name.
#include "util/MessageCatalog.h"

#include <cstdint>
#include <span>
#include <string>

// X(Name, English text)
#define TESSORA_UTIL_MESSAGES(X)                                                                                       \
    X(CannotCreateFile, "Cannot create file \"%1\": %2")                                                               \
    X(CannotWriteFile, "Cannot write file \"%1\": %2")                                                                 \
    X(CannotReplaceFile, "Cannot replace file \"%1\": %2")                                                             \
    X(SaveTargetIsFolder, "it is a folder")                                                                            \
    X(SaveTargetNotRegular, "it is not a regular file")                                                                \
    X(NothingOpensAddress, "No program on this computer could open it. You can copy it from here:")

enum class TUtilMsg : std::uint16_t { TESSORA_UTIL_MESSAGES(TESSORA_MESSAGE_NAME) };

std::span<const TMessageEntry> UtilMessageCatalog();
const char* MessageText(TUtilMsg Id);
