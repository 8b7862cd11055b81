/*
 * Saves and restores a fixed list of control properties, the window geometry and a language ID in
 * the "Form2" group of QSettings. StoredProperties names each control by object name together with
 * the property to keep. FindStoredControls maps those names to widgets, and Read and Write go
 * through that map, converting each value by property kind in ReadValue and WriteValue. Keys take
 * the form "Control_Property". Reads sync first so changes on disk are seen, and writes sync
 * afterwards to flush. A stored value that does not parse or is out of range leaves its control as
 * it is.
 */
#include "FormStorage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QVariant>
#include <QWidget>

namespace {

const QString GroupName = QStringLiteral("Form2");
const QString PlacementValue = QStringLiteral("FormPlacement");
const QString LanguageValue = QStringLiteral("LanguageID");

// A stored folder longer than this is not a path anyone typed; it is ignored.
constexpr qsizetype MaxStoredTextLength = 32767;

// "Down" is handled exactly like "Checked": both become the checked state of a QAbstractButton.
bool IsTickProperty(const QString& Property) {
    return Property == QLatin1String("Checked") || Property == QLatin1String("Down");
}

// On failure Result keeps the caller's value, so a stored "abc" changes nothing.
bool ReadInteger(const QVariant& Value, int& Result) {
    bool ok = false;
    const int v = Value.toInt(&ok);
    if (ok) Result = v;
    return ok;
}

bool ReadTick(const QVariant& Value, bool& Tick) {
    // A stored value that cannot be turned into a string counts as no tick, and the button is left
    // alone.
    if (!Value.canConvert<QString>()) return false;
    return TFormStorage::ParseTick(Value.toString(), Tick);
}

void ReadValue(QWidget* Control, const QString& Property, const QVariant& Value) {
    if (IsTickProperty(Property)) {
        auto* button = qobject_cast<QAbstractButton*>(Control);
        bool tick = false;
        if (button && ReadTick(Value, tick)) button->setChecked(tick);
    } else if (Property == QLatin1String("ItemIndex")) {
        auto* combo = qobject_cast<QComboBox*>(Control);
        int index = 0;
        // Example: a stored 5 with three items, or -1, leaves the combo box unchanged.
        if (combo && ReadInteger(Value, index) && index >= 0 && index < combo->count()) combo->setCurrentIndex(index);
    } else if (Property == QLatin1String("Text")) {
        auto* edit = qobject_cast<QLineEdit*>(Control);
        if (edit && Value.canConvert<QString>()) {
            const QString text = Value.toString();
            if (text.size() <= MaxStoredTextLength) edit->setText(text);
        }
    } else if (Property == QLatin1String("Tag")) {
        int tag = 0;
        // Tag is a dynamic property, so it fits any widget type and needs no cast.
        if (ReadInteger(Value, tag)) Control->setProperty("Tag", tag);
    } else if (Property == QLatin1String("Value")) {
        // Out of range values are brought into the spin box's range by the box itself.
        auto* spin = qobject_cast<QSpinBox*>(Control);
        int value = 0;
        if (spin && ReadInteger(Value, value)) spin->setValue(value);
    }
}

// Gives false when the control cannot carry the property (nothing is written then).
bool WriteValue(QWidget* Control, const QString& Property, QVariant& Value) {
    if (IsTickProperty(Property)) {
        auto* button = qobject_cast<QAbstractButton*>(Control);
        if (!button) return false;
        // These words are among those ParseTick accepts, so a written tick always reads back.
        Value = button->isChecked() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    } else if (Property == QLatin1String("ItemIndex")) {
        auto* combo = qobject_cast<QComboBox*>(Control);
        if (!combo) return false;
        Value = combo->currentIndex();
    } else if (Property == QLatin1String("Text")) {
        auto* edit = qobject_cast<QLineEdit*>(Control);
        if (!edit) return false;
        Value = edit->text();
    } else if (Property == QLatin1String("Tag")) {
        // A control without a Tag property writes 0, because an invalid QVariant converts to 0.
        Value = Control->property("Tag").toInt();
    } else if (Property == QLatin1String("Value")) {
        auto* spin = qobject_cast<QSpinBox*>(Control);
        if (!spin) return false;
        Value = spin->value();
    } else {
        return false;
    }
    return true;
}

}  // namespace

QString TStoredProperty::ValueName() const {
    // Example: {"CheckBox1", "Checked"} gives the key "CheckBox1_Checked".
    return QString::fromLatin1(Control) + QLatin1Char('_') + QString::fromLatin1(Property);
}

TFormStorage::TFormStorage(const QString& Organization, const QString& Application)
    : FSettings(new QSettings(Organization, Application)) {}

TFormStorage::~TFormStorage() { delete FSettings; }

const std::vector<TStoredProperty>& TFormStorage::StoredProperties() {
    // The list is built once, on the first call, and its order is the order in which values are
    // read and written.
    static const std::vector<TStoredProperty> properties = {
        {"CheckBox1", "Checked"},
        {"CheckBox10", "Checked"},
        {"CheckBox11", "Checked"},
        {"CheckBox2", "Checked"},
        {"CheckBox3", "Checked"},
        {"CheckBox4", "Checked"},
        {"CheckBox5", "Checked"},
        {"CheckBox6", "Checked"},
        {"CheckBox7", "Checked"},
        {"CheckBox8", "Checked"},
        {"CheckBox9", "Checked"},
        {"cxCheckBox1", "Checked"},
        {"cxCheckBox2", "Checked"},
        {"cxCheckBox3", "Checked"},
        {"cxCheckBox4", "Checked"},
        {"cxCheckBox5", "Checked"},
        {"cxCheckBox6", "Checked"},
        {"cxCheckBox7", "Checked"},
        {"cxCheckBox8", "Checked"},
        {"cxCheckBoxSoftAlpha", "Checked"},
        {"RadioButton1", "Checked"},
        {"RadioButton2", "Checked"},
        {"RadioButton3", "Checked"},
        {"RadioButton4", "Checked"},
        {"RadioButton5", "Checked"},
        {"AdvGlowButton12", "Down"},
        {"cxComboBox1", "ItemIndex"},
        {"JvDirectoryEdit1", "Text"},
        {"JvImage1", "Tag"},
        {"Panel1", "Tag"},
        {"cxCheckBox9", "Checked"},
        {"CheckBox256", "Checked"},
        {"CheckBoxPng256", "Checked"},
        {"cxCheckBoxLinear", "Checked"},
        {"MaxPixelsSpin", "Value"},
        {"CheckBoxCursor", "Checked"},
        {"HotspotXSpin", "Value"},
        {"cxCheckBoxSharpen", "Checked"},
        {"HotspotYSpin", "Value"},
        {"CheckBoxIcns", "Checked"},
        {"CheckBoxFavicon", "Checked"},
    };
    return properties;
}

bool TFormStorage::ParseTick(const QString& Text, bool& Value) {
    // Case and surrounding spaces are ignored, so " yes " gives true. Anything else, such as "1",
    // returns false and leaves Value unchanged.
    const QString t = Text.trimmed().toUpper();
    if (t == QLatin1String("TRUE") || t == QLatin1String("YES") || t == QLatin1String("Y")) {
        Value = true;
        return true;
    }
    if (t == QLatin1String("FALSE") || t == QLatin1String("NO") || t == QLatin1String("N")) {
        Value = false;
        return true;
    }
    return false;
}

TStoredControls TFormStorage::FindStoredControls(const QList<QWidget*>& Scopes) {
    TStoredControls controls;
    // A name found nowhere, or found more than once (for example in two scopes, or in a scope
    // listed twice), is left out of the map and so is never read or written.
    for (const TStoredProperty& p : StoredProperties()) {
        const QString name = QString::fromLatin1(p.Control);
        QList<QWidget*> found;
        for (QWidget* scope : Scopes) {
            if (!scope) continue;
            if (scope->objectName() == name) found << scope;
            found << scope->findChildren<QWidget*>(name);
        }
        if (found.size() == 1) controls.insert(name, found.first());
    }
    return controls;
}

void TFormStorage::Read(const TStoredControls& Controls) {
    FSettings->sync();
    FSettings->beginGroup(GroupName);
    for (const TStoredProperty& p : StoredProperties()) {
        const QString name = p.ValueName();
        // A missing key leaves the control as the interface set it, until the first Write stores a
        // value.
        if (!FSettings->contains(name)) continue;
        // For a name missing from the map, value() gives nullptr and the entry is skipped.
        QWidget* control = Controls.value(QString::fromLatin1(p.Control));
        if (control) ReadValue(control, QString::fromLatin1(p.Property), FSettings->value(name));
    }
    FSettings->endGroup();
}

void TFormStorage::Write(const TStoredControls& Controls) {
    FSettings->beginGroup(GroupName);
    for (const TStoredProperty& p : StoredProperties()) {
        QWidget* control = Controls.value(QString::fromLatin1(p.Control));
        QVariant value;
        if (control && WriteValue(control, QString::fromLatin1(p.Property), value))
            FSettings->setValue(p.ValueName(), value);
    }
    FSettings->endGroup();
    // Syncing right after the writes puts the values on disk at once rather than at some later
    // point.
    FSettings->sync();
}

bool TFormStorage::ReadPlacement(QWidget* Window) {
    if (!Window) return false;
    FSettings->sync();
    const QVariant value = FSettings->value(GroupName + QLatin1Char('/') + PlacementValue);
    // A missing key gives an invalid QVariant; that and any other non-byte-array value return
    // false without touching the window.
    if (value.typeId() != QMetaType::QByteArray) return false;
    return Window->restoreGeometry(value.toByteArray());
}

void TFormStorage::WritePlacement(QWidget* Window) {
    if (!Window) return;
    FSettings->setValue(GroupName + QLatin1Char('/') + PlacementValue, Window->saveGeometry());
    FSettings->sync();
}

int TFormStorage::ReadLanguageID() {
    FSettings->sync();
    int id = -1;
    if (!ReadInteger(FSettings->value(GroupName + QLatin1Char('/') + LanguageValue), id)) return -1;
    // An ID outside 0..65535 is reported as -1, like a missing one.
    return id >= 0 && id <= 0xFFFF ? id : -1;
}

void TFormStorage::WriteLanguageID(int LanguageID) {
    // Only the low 16 bits are kept: 70000 is stored as 4464, and -1 as 65535, which
    // ReadLanguageID then returns as a valid ID.
    FSettings->setValue(GroupName + QLatin1Char('/') + LanguageValue, LanguageID & 0xFFFF);
    FSettings->sync();
}
