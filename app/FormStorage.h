#pragma once
// The stored options of the main window: one value per control property under
// QSettings("Kestrelbay", "Tessora"), group "Form2", named Control_Property.
//
// Integration: the main window owns one TFormStorage and finds its stored controls once,
// when its pages exist (before the Icon Wizard can lend them out). It calls Read once, at
// the first show of the main window or the Icon Wizard, and Write once when it closes;
// ReadPlacement/WritePlacement restore and keep the window geometry at the same points.
// TSettingsPage reads and writes "LanguageID" through ReadLanguageID/WriteLanguageID.
//
// Each value belongs to one control, looked up once by objectName in the scopes the owner
// names (its own pages, not the panels other parts embed in the window, which reuse names
// such as "RadioButton1" or "Panel1"). A name found nowhere, or more than once, has no
// control: its value is neither read nor written. Property kinds: Checked and Down are the check state of a button,
// ItemIndex the current index of a combo box, Text the text of a line edit, Value the value of
// a spin box, and Tag the dynamic property "Tag" of any widget.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <vector>

class QSettings;
class QWidget;

struct TStoredProperty {
    const char* Control;
    const char* Property;       // "Checked", "Down", "ItemIndex", "Text", "Value" or "Tag"
    QString ValueName() const;  // Control + "_" + Property
};

// Stored control name -> its control.
using TStoredControls = QHash<QString, QPointer<QWidget>>;

// Where the program keeps its settings, per user: QSettings(SettingsOrganization, SettingsApplication).
inline constexpr const char* SettingsOrganization = "Kestrelbay";
inline constexpr const char* SettingsApplication = "Tessora";

class TFormStorage {
public:
    // The default location; another organisation/application pair is only for callers
    // that must not touch the program's own settings.
    explicit TFormStorage(const QString& Organization = QString::fromLatin1(SettingsOrganization),
                          const QString& Application = QString::fromLatin1(SettingsApplication));
    ~TFormStorage();
    TFormStorage(const TFormStorage&) = delete;
    TFormStorage& operator=(const TFormStorage&) = delete;

    // The stored properties in the order in which they are written and read.
    static const std::vector<TStoredProperty>& StoredProperties();

    // The control of each stored value below Scopes, found exactly once among them.
    static TStoredControls FindStoredControls(const QList<QWidget*>& Scopes);

    // Sets every control from its stored value; a missing or unreadable value leaves the
    // control as it is.
    void Read(const TStoredControls& Controls);
    void Write(const TStoredControls& Controls);
    void Read(QWidget* Root) { Read(FindStoredControls({Root})); }
    void Write(QWidget* Root) { Write(FindStoredControls({Root})); }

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
