#include "EngineMessages.h"

#include "engine/Messages.h"
#include "util/UtilMessages.h"

#include <algorithm>
#include <utility>

namespace {

// Prefixes are short names ("PNG", "Icon #3", "Resampling"); a longer head or one with a
// quote is part of a sentence or a file name.
constexpr qsizetype MaxPrefixLength = 64;
// "Icon #2: PNG: file is truncated." nests two prefixes; a cause nests in its message.
constexpr int MaxPrefixDepth = 3;

bool IsPlaceholderAt(const QString& Text, qsizetype Index) {
    return Text[Index] == QLatin1Char('%') && Index + 1 < Text.size() && Text[Index + 1] >= QLatin1Char('1') &&
           Text[Index + 1] <= QLatin1Char('9');
}

int PlaceholderAt(const QString& Text, qsizetype Index) { return Text[Index + 1].unicode() - '0'; }

// Placeholder numbers used in Text, as a bit set.
unsigned PlaceholdersOf(const QString& Text) {
    unsigned used = 0;
    for (qsizetype i = 0; i < Text.size(); ++i)
        if (IsPlaceholderAt(Text, i)) used |= 1u << PlaceholderAt(Text, i);
    return used;
}

bool HasLetter(const QString& Text) {
    return std::any_of(Text.begin(), Text.end(), [](QChar c) { return c.isLetter(); });
}

std::shared_ptr<const TEngineMessages>& ActiveMessages() {
    static std::shared_ptr<const TEngineMessages> messages;
    return messages;
}

}  // namespace

std::vector<TMessageEntry> EngineMessageCatalogue() {
    std::vector<TMessageEntry> Entries;
    for (const auto& Catalogue : {EngineMessageCatalog(), UtilMessageCatalog()})
        Entries.insert(Entries.end(), Catalogue.begin(), Catalogue.end());
    return Entries;
}

const TMessageEntry* FindEngineMessage(const QString& Name) {
    static const QHash<QString, TMessageEntry> ByName = [] {
        QHash<QString, TMessageEntry> Entries;
        for (const TMessageEntry& Entry : EngineMessageCatalogue())
            Entries.insert(QString::fromUtf8(Entry.Name), Entry);
        return Entries;
    }();
    const auto Found = ByName.constFind(Name);
    return Found == ByName.constEnd() ? nullptr : &*Found;
}

bool TEngineMessages::AddByName(const QString& Name, const QString& Text) {
    const TMessageEntry* Entry = FindEngineMessage(Name);
    return Entry && Add(QString::fromUtf8(Entry->Text), Text);
}

bool TEngineMessages::Add(const QString& Key, const QString& Text) {
    if (Key.isEmpty() || Text.isEmpty() || Key.size() > MaxKeyLength || Text.size() > MaxTextLength) return false;
    TPattern pattern{Key, {QString()}, {}, Text};
    unsigned used = 0;
    for (qsizetype i = 0; i < Key.size(); ++i) {
        if (!IsPlaceholderAt(Key, i)) {
            pattern.Literals.back() += Key[i];
            continue;
        }
        const int slot = PlaceholderAt(Key, i);
        // A repeated placeholder could hold two different texts; two side by side have no
        // fixed text to tell where one ends.
        if (used & (1u << slot)) return false;
        if (!pattern.Slots.empty() && pattern.Literals.back().isEmpty()) return false;
        used |= 1u << slot;
        pattern.Slots.push_back(slot);
        pattern.Literals.emplace_back();
        ++i;
    }
    QString fixed;
    for (const QString& literal : pattern.Literals) fixed += literal;
    if (!HasLetter(fixed) || PlaceholdersOf(Text) != used) return false;

    const bool known = FFixed.contains(Key) ||
                       std::any_of(FPatterns.begin(), FPatterns.end(), [&](const TPattern& P) { return P.Key == Key; });
    if (!known && Count() >= MaxEntries) return false;
    if (pattern.Slots.empty()) {
        FFixed.insert(Key, Text);
        return true;
    }
    std::erase_if(FPatterns, [&](const TPattern& P) { return P.Key == Key; });
    // The pattern with the most fixed text is the most specific: it is tried first.
    const auto before = std::find_if(FPatterns.begin(), FPatterns.end(), [&](const TPattern& P) {
        qsizetype length = 0;
        for (const QString& literal : P.Literals) length += literal.size();
        return length < fixed.size();
    });
    FPatterns.insert(before, std::move(pattern));
    return true;
}

bool TEngineMessages::Match(const TPattern& Pattern, const QString& Message, QString (&Values)[10]) {
    const QString& head = Pattern.Literals.front();
    const QString& tail = Pattern.Literals.back();
    const std::size_t count = Pattern.Slots.size();
    if (Message.size() < head.size() + tail.size() + qsizetype(count) || !Message.startsWith(head) ||
        !Message.endsWith(tail))
        return false;
    // Each part takes the text up to the first following fixed text (at least one character).
    qsizetype position = head.size();
    const qsizetype end = Message.size() - tail.size();
    for (std::size_t i = 1; i < count; ++i) {
        const QString& literal = Pattern.Literals[i];
        const qsizetype found = Message.indexOf(literal, position + 1);
        if (found < 0 || found + literal.size() >= end) return false;
        Values[Pattern.Slots[i - 1]] = Message.mid(position, found - position);
        position = found + literal.size();
    }
    if (end - position < 1) return false;
    Values[Pattern.Slots.back()] = Message.mid(position, end - position);
    // A number or a format name holds no ": "; a part that does belongs to a prefix ("Icon #2:
    // PNG: ...") which is handled as such. Only a quoted name and a cause may hold one.
    for (std::size_t i = 0; i < count; ++i) {
        const bool quoted = Pattern.Literals[i].endsWith(QLatin1Char('"'));
        const bool cause = i + 1 == count && EndsWithCause(Pattern);
        if (!quoted && !cause && Values[Pattern.Slots[i]].contains(QLatin1String(": "))) return false;
    }
    return true;
}

bool TEngineMessages::EndsWithCause(const TPattern& Pattern) {
    const QString& tail = Pattern.Literals.back();
    return (tail.isEmpty() || tail == QLatin1String(".")) &&
           Pattern.Literals[Pattern.Literals.size() - 2].endsWith(QLatin1String(": "));
}

bool TEngineMessages::TranslateWhole(const QString& Message, QString& Result, int Depth) const {
    if (const auto fixed = FFixed.constFind(Message); fixed != FFixed.constEnd()) {
        Result = *fixed;
        return true;
    }
    for (const TPattern& pattern : FPatterns) {
        QString values[10];
        if (!Match(pattern, Message, values)) continue;
        // "Cannot write file "x": Permission denied": the cause is a message of its own.
        if (EndsWithCause(pattern) && Depth < MaxPrefixDepth) {
            QString& cause = values[pattern.Slots.back()];
            cause = Translate(cause, Depth + 1);
        }
        // One pass over the translation: a value holding "%1" is never substituted again.
        Result.clear();
        for (qsizetype i = 0; i < pattern.Text.size(); ++i) {
            if (IsPlaceholderAt(pattern.Text, i)) {
                Result += values[PlaceholderAt(pattern.Text, i)];
                ++i;
            } else {
                Result += pattern.Text[i];
            }
        }
        return true;
    }
    return false;
}

QString TEngineMessages::Translate(const QString& Message, int Depth) const {
    QString result;
    if (TranslateWhole(Message, result, Depth)) return result;
    const qsizetype colon = Message.indexOf(QLatin1String(": "));
    if (Depth >= MaxPrefixDepth || colon <= 0 || colon > MaxPrefixLength) return Message;
    const QString prefix = Message.left(colon);
    if (prefix.contains(QLatin1Char('"'))) return Message;
    const QString rest = Message.mid(colon + 2);
    const QString translatedRest = Translate(rest, Depth + 1);
    if (translatedRest == rest) return Message;
    QString translatedPrefix;
    if (!TranslateWhole(prefix, translatedPrefix, MaxPrefixDepth)) translatedPrefix = prefix;
    return translatedPrefix + QLatin1String(": ") + translatedRest;
}

QString TEngineMessages::Translate(const QString& Message) const {
    if (Message.size() > MaxMessageLength) return Message;
    return Translate(Message, 0);
}

QString EngineText(const QString& Message) {
    const std::shared_ptr<const TEngineMessages>& messages = ActiveMessages();
    return messages ? messages->Translate(Message) : Message;
}

QString EngineText(const std::string& Message) { return EngineText(QString::fromStdString(Message)); }

QString EngineText(const char* Message) { return EngineText(QString::fromUtf8(Message)); }

void SetEngineMessages(std::shared_ptr<const TEngineMessages> Messages) { ActiveMessages() = std::move(Messages); }

const TEngineMessages* CurrentEngineMessages() { return ActiveMessages().get(); }
