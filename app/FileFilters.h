#pragma once
// File dialog filters from the engine's format list: descriptions in the interface language
// (the engine's English text is the key of the language file's [EngineMessages] table).
#include "engine/srGraphics.h"

#include <QString>

#include <vector>

// The entry's description in the interface language.
QString FilterDescription(const TFileFilterEntry& Entry);
// The entry's patterns "*.a", "*.b", ... joined by Separator.
QString FilterPatterns(const TFileFilterEntry& Entry, const QString& Separator);
// Qt's name filter for a file dialog: "Description (*.a *.b)" per entry, joined by ";;".
QString QtNameFilter(const std::vector<TFileFilterEntry>& Entries);
