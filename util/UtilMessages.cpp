/*
 * Expands the same X-macro list as the enum, so each TUtilMsg value indexes its own Catalogue
 * entry.
 */
#include "util/UtilMessages.h"

namespace {

constexpr TMessageEntry Catalogue[] = {TESSORA_UTIL_MESSAGES(TESSORA_MESSAGE_ENTRY)};

}  // namespace

std::span<const TMessageEntry> UtilMessageCatalog() { return Catalogue; }

const char* MessageText(TUtilMsg Id) { return Catalogue[std::size_t(Id)].Text; }
