#pragma once
// The stored options of the main window: one value per control property under
// QSettings("Kestrelbay", "Tessora"), group "Form2", named Control_Property.
//
// Integration: the main window owns one TFormStorage. It calls Read(this) once, at the first
// show of the main window or the Icon Wizard, and Write(this) once when it closes;
// ReadPlacement/WritePlacement restore and keep the window geometry at the same points.
// TSettingsPage reads and writes "LanguageID" through ReadLanguageID/WriteLanguageID.
//
// Controls are found by objectName below the given root, so a value whose control does
// not exist is skipped. Property kinds: Checked and Down are the check state of a button,
// ItemIndex the current index of a combo box, Text the text of a line edit, and Tag the
// dynamic property "Tag" of any widget.
#include <QString>

#include <vector>

class QSettings;
class QWidget;

struct TStoredProperty {
    const char* Control;
    const char* Property;       // "Checked", "Down", "ItemIndex", "Text" or "Tag"
    QString ValueName() const;  // Control + "_" + Property
};

class TFormStorage {
public:
    // The default location; another organisation/application pair is only for callers
    // that must not touch the program's own settings.
    explicit TFormStorage(const QString& Organization = QStringLiteral("Kestrelbay"),
                          const QString& Application = QStringLiteral("Tessora"));
    ~TFormStorage();
    TFormStorage(const TFormStorage&) = delete;
    TFormStorage& operator=(const TFormStorage&) = delete;

    // The stored properties in the order in which they are written and read.
    static const std::vector<TStoredProperty>& StoredProperties();

    // Sets every found control from its stored value; a missing or unreadable value
    // leaves the control as it is.
    void Read(QWidget* Root);
    void Write(QWidget* Root);

    // Window geometry, kept in the value "FormPlacement". Read gives false when there is
    // no usable stored geometry (the window then keeps its own).
    bool ReadPlacement(QWidget* Window);
    void WritePlacement(QWidget* Window);

    // The chosen interface language; -1 when none was stored or the value is not a
    // 16-bit language ID.
    int ReadLanguageID();
    // Stores the ID and flushes it to disk at once.
    void WriteLanguageID(int LanguageID);

    // A tick as stored: "TRUE"/"YES"/"Y" and "FALSE"/"NO"/"N" in any letter case.
    static bool ParseTick(const QString& Text, bool& Value);

private:
    QSettings* FSettings;
};
