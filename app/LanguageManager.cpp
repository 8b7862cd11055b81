/*
 * Loads interface languages from text files, keeps the built-in English at index 0, and writes the
 * active language's texts into every registered form. Collect walks a form's object tree and
 * yields, for each named object, the properties that carry interface text, keyed as
 * "name.property" under the form's class name. ApplyTo first remembers each built-in text, then
 * writes the active language's value or restores the built-in one. Switching language also swaps
 * the engine messages, the Qt base translator and the default locale, then signals
 * LanguageChanged. LanguageFileText produces the inverse of ParseLanguageText so a template can be
 * written from collected texts.
 */
#include "LanguageManager.h"

#include "online/RichText.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTextEdit>
#include <QTranslator>
#include <QWidget>

namespace {

const QString ItemsProperty = QStringLiteral("items");
// Combo item lists are joined with a line feed in memory. In the file they are joined with '|',
// and a literal '|' inside an item is escaped.
const QChar ItemSeparator = QLatin1Char('\n');  // inside the program; '|' in the file

// Resolves \n, \\, \| and \= ; any other backslash stays as it is.
QString Unescape(QStringView Text) {
    // For example, "a\nb\|c\t" becomes a, a line break, "b|c" and the two characters "\t". A lone
    // trailing backslash is kept.
    QString result;
    result.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c == QLatin1Char('\\') && i + 1 < Text.size()) {
            const QChar next = Text[i + 1];
            if (next == QLatin1Char('n')) {
                result += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (next == QLatin1Char('\\') || next == QLatin1Char('|') || next == QLatin1Char('=')) {
                result += next;
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

// The inverse of Unescape for one value; an equals sign needs no escape after the key.
QString Escape(const QString& Text, bool Item) {
    QString result;
    result.reserve(Text.size());
    for (const QChar c : Text) {
        // Item set to true also escapes '|'. So "a|b" becomes "a\|b" as an item and stays "a|b" as
        // a plain value; backslashes are always doubled.
        if (c == QLatin1Char('\n'))
            result += QLatin1String("\\n");
        else if (c == QLatin1Char('\\') || (Item && c == QLatin1Char('|')))
            result += QLatin1Char('\\') + c;
        else
            result += c;
    }
    return result;
}

// The entries of an "items" value, split at every '|' that is not escaped.
QStringList SplitItems(QStringView Value) {
    QStringList items;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        if (Value[i] == QLatin1Char('\\')) {
            // Skipping the escaped character makes "a|b\|c" split into "a" and "b|c".
            ++i;  // the escaped character cannot separate
        } else if (Value[i] == QLatin1Char('|')) {
            items << Unescape(Value.mid(start, i - start));
            start = i + 1;
        }
    }
    items << Unescape(Value.mid(start));
    return items;
}

// Matches any key whose property part is "items", for example "cxComboBox1.items".
bool IsItemsKey(const QString& Key) { return Key.endsWith(QLatin1Char('.') + ItemsProperty); }

bool IsLanguageSection(const QString& Section) {
    return Section.compare(QLatin1String("Language"), Qt::CaseInsensitive) == 0;
}

bool IsEngineMessagesSection(const QString& Section) {
    return Section.compare(QLatin1String("EngineMessages"), Qt::CaseInsensitive) == 0;
}

bool IsLibraryMessagesSection(const QString& Section) {
    return Section.compare(QLatin1String("LibraryMessages"), Qt::CaseInsensitive) == 0;
}

// The first equals sign that is not escaped; -1 when there is none.
qsizetype EntrySeparator(QStringView Line) {
    // Used only for the message sections, where keys may contain an escaped '='. For example,
    // "a\=b=c" separates at the second '='.
    for (qsizetype i = 0; i < Line.size(); ++i) {
        if (Line[i] == QLatin1Char('\\'))
            ++i;
        else if (Line[i] == QLatin1Char('='))
            return i;
    }
    return -1;
}

QString SectionOf(const QWidget* Form) { return QString::fromLatin1(Form->metaObject()->className()); }

// A form without an objectName is named after its class, so its own properties still get a key.
QString NameOf(const QObject* Object, const QWidget* Form) {
    if (Object == Form && Object->objectName().isEmpty()) return SectionOf(Form);
    return Object->objectName();
}

// The properties of Object that carry interface text.
QStringList TranslatedProperties(const QObject* Object) {
    // An explicit "lngProperties" list replaces every default below; only "hint" is still added to
    // it.
    QStringList properties = Object->property("lngProperties").toStringList();
    if (Object->property("hint").isValid()) properties << QStringLiteral("hint");
    if (Object->property("lngProperties").isValid()) return properties;
    if (qobject_cast<const QAbstractButton*>(Object) || qobject_cast<const QLabel*>(Object) ||
        qobject_cast<const QAction*>(Object))
        properties << QStringLiteral("text");
    if (qobject_cast<const QGroupBox*>(Object) || qobject_cast<const QMenu*>(Object))
        properties << QStringLiteral("title");
    if (qobject_cast<const QLineEdit*>(Object) || qobject_cast<const QPlainTextEdit*>(Object) ||
        qobject_cast<const QTextEdit*>(Object))
        properties << QStringLiteral("placeholderText");
    // Only fixed combo boxes contribute their items. An editable combo's list is user data.
    if (auto* combo = qobject_cast<const QComboBox*>(Object); combo && !combo->isEditable())
        properties << ItemsProperty;
    if (Object->isWidgetType())
        properties << QStringLiteral("toolTip") << QStringLiteral("windowTitle") << QStringLiteral("accessibleName");
    return properties;
}

QString ReadProperty(const QObject* Object, const QString& Property) {
    // An object that is not a combo box yields an empty text for "items".
    if (Property == ItemsProperty) {
        auto* combo = qobject_cast<const QComboBox*>(Object);
        QStringList items;
        for (int i = 0; combo && i < combo->count(); ++i) items << combo->itemText(i);
        return items.join(ItemSeparator);
    }
    return Object->property(Property.toLatin1().constData()).toString();
}

void WriteProperty(QObject* Object, const QString& Property, const QString& Text) {
    if (Property == ItemsProperty) {
        auto* combo = qobject_cast<QComboBox*>(Object);
        const QStringList items = Text.split(ItemSeparator);
        // A list of another length does not belong to this control: leave it.
        if (!combo || items.size() != combo->count()) return;
        for (int i = 0; i < combo->count(); ++i) combo->setItemText(i, items[i]);
        return;
    }
    Object->setProperty(Property.toLatin1().constData(), Text);
}

// A control lent to another form (the Icon Wizard borrows the main window's controls)
// carries its home form's section in "lngSection", so its texts stay found while away.
void Collect(QObject* Object, QWidget* Form, const QList<QWidget*>& NestedForms, bool IncludeEmpty,
             QList<TTranslatableText>& Texts, QString Section) {
    // Other registered forms below this one are skipped, since their own ApplyTo handles them. The
    // form being collected is never skipped.
    if (Object != Form && Object->isWidgetType() && NestedForms.contains(static_cast<QWidget*>(Object))) return;
    // Section is passed by value, so a "lngSection" override holds for this object and its
    // descendants only.
    if (const QVariant home = Object->property("lngSection"); home.isValid()) Section = home.toString();
    const QString name = NameOf(Object, Form);
    // Objects without a name, or with Qt's internal "qt_" names, give no texts, but their children
    // are still visited.
    if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) {
        for (const QString& property : TranslatedProperties(Object)) {
            const QString key = name + QLatin1Char('.') + property;
            if (TLanguageManager::IsNeverTranslated(key)) continue;
            const QString text = ReadProperty(Object, property);
            // ApplyTo collects empty texts too, so an empty built-in text is remembered and can be
            // translated and restored.
            if (IncludeEmpty || !text.isEmpty()) Texts.append({Object, Section, key, property, text});
        }
    }
    for (QObject* child : Object->children()) Collect(child, Form, NestedForms, IncludeEmpty, Texts, Section);
}

void Collect(QObject* Object, QWidget* Form, const QList<QWidget*>& NestedForms, bool IncludeEmpty,
             QList<TTranslatableText>& Texts) {
    Collect(Object, Form, NestedForms, IncludeEmpty, Texts, SectionOf(Form));
}

}  // namespace

TLanguageManager::TLanguageManager(QObject* Parent) : QObject(Parent) {
    // Index 0 is always the built-in language. It has no file name and no texts, so applying it
    // restores the remembered built-in values.
    TLanguage builtIn;
    builtIn.Name = QStringLiteral("English");
    builtIn.ID = BuiltInLanguageID;
    FLanguages.push_back(builtIn);
}

TLanguageManager::~TLanguageManager() {
    // If the engine still points at messages owned by a language in this list, that pointer is
    // cleared before the list goes away.
    for (const TLanguage& language : FLanguages)
        if (CurrentEngineMessages() == language.EngineMessages.get()) SetEngineMessages(nullptr);
    if (FQtTranslator) QCoreApplication::removeTranslator(FQtTranslator.get());
}

bool TLanguageManager::ParseLanguageText(const QString& Contents, TLanguage& Language) {
    QString section;
    bool idRead = false;
    QStringView text(Contents);
    // A leading byte order mark would otherwise become part of the first line.
    if (text.startsWith(QChar(0xFEFF))) text = text.mid(1);
    for (QStringView line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QStringView trimmed = line.trimmed();
        // Lines starting with ';' or '#' are comments. Blank lines are skipped.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'))) continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            // Section names are trimmed, including the space inside the brackets, but their case
            // is kept. Only the three special sections are compared case-insensitively.
            section = trimmed.mid(1, trimmed.size() - 2).trimmed().toString();
            continue;
        }
        if (IsEngineMessagesSection(section) || IsLibraryMessagesSection(section)) {
            // A malformed entry, or one of a name no message has, is left out; the message then
            // stays English.
            const qsizetype eq = EntrySeparator(line);
            // eq of 0 means an empty key and -1 means no separator; both lines are dropped.
            if (eq <= 0) continue;
            const QString key = Unescape(line.left(eq).trimmed());
            const QString text = FilterRichText(Unescape(line.mid(eq + 1)));
            // Engine messages are added by name. Library messages are added with the key as
            // written.
            if (IsEngineMessagesSection(section))
                Language.EngineMessages->AddByName(key, text);
            else
                Language.EngineMessages->Add(key, text);
            continue;
        }
        // In ordinary sections the first '=' always separates, so keys cannot contain '=' but
        // values can. Lines before any section header are ignored.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || section.isEmpty()) continue;
        const QString key = line.left(eq).trimmed().toString();
        const QStringView value = line.mid(eq + 1);
        if (IsLanguageSection(section)) {
            if (key.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0) {
                Language.Name = Unescape(value).trimmed();
            } else if (key.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0) {
                bool ok = false;
                const int id = value.trimmed().toInt(&ok);
                // The ID must be 1..0xFFFF. The last ID line decides, so a later invalid ID leaves
                // the file rejected.
                idRead = ok && id > 0 && id <= 0xFFFF;
                if (idRead) Language.ID = id;
            }
            continue;
        }
        const qsizetype dot = key.indexOf(QLatin1Char('.'));
        // Keys need the "name.property" form with both parts non-empty. "Label1." and ".text" are
        // skipped.
        if (dot <= 0 || dot == key.size() - 1) continue;
        // Labels, hints and message boxes show these as rich text: only harmless markup stays.
        Language.Texts[section][key] =
            FilterRichText(IsItemsKey(key) ? SplitItems(value).join(ItemSeparator) : Unescape(value));
    }
    // A file counts as a language only with a valid ID and a non-empty name.
    return idRead && !Language.Name.isEmpty();
}

QString TLanguageManager::LanguageFileText(const QString& Name, int ID, const QList<TTranslatableText>& Texts) {
    QStringList sections;
    QHash<QString, QStringList> lines;
    QSet<QString> keys;
    for (const TTranslatableText& text : Texts) {
        // Only the first occurrence of each section/key pair is written. Sections appear in the
        // order of their first text.
        if (keys.contains(text.Section + QLatin1Char('/') + text.Key)) continue;
        keys.insert(text.Section + QLatin1Char('/') + text.Key);
        if (!lines.contains(text.Section)) sections << text.Section;
        QString value;
        if (IsItemsKey(text.Key)) {
            QStringList items = text.Text.split(ItemSeparator);
            for (QString& item : items) item = Escape(item, true);
            value = items.join(QLatin1Char('|'));
        } else {
            value = Escape(text.Text, false);
        }
        lines[text.Section] << text.Key + QLatin1Char('=') + value;
    }
    QString file = QStringLiteral("[Language]\nName=%1\nID=%2\n").arg(Name).arg(ID);
    for (const QString& section : sections)
        file += QStringLiteral("\n[") + section + QStringLiteral("]\n") + lines.value(section).join(QLatin1Char('\n')) +
                QLatin1Char('\n');
    // The engine message catalogue is always appended in its own order, so a translator sees every
    // message.
    file += QStringLiteral("\n[EngineMessages]\n");
    for (const TMessageEntry& entry : EngineMessageCatalogue())
        file += QString::fromUtf8(entry.Name) + QLatin1Char('=') + Escape(QString::fromUtf8(entry.Text), false) +
                QLatin1Char('\n');
    return file;
}

bool TLanguageManager::ReadLanguageFile(const QString& FileName, TLanguage& Language) {
    QFile file(FileName);
    // The size is checked before reading and again after reading one byte past the limit, which
    // also catches files whose reported size is not reliable.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileSize) return false;
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (bytes.size() > MaxFileSize) return false;
    TLanguage language;
    language.FileName = FileName;
    if (!ParseLanguageText(QString::fromUtf8(bytes), language)) return false;
    // The caller's Language is only replaced after a successful parse; on failure it is unchanged.
    Language = std::move(language);
    return true;
}

void TLanguageManager::ScanForLanguageFiles(const QString& Folder, const QString& Mask) {
    // The active language's file name is kept so it can be found again after the list is rebuilt.
    const QString activeFile = FLanguages[std::size_t(FActive)].FileName;
    // Only the built-in language survives. Files are then re-read, sorted by name, and unreadable
    // or invalid ones are left out.
    FLanguages.resize(1);
    const QDir dir(Folder);
    for (const QFileInfo& info : dir.entryInfoList({Mask}, QDir::Files | QDir::Readable, QDir::Name)) {
        TLanguage language;
        if (ReadLanguageFile(info.filePath(), language)) FLanguages.push_back(std::move(language));
    }
    int active = 0;
    for (int i = 1; i < LanguageCount() && !activeFile.isEmpty(); ++i)
        if (FLanguages[std::size_t(i)].FileName == activeFile) active = i;
    // Applies again when the index moved or when a file language is active, since its texts may
    // have changed. If the built-in stays active, nothing is reapplied.
    if (active != FActive || active > 0) SetLanguageIndex(active);
}

QString TLanguageManager::LanguageName(int Index) const {
    return Index >= 0 && Index < LanguageCount() ? FLanguages[std::size_t(Index)].Name : QString();
}

int TLanguageManager::LanguageID(int Index) const {
    return Index >= 0 && Index < LanguageCount() ? FLanguages[std::size_t(Index)].ID : -1;
}

int TLanguageManager::IndexOfLanguageID(int ID) const {
    for (int i = 0; i < LanguageCount(); ++i)
        if (FLanguages[std::size_t(i)].ID == ID) return i;
    return -1;
}

void TLanguageManager::SetLanguageID(int ID) { SetLanguageIndex(IndexOfLanguageID(ID)); }

void TLanguageManager::SetLanguageIndex(int Index) {
    // Any index out of range, including the -1 of an unknown ID, falls back to the built-in
    // language.
    FActive = Index >= 0 && Index < LanguageCount() ? Index : 0;
    SetEngineMessages(FActive == 0 ? nullptr : FLanguages[std::size_t(FActive)].EngineMessages);
    ApplyQtTranslations();
    // Every live form is updated before LanguageChanged is emitted, so listeners see the new
    // texts.
    for (QWidget* form : Forms()) ApplyTo(form);
    emit LanguageChanged();
}

void TLanguageManager::ApplyQtTranslations() {
    // The old translator is removed first, so switching to English leaves no earlier Qt
    // translation installed.
    if (FQtTranslator) {
        QCoreApplication::removeTranslator(FQtTranslator.get());
        FQtTranslator.reset();
    }
    const QLocale locale = LocaleOfLanguageID(ActiveLanguageID());
    // Numbers and sizes follow the interface language, not the desktop's.
    QLocale::setDefault(
        FActive == 0 || locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale);
    // No Qt translator is loaded for the built-in language, for English, or for an ID without a
    // locale.
    if (FActive == 0 || locale.language() == QLocale::C || locale.language() == QLocale::English) return;
    auto translator = std::make_unique<QTranslator>();
    const QStringList folders = {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders)
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator.get());
            FQtTranslator = std::move(translator);
            return;
        }
}

void TLanguageManager::AddForm(QWidget* Form) {
    // Null and already registered forms are ignored. With the built-in language active, a new form
    // already shows its built-in texts, so nothing needs to be written.
    if (!Form || Forms().contains(Form)) return;
    FForms.append(Form);
    if (FActive != 0) ApplyTo(Form);
}

void TLanguageManager::RemoveForm(QWidget* Form) { FForms.removeAll(Form); }

QString TLanguageManager::HomeSection(const QObject* Object) const {
    const QList<QWidget*> forms = Forms();
    // Walks up the parents. The nearest "lngSection" wins; otherwise the first registered form
    // above gives its class name. Returns empty if neither is found.
    for (const QObject* object = Object; object; object = object->parent()) {
        if (const QVariant home = object->property("lngSection"); home.isValid()) return home.toString();
        if (object->isWidgetType() && forms.contains(static_cast<QWidget*>(const_cast<QObject*>(object))))
            return SectionOf(static_cast<const QWidget*>(object));
    }
    return {};
}

QList<QWidget*> TLanguageManager::Forms() const {
    QList<QWidget*> forms;
    // FForms holds guarded pointers, so forms that were destroyed are silently left out.
    for (const QPointer<QWidget>& form : FForms)
        if (form) forms.append(form.data());
    return forms;
}

QList<TTranslatableText> TLanguageManager::CollectTranslatableTexts(QWidget* Form, const QList<QWidget*>& NestedForms) {
    QList<TTranslatableText> texts;
    if (Form) Collect(Form, Form, NestedForms, false, texts);
    return texts;
}

QList<TTranslatableText> TLanguageManager::TranslatableTexts(QWidget* Form) const {
    // Other registered forms inside this one are excluded, matching what ApplyTo writes for it.
    return CollectTranslatableTexts(Form, Forms());
}

const QStringList& TLanguageManager::NeverTranslatedMasks() {
    static const QStringList masks = {QStringLiteral("*.appstorage*"), QStringLiteral("*.storage*"),
                                      QStringLiteral("*.store*"), QStringLiteral("*.version"),
                                      QStringLiteral("*Font.Name")};
    return masks;
}

bool TLanguageManager::IsNeverTranslated(const QString& Path) {
    // The wildcard masks are compiled once and matched case-insensitively against the whole key.
    // "Edit1.version" matches "*.version", while "Edit1.versions" does not.
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> list;
        for (const QString& mask : NeverTranslatedMasks())
            list << QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                                       QRegularExpression::CaseInsensitiveOption);
        return list;
    }();
    for (const QRegularExpression& pattern : patterns)
        if (pattern.match(Path).hasMatch()) return true;
    return false;
}

void TLanguageManager::RememberBuiltIn(const TTranslatableText& Text) {
    // The first time an object is seen, its entry is removed again when the object is destroyed,
    // so a later object at the same address starts fresh.
    auto it = FBuiltIn.find(Text.Object);
    if (it == FBuiltIn.end()) {
        it = FBuiltIn.insert(Text.Object, {});
        connect(Text.Object, &QObject::destroyed, this, [this](QObject* Object) { FBuiltIn.remove(Object); });
    }
    // Only the first value per property is kept. This is the text the control held before any
    // translation was written, which is why ApplyTo remembers before it writes.
    if (!it->contains(Text.Property)) it->insert(Text.Property, Text.Text);
}

QString TLanguageManager::BuiltInText(const TTranslatableText& Text) const {
    return FBuiltIn.value(Text.Object).value(Text.Property);
}

void TLanguageManager::ApplyTo(QWidget* Form) {
    QList<TTranslatableText> texts;
    Collect(Form, Form, Forms(), true, texts);
    const TLanguage& language = FLanguages[std::size_t(FActive)];
    for (const TTranslatableText& text : texts) {
        RememberBuiltIn(text);
        const auto section = language.Texts.constFind(text.Section);
        // A key missing from the language, or a whole missing section, falls back to the
        // remembered built-in text.
        QString wanted = BuiltInText(text);
        if (section != language.Texts.constEnd()) wanted = section->value(text.Key, wanted);
        // Properties are written only when the text actually changes, so unchanged controls get no
        // needless updates.
        if (wanted != text.Text) WriteProperty(text.Object, text.Property, wanted);
    }
}

namespace {

struct TLanguageIDEntry {
    QLocale::Language Language;
    // For each language, entries with a territory come before the AnyTerritory entry, so
    // WindowsLanguageID finds the specific match first.
    QLocale::Territory Territory;  // AnyTerritory: the language's main ID
    int ID;
};

const TLanguageIDEntry LanguageIDs[] = {
    {QLocale::English, QLocale::UnitedKingdom, 2057},  {QLocale::English, QLocale::Australia, 3081},
    {QLocale::English, QLocale::Canada, 4105},         {QLocale::English, QLocale::AnyTerritory, 1033},
    {QLocale::German, QLocale::Austria, 3079},         {QLocale::German, QLocale::Switzerland, 2055},
    {QLocale::German, QLocale::AnyTerritory, 1031},    {QLocale::French, QLocale::Canada, 3084},
    {QLocale::French, QLocale::Belgium, 2060},         {QLocale::French, QLocale::Switzerland, 4108},
    {QLocale::French, QLocale::AnyTerritory, 1036},    {QLocale::Spanish, QLocale::Mexico, 2058},
    {QLocale::Spanish, QLocale::AnyTerritory, 3082},   {QLocale::Italian, QLocale::AnyTerritory, 1040},
    {QLocale::Dutch, QLocale::Belgium, 2067},          {QLocale::Dutch, QLocale::AnyTerritory, 1043},
    {QLocale::Portuguese, QLocale::Brazil, 1046},      {QLocale::Portuguese, QLocale::AnyTerritory, 2070},
    {QLocale::Polish, QLocale::AnyTerritory, 1045},    {QLocale::Russian, QLocale::AnyTerritory, 1049},
    {QLocale::Czech, QLocale::AnyTerritory, 1029},     {QLocale::Slovak, QLocale::AnyTerritory, 1051},
    {QLocale::Hungarian, QLocale::AnyTerritory, 1038}, {QLocale::Romanian, QLocale::AnyTerritory, 1048},
    {QLocale::Bulgarian, QLocale::AnyTerritory, 1026}, {QLocale::Croatian, QLocale::AnyTerritory, 1050},
    {QLocale::Slovenian, QLocale::AnyTerritory, 1060}, {QLocale::Ukrainian, QLocale::AnyTerritory, 1058},
    {QLocale::Greek, QLocale::AnyTerritory, 1032},     {QLocale::Turkish, QLocale::AnyTerritory, 1055},
    {QLocale::Danish, QLocale::AnyTerritory, 1030},    {QLocale::Swedish, QLocale::AnyTerritory, 1053},
    {QLocale::Finnish, QLocale::AnyTerritory, 1035},   {QLocale::NorwegianBokmal, QLocale::AnyTerritory, 1044},
    {QLocale::Japanese, QLocale::AnyTerritory, 1041},  {QLocale::Korean, QLocale::AnyTerritory, 1042},
    {QLocale::Chinese, QLocale::Taiwan, 1028},         {QLocale::Chinese, QLocale::HongKong, 3076},
    {QLocale::Chinese, QLocale::AnyTerritory, 2052},
};

}  // namespace

int TLanguageManager::WindowsLanguageID(const QLocale& Locale) {
    // The first matching entry wins. German in Austria hits its own entry before the German
    // AnyTerritory one, and German in Germany falls to the AnyTerritory entry. An unlisted
    // language gives -1.
    for (const TLanguageIDEntry& entry : LanguageIDs)
        if (entry.Language == Locale.language() &&
            (entry.Territory == QLocale::AnyTerritory || entry.Territory == Locale.territory()))
            return entry.ID;
    return -1;
}

QLocale TLanguageManager::LocaleOfLanguageID(int ID) {
    // An AnyTerritory entry yields a locale with no specific territory. An unknown ID yields the C
    // locale, which ApplyQtTranslations treats like English.
    for (const TLanguageIDEntry& entry : LanguageIDs)
        if (entry.ID == ID) return QLocale(entry.Language, entry.Territory);
    return QLocale::c();
}

QObject* CreateCodeTexts(QObject* Owner, const char* ObjectName, std::span<const TCodeText> Texts) {
    // The holder is a child of Owner and is freed with it. Its objectName becomes the "name" part
    // of each key.
    auto* Holder = new QObject(Owner);
    Holder->setObjectName(QString::fromLatin1(ObjectName));
    QStringList Names;
    for (const TCodeText& Entry : Texts) {
        Holder->setProperty(Entry.Name, QString::fromUtf8(Entry.Text));
        Names << QString::fromLatin1(Entry.Name);
    }
    // Each text becomes a dynamic property, and "lngProperties" lists exactly those names so
    // Collect reads and writes them and nothing else.
    Holder->setProperty("lngProperties", Names);
    return Holder;
}
