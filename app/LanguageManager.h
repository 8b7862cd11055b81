#pragma once
// Interface languages: reads the *.lng language files and applies their texts to the
// registered forms; the built-in texts of the forms are always language 0.
//
// Language file (UTF-8, INI-like; lines starting with ';' or '#' are comments):
//   [Language]
//   Name=Deutsch
//   ID=1031                      the Windows language ID
//   [TIconOptionsPage]           one section per form class (the class name of a form)
//   CheckBox1.text=Wie Quelle    objectName.property=text
// Texts keep only the markup FilterRichText allows (no images). In a text, \n stands for a line break and \\ for a
// backslash. The entries of a fixed combo box list are the property "items", separated by | (a literal bar is \|). The
// sections [EngineMessages] and [LibraryMessages] translate the engine's messages (see EngineMessages.h): the keys of
// the first are the names of the catalogues' entries, those of the second the image libraries' English texts, an
// equals sign in one written \=.
//
// Translated properties: text (buttons, labels), title (group boxes, menus), toolTip,
// placeholderText, windowTitle, accessibleName, the dynamic property "hint" (the HTML hint shown in the
// main window's hint panel), "items" of combo boxes that are not editable, the text of
// actions. An object whose dynamic property "lngProperties" (a QStringList) is set has
// exactly those properties and "hint" translated instead (an empty list keeps the items
// of a list of language names). Paths matching NeverTranslatedMasks() are never touched.
// The dynamic property "lngSection" of an object names the section of it and everything
// below it, wherever it is placed.
//
// Integration: the main window owns one TLanguageManager and registers every form with
// AddForm (itself, each embedded page, the Icon Wizard, ...); a form added while another
// language is active gets that language at once. Nested forms keep their own section.
//
// Qt's own texts (file dialog, message box buttons, colour dialog) follow the active
// language through qtbase's catalogue, looked up in "translations" beside the program and
// then in Qt's translations folder; without one they stay English.
#include "EngineMessages.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QStringList>
#include <span>

#include <memory>
#include <vector>

class QTranslator;
class QWidget;

// One translatable text of a form.
struct TTranslatableText {
    QObject* Object;
    QString Section;  // the form class
    QString Key;      // objectName.property
    QString Property;
    QString Text;
};

struct TLanguage {
    QString Name;
    int ID = 0;
    QString FileName;                               // empty for the built-in language
    QHash<QString, QHash<QString, QString>> Texts;  // section -> key -> text
    std::shared_ptr<TEngineMessages> EngineMessages = std::make_shared<TEngineMessages>();
};

class TLanguageManager : public QObject {
    Q_OBJECT
public:
    // A language file above this size is not read.
    static constexpr qint64 MaxFileSize = 1024 * 1024;
    static constexpr int BuiltInLanguageID = 1033;

    explicit TLanguageManager(QObject* Parent = nullptr);
    ~TLanguageManager() override;

    // Replaces the file languages by the *.lng files of Folder (not its sub-folders),
    // sorted by file name; unreadable or malformed files are left out.
    void ScanForLanguageFiles(const QString& Folder, const QString& Mask = QStringLiteral("*.lng"));
    // Reads one language file; false when it is too big, unreadable or lacks a name or ID.
    static bool ReadLanguageFile(const QString& FileName, TLanguage& Language);
    // Parses the contents of a language file (see the header comment for the format).
    static bool ParseLanguageText(const QString& Contents, TLanguage& Language);
    // A language file named Name with ID that holds Texts, one section per form in the order
    // first met, each key once, then [EngineMessages] with every catalogue entry's English
    // text; ParseLanguageText reads the same texts back. Written from the built-in texts it is
    // the template of a new translation.
    static QString LanguageFileText(const QString& Name, int ID, const QList<TTranslatableText>& Texts);

    int LanguageCount() const { return int(FLanguages.size()); }
    QString LanguageName(int Index) const;
    int LanguageID(int Index) const;
    const TLanguage& Language(int Index) const { return FLanguages.at(std::size_t(Index)); }
    // First language with this ID, -1 when none.
    int IndexOfLanguageID(int ID) const;
    int ActiveIndex() const { return FActive; }
    int ActiveLanguageID() const { return LanguageID(FActive); }

    // Switches every registered form to the language; an unknown ID or index switches to
    // the built-in language.
    void SetLanguageID(int ID);
    void SetLanguageIndex(int Index);

    void AddForm(QWidget* Form);
    void RemoveForm(QWidget* Form);
    // The registered forms that still exist, in the order added.
    QList<QWidget*> Forms() const;
    // The section of the registered form that holds Object (its nearest registered
    // ancestor, Object included); empty when none does. A control lent to another form
    // keeps this section in its dynamic property "lngSection".
    QString HomeSection(const QObject* Object) const;

    // Every translatable text below Form (itself included), in tree order; forms nested in
    // it that are registered here are left out, they have their own section.
    QList<TTranslatableText> TranslatableTexts(QWidget* Form) const;
    static QList<TTranslatableText> CollectTranslatableTexts(QWidget* Form, const QList<QWidget*>& NestedForms = {});
    static const QStringList& NeverTranslatedMasks();
    static bool IsNeverTranslated(const QString& Path);

    // The user's language as a Windows language ID, -1 when the locale has no known ID.
    static int WindowsLanguageID(const QLocale& Locale);
    static int UserDefaultLanguageID() { return WindowsLanguageID(QLocale::system()); }
    // The locale of a Windows language ID; QLocale::C when the ID is not known.
    static QLocale LocaleOfLanguageID(int ID);

signals:
    void LanguageChanged();

private:
    void ApplyTo(QWidget* Form);
    void RememberBuiltIn(const TTranslatableText& Text);
    QString BuiltInText(const TTranslatableText& Text) const;
    void ApplyQtTranslations();

    std::vector<TLanguage> FLanguages;
    int FActive = 0;
    QList<QPointer<QWidget>> FForms;
    QHash<QObject*, QHash<QString, QString>> FBuiltIn;  // object -> property -> built-in text
    std::unique_ptr<QTranslator> FQtTranslator;         // installed while it is set
};

// A text a form shows from code, by name, with its built-in (English) wording.
struct TCodeText {
    const char* Name;
    const char* Text;
};

// One hidden child of Owner, named ObjectName, holding Texts as properties, so the language
// files reach them like every control text; read them with property(Name).
QObject* CreateCodeTexts(QObject* Owner, const char* ObjectName, std::span<const TCodeText> Texts);
