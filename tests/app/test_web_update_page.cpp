// The "Life Update" page as the main window registers it with the language manager.
#include "LanguageManager.h"
#include "QtTestMain.h"
#include "online/UpdatePanel.h"
#include "online/fUpdateEmail.h"
#include "online/fUpdateStart.h"
#include "online/fWebUpdateForm.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// The page gets the name Tessora as its last argument; the test then puts back translated texts
// that hold both placeholder forms, $AppName and [APPNAME], in the state a language switch leaves
// them.
TEST(WebUpdatePage, AFreshTranslationGetsTheApplicationNameAgain) {
    QWidget Host;
    TWebUpdateForm* Page =
        ShowWebUpdate(&Host, &Host, QStringLiteral("http://127.0.0.1:9/none"), {}, false, QStringLiteral("Tessora"));
    auto* Title = Page->findChild<QLabel*>(QStringLiteral("Label4"));
    Title->setText(QStringLiteral("$AppName-Aktualisierungen"));  // as a language switch leaves it
    Page->StartPanel()->Label2->setText(QStringLiteral("Laden Sie die neuesten $AppName-Aktualisierungen herunter."));
    Page->StartPanel()->EmailForm->AppCheckBox->setText(
        QStringLiteral("Benachrichtigen Sie mich über Aktualisierungen von [APPNAME]"));
    // RefreshTexts has to replace both placeholder forms in the title, the start panel's label and
    // the e-mail form's check box, not only in the title.
    Page->RefreshTexts();
    EXPECT_EQ(Title->text(), "Tessora-Aktualisierungen");
    EXPECT_EQ(Page->StartPanel()->EmailForm->AppCheckBox->text(),
              "Benachrichtigen Sie mich über Aktualisierungen von Tessora");
    EXPECT_EQ(Page->StartPanel()->Label2->text(), "Laden Sie die neuesten Tessora-Aktualisierungen herunter.");
}

}  // namespace
