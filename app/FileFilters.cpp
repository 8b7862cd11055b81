/*
 * Builds file-dialog filter text from the engine's format entries: each description passes through
 * EngineText, and each extension becomes a "*.ext" pattern.
 */
#include "FileFilters.h"

#include "EngineMessages.h"

#include <QStringList>

QString FilterDescription(const TFileFilterEntry& Entry) { return EngineText(Entry.Description); }

QString FilterPatterns(const TFileFilterEntry& Entry, const QString& Separator) {
    QStringList Patterns;
    for (const std::string& Extension : Entry.Extensions)
        Patterns << QStringLiteral("*.") + QString::fromStdString(Extension);
    return Patterns.join(Separator);
}

// An entry described as "PNG image" with extensions png and apng gives "PNG image (*.png *.apng)";
// an empty vector gives an empty string.
QString QtNameFilter(const std::vector<TFileFilterEntry>& Entries) {
    QStringList Filters;
    for (const TFileFilterEntry& Entry : Entries)
        Filters << FilterDescription(Entry) + QStringLiteral(" (") + FilterPatterns(Entry, QStringLiteral(" ")) +
                       QLatin1Char(')');
    return Filters.join(QStringLiteral(";;"));
}
