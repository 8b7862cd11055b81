// Every shipped language file against every form of the program: each text a form shows has
// a translation, and none is left over for a control that is gone; each message of the
// engine's and util's catalogues has one with the same placeholders. The English template for
// new translations holds exactly the built-in texts.
#include "EngineMessages.h"
#include "LanguageManager.h"
#include "ManualFadeClock.h"
#include "QtTestMain.h"
#include "SettingsPage.h"
#include "SettingsSandbox.h"
#include "engine/Messages.h"
#include "fParamListBox.h"
#include "fTessora.h"
#include "online/RichText.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const QString LanguageFolder = QStringLiteral(TESSORA_SOURCE_DIR "/data/lang");
const QString TemplateFile = LanguageFolder + QStringLiteral("/English.template");
const char* const TemplateHeader =
    "; Tessora interface texts in English, as built into the program: the template of a new\n"
    "; translation. Save a copy as data/lang/<Language>.lng, set Name and ID (the Windows\n"
    "; language ID) and translate the right-hand sides, keeping each %1 to %9. The image\n"
    "; libraries' texts are not here: take the [LibraryMessages] section of a shipped\n"
    "; translation.\n";

std::vector<std::string> ShippedLanguageFiles() {
    std::vector<std::string> Files;
    for (const QString& Name : QDir(LanguageFolder).entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name))
        Files.push_back(Name.toStdString());
    return Files;
}

// Every form the main window registers with its language manager, with those it makes on
// first use made now.
class TEveryForm {
public:
    TEveryForm() {
        Main.SetFadeClock(Clock.Clock());
        // Neither an ad nor an update check leaves the machine.
        Main.SettingsPage()->findChild<QCheckBox*>(QStringLiteral("HTMLCheckBox1"))->setChecked(true);
        Main.SettingsPage()->findChild<QCheckBox*>(QStringLiteral("cxCheckBox9"))->setChecked(false);
        Main.FormActivate();
        Main.ShowAboutWindow();
        Main.AddImagesFromFolder();
        Main.CreateIconWizard();
        // Registered while the folder view's list editor is open.
        Main.Languages().AddForm(&ListEditor);
    }
    QList<TTranslatableText> Texts() {
        QList<TTranslatableText> Texts;
        for (QWidget* Form : Main.Languages().Forms()) Texts << Main.Languages().TranslatableTexts(Form);
        return Texts;
    }

private:
    const QString SettingsFolder = SandboxSettingsFolder();
    TManualFadeClock Clock;
    TTessoraMainForm Main;
    TParamListBox ListEditor;
};

class LanguageCoverage : public ::testing::TestWithParam<std::string> {};

TEST_P(LanguageCoverage, EveryTextOfEveryFormIsTranslatedAndNoneIsLeftOver) {
    TLanguage Language;
    ASSERT_TRUE(
        TLanguageManager::ReadLanguageFile(LanguageFolder + "/" + QString::fromStdString(GetParam()), Language));
    EXPECT_NE(Language.ID, TLanguageManager::BuiltInLanguageID);
    TEveryForm Forms;
    const QList<TTranslatableText> Texts = Forms.Texts();
    ASSERT_GT(Texts.size(), 300);
    QSet<QString> Wanted, Sections;
    for (const TTranslatableText& Text : Texts) {
        Wanted << Text.Section + "/" + Text.Key;
        Sections << Text.Section;
        EXPECT_TRUE(Language.Texts.value(Text.Section).contains(Text.Key))
            << "misses [" << Text.Section.toStdString() << "] " << Text.Key.toStdString() << "="
            << Text.Text.toStdString();
    }
    for (auto Section = Language.Texts.cbegin(); Section != Language.Texts.cend(); ++Section) {
        EXPECT_TRUE(Sections.contains(Section.key())) << "a section of no form: " << Section.key().toStdString();
        for (auto Key = Section->cbegin(); Key != Section->cend(); ++Key)
            EXPECT_TRUE(Wanted.contains(Section.key() + "/" + Key.key()))
                << "a text for no control: [" << Section.key().toStdString() << "] " << Key.key().toStdString();
    }
}

// The [EngineMessages] entries of a language file as they are written, name to text.
QMap<QString, QString> EngineMessageEntries(const QString& FileName, QStringList& Repeated) {
    QFile File(FileName);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly));
    QMap<QString, QString> Entries;
    bool InSection = false;
    for (QString Line : QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'))) {
        Line = Line.trimmed();
        if (Line.startsWith(QLatin1Char('['))) InSection = Line == QLatin1String("[EngineMessages]");
        const qsizetype Eq = Line.indexOf(QLatin1Char('='));
        if (!InSection || Line.startsWith(QLatin1Char(';')) || Eq <= 0) continue;
        if (Entries.contains(Line.left(Eq))) Repeated << Line.left(Eq);
        Entries.insert(Line.left(Eq), Line.mid(Eq + 1));
    }
    return Entries;
}

TEST_P(LanguageCoverage, EveryEngineMessageIsTranslatedWithExactlyItsPlaceholders) {
    QStringList Repeated;
    QMap<QString, QString> Entries =
        EngineMessageEntries(LanguageFolder + "/" + QString::fromStdString(GetParam()), Repeated);
    EXPECT_TRUE(Repeated.isEmpty()) << "given twice: " << Repeated.join(QLatin1String(", ")).toStdString();
    for (const TMessageEntry& Entry : EngineMessageCatalogue()) {
        const QString Name = QString::fromUtf8(Entry.Name);
        const auto Found = Entries.constFind(Name);
        if (Found == Entries.constEnd()) {
            ADD_FAILURE() << "misses [EngineMessages] " << Entry.Name << "=" << Entry.Text;
            continue;
        }
        EXPECT_EQ(MessagePlaceholders(Found->toStdString()), MessagePlaceholders(Entry.Text))
            << Entry.Name << "=" << Found->toStdString() << " for \"" << Entry.Text << "\"";
        Entries.erase(Found);
    }
    EXPECT_TRUE(Entries.isEmpty()) << "no message is named " << Entries.keys().join(QLatin1String(", ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shipped, LanguageCoverage, ::testing::ValuesIn(ShippedLanguageFiles()),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             return QFileInfo(QString::fromStdString(Info.param)).baseName().toStdString();
                         });

// The template is made from the forms as they are; set TESSORA_WRITE_LANGUAGE_TEMPLATE to
// write it anew after a change of the interface.
TEST(LanguageTemplate, TheShippedEnglishTemplateHoldsTheBuiltInTextOfEveryForm) {
    TEveryForm Forms;
    const QList<TTranslatableText> Texts = Forms.Texts();
    const QString Made =
        QString::fromLatin1(TemplateHeader) +
        TLanguageManager::LanguageFileText(QStringLiteral("English"), TLanguageManager::BuiltInLanguageID, Texts);
    QFile File(TemplateFile);
    if (qEnvironmentVariableIsSet("TESSORA_WRITE_LANGUAGE_TEMPLATE")) {
        ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        File.write(Made.toUtf8());
        File.close();
    }
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QString Shipped = QString::fromUtf8(File.readAll());
    EXPECT_TRUE(Shipped == Made) << "English.template is out of date: run this test with "
                                    "TESSORA_WRITE_LANGUAGE_TEMPLATE=1";

    // Read as a language file it gives back every built-in text, its markup as any
    // translation's is kept.
    TLanguage Template;
    ASSERT_TRUE(TLanguageManager::ParseLanguageText(Shipped, Template));
    for (const TTranslatableText& Text : Texts)
        EXPECT_EQ(Template.Texts.value(Text.Section).value(Text.Key).toStdString(),
                  FilterRichText(Text.Text).toStdString())
            << "[" << Text.Section.toStdString() << "] " << Text.Key.toStdString();
    // The engine's messages are there too, each given as it is in English.
    const QString Truncated = QString::fromUtf8(MessageText(TMsg::FileTruncated));
    EXPECT_TRUE(Shipped.contains(QLatin1String("\nFileTruncated=") + Truncated + QLatin1Char('\n')));
    EXPECT_EQ(Template.EngineMessages->Count(), int(EngineMessageCatalogue().size()));
    EXPECT_EQ(Template.EngineMessages->Translate(QLatin1String("PNG: ") + Truncated),
              QLatin1String("PNG: ") + Truncated);
}

}  // namespace
