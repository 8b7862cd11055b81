/*
 * Builds the engine's message table at compile time from the list in Messages.h, and looks up
 * texts in it.
 */
#include "engine/Messages.h"

namespace {

constexpr TMessageEntry Catalogue[] = {TESSORA_ENGINE_MESSAGES(TESSORA_MESSAGE_ENTRY)};

}  // namespace

std::span<const TMessageEntry> EngineMessageCatalog() { return Catalogue; }

const char* MessageText(TMsg Id) { return Catalogue[std::size_t(Id)].Text; }
