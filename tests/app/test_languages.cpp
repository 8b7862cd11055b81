// Interface languages: language files, switching the pages and back, the choice at start.
#include "FormStorage.h"
#include "IconOptionsPage.h"
#include "LanguageManager.h"
#include "SettingsPage.h"

#include "ColorButton.h"
#include "QtTestMain.h"
#include "SettingsSandbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The German texts expected by the fixture tests come from the 1031 file in this shipped folder.
const QString ShippedLanguages = QStringLiteral(TESSORA_SOURCE_DIR "/data/lang");

// An ASSERT in a void helper only returns from the helper: the calling test goes on, and the file
// is simply missing.
void WriteFile(const QString& FileName, const QByteArray& Contents) {
    QFile file(FileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Contents);
}

// Lines before the first section, a line without '=', a key without a dot and an empty key are all
// skipped, which leaves two texts. \n becomes a line break, a doubled backslash becomes one, and
// the trailing space is kept. In items an unescaped | separates entries as a line break, \| stays
// a literal bar, and the final | gives a trailing line break.
TEST(LanguageFile, ParsesNamesTextsAndEscapes) {
    TLanguage language;
    ASSERT_TRUE(TLanguageManager::ParseLanguageText(QString::fromUtf8("\xEF\xBB\xBF; comment\r\n"
                                                                      "stray=line before any section\r\n"
                                                                      "[Language]\r\n"
                                                                      "Name=Deutsch\r\n"
                                                                      "ID=1031\r\n"
                                                                      "[TForm]\r\n"
                                                                      "Label1.text=Zwei\\nZeilen \\\\ Ende \r\n"
                                                                      "no equals sign\r\n"
                                                                      "nodot=ignored\r\n"
                                                                      "=empty key\r\n"
                                                                      "Combo.items=A|B\\|C|\r\n"),
                                                    language));
    EXPECT_EQ(language.Name, "Deutsch");
    EXPECT_EQ(language.ID, 1031);
    const auto& texts = language.Texts.value(QStringLiteral("TForm"));
    EXPECT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.value(QStringLiteral("Label1.text")), "Zwei\nZeilen \\ Ende ");
    EXPECT_EQ(texts.value(QStringLiteral("Combo.items")), "A\nB|C\n");
}

// Each text lacks one requirement: no ID, no Name, a non-numeric ID, an ID of 70000, the header
// under another section, or nothing at all.
TEST(LanguageFile, RejectsFilesWithoutNameOrValidID) {
    for (const char* text : {"[Language]\nName=X\n", "[Language]\nID=1031\n", "[Language]\nName=X\nID=abc\n",
                             "[Language]\nName=X\nID=70000\n", "[Other]\nName=X\nID=1031\n", ""}) {
        TLanguage language;
        EXPECT_FALSE(TLanguageManager::ParseLanguageText(QString::fromUtf8(text), language)) << text;
    }
}

// Only .lng files directly in the folder, with a valid header, are kept. The broken, .txt,
// oversized and subfolder files are left out. huge.lng holds the header plus MaxFileSize filler
// bytes, so it exceeds the limit. The list is sorted by name after English, so Alpha comes before
// Beta although b.lng was written first.
TEST(LanguageFile, ScanTakesValidFilesOfTheFolderOnly) {
    QTemporaryDir dir;
    WriteFile(dir.filePath("b.lng"), "[Language]\nName=Beta\nID=1036\n");
    WriteFile(dir.filePath("a.lng"), "[Language]\nName=Alpha\nID=1031\n");
    WriteFile(dir.filePath("broken.lng"), "\x00\xff\xfe garbage");
    WriteFile(dir.filePath("c.txt"), "[Language]\nName=Text\nID=1040\n");
    QByteArray huge("[Language]\nName=Huge\nID=1049\n");
    huge.append(QByteArray(TLanguageManager::MaxFileSize, ';'));
    WriteFile(dir.filePath("huge.lng"), huge);
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    WriteFile(dir.filePath("sub/d.lng"), "[Language]\nName=Sub\nID=1043\n");

    TLanguageManager languages;
    languages.ScanForLanguageFiles(dir.path());
    ASSERT_EQ(languages.LanguageCount(), 3);
    EXPECT_EQ(languages.LanguageName(0), "English");  // built in, always first
    EXPECT_EQ(languages.LanguageName(1), "Alpha");
    EXPECT_EQ(languages.LanguageName(2), "Beta");
    EXPECT_EQ(languages.IndexOfLanguageID(1036), 2);
    // 1049 belongs only to the rejected oversized file, so no index is found for it.
    EXPECT_EQ(languages.IndexOfLanguageID(1049), -1);

    // Rescanning a missing folder clears the earlier files and leaves only the built-in entry.
    languages.ScanForLanguageFiles(dir.filePath("missing"));
    EXPECT_EQ(languages.LanguageCount(), 1);
}

// Storage paths, a Version property and a font name are fixed as never translated.
// Label1.versionText shows that "version" inside a longer property name does not count.
TEST(LanguageFile, NeverTranslatedPaths) {
    const std::pair<const char*, bool> cases[] = {{"JvFormStorage1.AppStorage", true},
                                                  {"Form.StoragePath", true},
                                                  {"Form.storeData", true},
                                                  {"Label9.Version", true},
                                                  {"Label1.Font.Name", true},
                                                  {"Label1.text", false},
                                                  {"Label1.versionText", false}};
    for (const auto& [path, never] : cases)
        EXPECT_EQ(TLanguageManager::IsNeverTranslated(QString::fromLatin1(path)), never) << path;
}

// The country matters as well as the language: de_DE and de_AT give different IDs. The "C" locale
// has no ID and gives -1.
TEST(LanguageFile, WindowsLanguageIDs) {
    const std::pair<const char*, int> cases[] = {{"de_DE", 1031}, {"de_AT", 3079}, {"en_US", 1033}, {"en_GB", 2057},
                                                 {"fr_FR", 1036}, {"es_ES", 3082}, {"pt_BR", 1046}, {"pt_PT", 2070},
                                                 {"pl_PL", 1045}, {"cs_CZ", 1029}, {"C", -1}};
    for (const auto& [name, id] : cases)
        EXPECT_EQ(TLanguageManager::WindowsLanguageID(QLocale(QString::fromLatin1(name))), id) << name;
}

// The two pages as the main window holds them.
class Languages : public ::testing::Test {
protected:
    // The root widget is registered as well as both pages. The settings page is pointed at the
    // shipped folder so LoadLanguages can find the German file.
    void SetUp() override {
        Manager.AddForm(&Root);
        Manager.AddForm(Options);
        Manager.AddForm(Settings);
        Settings->SetLanguageFolder(ShippedLanguages);
    }
    // findChild searches Root recursively, so controls of both pages are found by name. EXPECT
    // rather than ASSERT lets a missing name fail the test while returning null.
    template <class T = QWidget> T* Control(const char* Name) {
        T* control = Root.findChild<T*>(QString::fromLatin1(Name));
        EXPECT_NE(control, nullptr) << Name;
        return control;
    }
    QComboBox* LangCombo() { return Control<QComboBox>("LangCombo"); }

    // Before the storage opens it, so no value of an earlier test is cached.
    const QString SettingsFile = FreshSettingsFile(QStringLiteral("Kestrelbay"), QStringLiteral("TessoraLanguageTest"));
    TLanguageManager Manager;
    TFormStorage Storage{QStringLiteral("Kestrelbay"), QStringLiteral("TessoraLanguageTest")};
    // Members are destroyed in reverse order, so Root deletes both pages before Storage and
    // Manager, which the settings page refers to, are destroyed.
    QWidget Root;
    TIconOptionsPage* Options = new TIconOptionsPage(&Root);
    TSettingsPage* Settings = new TSettingsPage(Manager, Storage, &Root);
};

// The folder text and the filter choice are set before switching. This shows that translation
// leaves user data and the selected index alone.
TEST_F(Languages, SwitchingAndBackRestoresTheBuiltInTexts) {
    auto* folder = Control<QLineEdit>("JvDirectoryEdit1");
    folder->setText(QStringLiteral("/data/Custom"));
    auto* filters = Control<QComboBox>("cxComboBox1");
    filters->setCurrentIndex(7);
    auto* colour = Control<TColorButton>("JvOfficeColorButton1");

    // With -1 no user language is offered, so the built-in texts stay until SetLanguageID
    // switches.
    Settings->LoadLanguages(-1);
    Manager.SetLanguageID(1031);
    EXPECT_EQ(Control<QCheckBox>("CheckBox7")->text(), "Eigene Größe");
    EXPECT_EQ(Control<QCheckBox>("CheckBox10")->property("hint").toString(),
              "Falls nötig, wird das Bild verkleinert, damit es in die gewählte Symbolgröße passt.");
    EXPECT_EQ(filters->itemText(7), "Keiner");
    EXPECT_EQ(filters->currentIndex(), 7);
    EXPECT_EQ(colour->AutomaticCaption(), "Automatisch");
    EXPECT_EQ(colour->text(), "Automatisch");
    EXPECT_EQ(Control<QLabel>("Label25")->toolTip(), "Wählen Sie Ihre <b>bevorzugte Sprache</b>.");
    EXPECT_EQ(LangCombo()->itemText(1), "Deutsch");       // language names stay as they are
    EXPECT_EQ(folder->text(), "/data/Custom");            // data is never translated
    // Switching also sets the default QLocale, so numbers are formatted with a decimal comma.
    EXPECT_EQ(QLocale().toString(0.53, 'f', 2), "0,53");  // numbers as German writes them

    // There is no file for English, so the manager itself must bring back every built-in caption,
    // hint and item.
    Manager.SetLanguageID(TLanguageManager::BuiltInLanguageID);
    EXPECT_EQ(Control<QCheckBox>("CheckBox7")->text(), "Custom");
    EXPECT_EQ(Control<QCheckBox>("CheckBox10")->property("hint").toString(),
              "If appropriate, the Image will be shrinked to fit the selected Icon Resolution.");
    EXPECT_EQ(filters->itemText(7), "None");
    EXPECT_EQ(colour->text(), "Automatic");
    EXPECT_EQ(Control<QLabel>("Label1")->text(), "Width ");
    EXPECT_EQ(LangCombo()->itemText(0), "English");
    EXPECT_EQ(QLocale().toString(0.53, 'f', 2), "0.53");
}

// With nothing stored, LoadLanguages takes the user's language 1031 but writes nothing, so the
// storage still reads -1. A choice made in the combo is written at once, which a second storage
// object on the same settings confirms.
TEST_F(Languages, FirstStartTakesTheUsersLanguageWithoutStoringIt) {
    Settings->LoadLanguages(1031);
    EXPECT_EQ(Manager.ActiveLanguageID(), 1031);
    EXPECT_EQ(LangCombo()->currentText(), "Deutsch");
    EXPECT_EQ(Control<QCheckBox>("CheckBox7")->text(), "Eigene Größe");
    EXPECT_EQ(Storage.ReadLanguageID(), -1);

    LangCombo()->setCurrentIndex(0);
    Settings->LangComboPropertiesCloseUp();
    EXPECT_EQ(Control<QCheckBox>("CheckBox7")->text(), "Custom");
    TFormStorage fresh(QStringLiteral("Kestrelbay"), QStringLiteral("TessoraLanguageTest"));
    EXPECT_EQ(fresh.ReadLanguageID(), TLanguageManager::BuiltInLanguageID);  // stored at once

    Settings->LoadLanguages(1031);  // the stored choice wins over the user's language
    EXPECT_EQ(LangCombo()->currentIndex(), 0);
    EXPECT_EQ(Control<QCheckBox>("CheckBox7")->text(), "Custom");
}

// No shipped file carries 1049, so the stored choice is dropped for the built-in entry at index 0
// rather than for the user's 1031.
TEST_F(Languages, StoredLanguageWithoutFileFallsBackToBuiltIn) {
    Storage.WriteLanguageID(1049);
    Settings->LoadLanguages(1031);
    EXPECT_EQ(Manager.ActiveIndex(), 0);
    EXPECT_EQ(LangCombo()->currentIndex(), 0);
    EXPECT_EQ(Control<QCheckBox>("CheckBox7")->text(), "Custom");
}

// Qt's own dialog strings are checked with the non-native file dialog, so the labels come from Qt
// widgets. English is captured first and compared again after switching back, to show the German
// translation was removed.
TEST_F(Languages, QtsOwnDialogsFollowTheLanguage) {
    const auto Shown = [] {
        QMessageBox Box(QMessageBox::Warning, QString(), QString(), QMessageBox::Ok | QMessageBox::Cancel);
        QFileDialog Dialog;
        Dialog.setOption(QFileDialog::DontUseNativeDialog);
        return Box.button(QMessageBox::Cancel)->text() + "|" + Dialog.labelText(QFileDialog::LookIn) + "|" +
               Dialog.labelText(QFileDialog::Reject);
    };
    Settings->LoadLanguages(-1);
    const QString English = Shown();
    EXPECT_EQ(English, "Cancel|Look in:|Cancel");
    Manager.SetLanguageID(1031);
    EXPECT_EQ(Shown(), "Abbrechen|Suchen in:|Abbrechen");
    Manager.SetLanguageID(TLanguageManager::BuiltInLanguageID);
    EXPECT_EQ(Shown(), English);
}

// A form registered after the switch is translated at AddForm, without another SetLanguageID.
TEST_F(Languages, FormAddedLaterGetsTheActiveLanguage) {
    Settings->LoadLanguages(-1);
    Manager.SetLanguageID(1031);
    TIconOptionsPage late;
    Manager.AddForm(&late);
    EXPECT_EQ(late.findChild<QCheckBox*>("CheckBox7")->text(), "Eigene Größe");
}

}  // namespace
