#pragma once
// The engine's messages (skip reasons, reader and writer errors, run notes) are plain English:
// the command line prints them as they are. Each is an entry of the engine's or util's
// catalogue (engine/Messages.h, util/UtilMessages.h): a name and its English text. The
// window shows them in the interface language through the language file's sections
//
//   [EngineMessages]
//   NoSuchFile=Datei nicht gefunden.
//   InvalidImageSizeOf=ungültige Bildgröße %1 x %2.
//   IconNumberLabel=Symbol Nr. %1
//   [LibraryMessages]
//   Premature end of JPEG file.=Die JPEG-Datei endet vorzeitig.
//
// An [EngineMessages] key is a catalogue name: a message is known as that entry by matching
// the entry's English text. [LibraryMessages] holds the texts of the image libraries and of
// the system that the engine passes on, keyed by their English text. %1 to %9 stand for the
// variable parts (numbers, names), which the translation must use, each at least once, and
// may reorder; in an entry's English text they are the same. A message "PREFIX: text"
// whose text is in the table keeps its prefix (a format name such as "PNG") or gets the
// prefix's own translation when the table has one. A key ending in ": %N" (or ": %N.") gives
// a cause such as a system error there, which is translated on its own. A message the table
// does not know stays English.
#include "util/MessageCatalog.h"

#include <QHash>
#include <QString>

#include <memory>
#include <string>
#include <vector>

// The entries of the engine's and util's catalogues; their names are distinct.
std::vector<TMessageEntry> EngineMessageCatalogue();
// The entry named Name; null when neither catalogue has one.
const TMessageEntry* FindEngineMessage(const QString& Name);

class TEngineMessages {
public:
    // Limits for entries read from a language file.
    static constexpr qsizetype MaxKeyLength = 512;
    static constexpr qsizetype MaxTextLength = 2048;
    static constexpr int MaxEntries = 4096;
    // Longer messages are shown as they are.
    static constexpr qsizetype MaxMessageLength = 16384;

    // Adds one entry; false (and nothing added) when it is too long, the table is full, the
    // key has no fixed text, repeats a placeholder or has two placeholders side by side, or
    // the translation leaves out a placeholder of the key or uses one the key lacks. A key
    // given again replaces the earlier entry.
    bool Add(const QString& Key, const QString& Text);
    // Adds the translation of the catalogue entry Name; false for a name of no entry.
    bool AddByName(const QString& Name, const QString& Text);
    int Count() const { return int(FFixed.size() + FPatterns.size()); }

    // Message in the table's language; unchanged when the table does not know it.
    QString Translate(const QString& Message) const;

private:
    struct TPattern {
        QString Key;
        std::vector<QString> Literals;  // the key's fixed parts: one more than placeholders
        std::vector<int> Slots;         // placeholder numbers between them
        QString Text;
    };

    bool TranslateWhole(const QString& Message, QString& Result, int Depth) const;
    // The key ends in ": %N" or ": %N.": that part is a cause (a system error) to translate too.
    static bool EndsWithCause(const TPattern& Pattern);
    QString Translate(const QString& Message, int Depth) const;
    static bool Match(const TPattern& Pattern, const QString& Message, QString (&Values)[10]);

    QHash<QString, QString> FFixed;   // keys without placeholders
    std::vector<TPattern> FPatterns;  // most fixed text first
};

// The engine message in the interface language; the text as it is in English.
QString EngineText(const QString& Message);
QString EngineText(const std::string& Message);
QString EngineText(const char* Message);
// Sets the table EngineText uses (the active language's); null for English.
void SetEngineMessages(std::shared_ptr<const TEngineMessages> Messages);
const TEngineMessages* CurrentEngineMessages();
