// The "Life Update" page as the main window registers it with the language manager.
#include "LanguageManager.h"
#include "QtTestMain.h"
#include "online/UpdatePanel.h"
#include "online/fUpdateEmail.h"
#include "online/fUpdateStart.h"
#include "online/fWebUpdateForm.h"

#include <QLabel>
#include <QSet>

#include <gtest/gtest.h>

namespace {

TEST(WebUpdatePage, ShippedGermanCoversEveryTextOfThePageAndItsPanels) {
    TLanguage German;
    ASSERT_TRUE(TLanguageManager::ReadLanguageFile(QStringLiteral(TESSORA_SOURCE_DIR "/data/lang/German.lng"), German));
    QWidget Host;
    // Created but never checking: no automatic check, and no address that could be reached.
    TWebUpdateForm* Page =
        ShowWebUpdate(&Host, &Host, QStringLiteral("http://127.0.0.1:9/none"), {}, false, QStringLiteral("Tessora"));
    TLanguageManager Manager;
    const QList<QWidget*> Forms = Page->Forms();
    for (QWidget* Form : Forms) Manager.AddForm(Form);

    QSet<QString> Wanted, Sections;
    for (QWidget* Form : Forms)
        for (const TTranslatableText& Text : Manager.TranslatableTexts(Form)) {
            Wanted << Text.Section + "/" + Text.Key;
            Sections << Text.Section;
            EXPECT_TRUE(German.Texts.value(Text.Section).contains(Text.Key))
                << "German.lng misses [" << Text.Section.toStdString() << "] " << Text.Key.toStdString() << "="
                << Text.Text.toStdString();
        }
    for (const QString& Section : Sections) {
        const auto Texts = German.Texts.value(Section);
        for (auto Key = Texts.cbegin(); Key != Texts.cend(); ++Key)
            EXPECT_TRUE(Wanted.contains(Section + "/" + Key.key()))
                << "German.lng has a text for no control: [" << Section.toStdString() << "] "
                << Key.key().toStdString();
    }
}

TEST(WebUpdatePage, AFreshTranslationGetsTheApplicationNameAgain) {
    QWidget Host;
    TWebUpdateForm* Page =
        ShowWebUpdate(&Host, &Host, QStringLiteral("http://127.0.0.1:9/none"), {}, false, QStringLiteral("Tessora"));
    auto* Title = Page->findChild<QLabel*>(QStringLiteral("Label4"));
    Title->setText(QStringLiteral("$AppName-Aktualisierungen"));  // as a language switch leaves it
    Page->StartPanel()->Label2->setText(QStringLiteral("Laden Sie die neuesten $AppName-Aktualisierungen herunter."));
    Page->StartPanel()->EmailForm->AppCheckBox->setText(
        QStringLiteral("Benachrichtigen Sie mich über Aktualisierungen von [APPNAME]"));
    Page->RefreshTexts();
    EXPECT_EQ(Title->text(), "Tessora-Aktualisierungen");
    EXPECT_EQ(Page->StartPanel()->EmailForm->AppCheckBox->text(),
              "Benachrichtigen Sie mich über Aktualisierungen von Tessora");
    EXPECT_EQ(Page->StartPanel()->Label2->text(), "Laden Sie die neuesten Tessora-Aktualisierungen herunter.");
}

}  // namespace
