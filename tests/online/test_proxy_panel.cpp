// The proxy panel of the "Life Update" page as a user fills it in, and the saved proxy
// carrying the update checks, against a loopback server acting as the proxy.
#include "FakePasswordStore.h"
#include "LoopbackHttpServer.h"
#include "TestSigner.h"
#include "online/fUpdateNone.h"
#include "online/fUpdateProxy.h"
#include "online/fUpdateStart.h"
#include "online/fWebUpdateForm.h"
#include "online/kbsLifeUpdate.h"
#include "support/LongestTimerGap.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// An origin that does not exist: only a proxy can answer for it.
const QString InfoURL = QStringLiteral("http://updates.tessora.example/update.inf");

class ProxyPanel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        // This run's own settings file, so that no other test sees the proxy.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Folder.path());
        // Signed information offering nothing newer: every check ends with "No Updates available".
        SetUpdatePublicKey(Signer.PublicBase64());
        TUpdateOffer Old;
        Old.Version = "0.0.0.1";
        Old.Url = "http://updates.tessora.example/p";
        Server.Serve("/update.inf", Signer.Information(Old, "program"));
        Store = std::make_shared<TFakePasswordStore>();
    }
    void TearDown() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        SetUpdatePublicKey({});
    }
    // A new page, as after a start of the program.
    TWebUpdateForm* Restart() {
        Host = std::make_unique<QWidget>();
        Host->resize(640, 480);
        Host->show();
        TWebUpdateForm* Page =
            ShowWebUpdate(Host.get(), Host.get(), InfoURL, {}, false, QStringLiteral("Tessora"), Store);
        Page->InformUser = [this](const QString& Text) { Told << Text; };
        Settle(Page);
        return Page;
    }
    // Waits for the page's keyring work (it runs on a thread of its own).
    static void Settle(TWebUpdateForm* Page) {
        EXPECT_TRUE(QTest::qWaitFor([Page] { return !Page->KeyringPending(); }, 10000));
    }
    static bool Showing(TWebUpdateForm* Page, TUpdatePanel* Panel) {
        return QTest::qWaitFor([&] { return Page->CurrentPanel() == Panel && Panel->isVisible(); }, 10000);
    }
    // Clicks the round button itself: the control is wider than its caption.
    static void Choose(QRadioButton* Button) {
        QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(8, Button->height() / 2));
    }
    static void Fill(TUpdateProxyForm* Panel, const QString& Server, const QString& Port, const QString& User,
                     const QString& Password) {
        for (QLineEdit* Edit : {Panel->ServerEdit, Panel->PortEdit, Panel->UserEdit, Panel->PasswordEdit})
            Edit->clear();
        QTest::keyClicks(Panel->ServerEdit, Server);
        QTest::keyClicks(Panel->PortEdit, Port);
        QTest::keyClicks(Panel->UserEdit, User);
        QTest::keyClicks(Panel->PasswordEdit, Password);
    }
    static QVariant Stored(const char* Name) {
        return QSettings(QStringLiteral("Kestrelbay"), QStringLiteral("Freshvane"))
            .value(QStringLiteral("ProxySettings/") + QLatin1String(Name));
    }
    int ChecksThroughProxy() {
        int Count = 0;
        for (const THttpRequest& Request : Server.Requests()) Count += Request.Target == InfoURL.toLatin1();
        return Count;
    }
    void CheckOnce(TWebUpdateForm* Page) {
        Page->StartPanel()->CheckButton->click();
        ASSERT_TRUE(Showing(Page, Page->NonePanel())) << Page->UpdateLog().join(" | ").toStdString();
        EXPECT_EQ(Page->NonePanel()->Header->text(), "No Updates available");
        EXPECT_FALSE(Page->NonePanel()->DetailsLink->isVisible()) << Page->UpdateLog().join(" | ").toStdString();
        Page->NonePanel()->BackButton->click();
        ASSERT_TRUE(Showing(Page, Page->StartPanel()));
    }

    QTemporaryDir Folder;
    TLoopbackHttpServer Server;
    TTestSigner Signer;
    std::shared_ptr<TFakePasswordStore> Store;
    std::unique_ptr<QWidget> Host;
    QStringList Told;
};

TEST_F(ProxyPanel, FieldsFollowTheChoiceAndThePortKeepsItsDigits) {
    TWebUpdateForm* Page = Restart();
    TUpdateProxyForm* Panel = Page->ProxyPanel();
    Page->StartPanel()->ConfigureButton->click();
    ASSERT_TRUE(Showing(Page, Panel));
    EXPECT_TRUE(Panel->RadioButton1->isChecked());
    EXPECT_EQ(Panel->PortEdit->text(), "8080");
    EXPECT_FALSE(Panel->ServerEdit->isEnabled());
    EXPECT_EQ(Panel->PasswordEdit->echoMode(), QLineEdit::Password);
    Choose(Panel->RadioButton2);
    EXPECT_TRUE(Panel->ServerEdit->isEnabled());
    EXPECT_TRUE(Panel->PasswordEdit->isEnabled());

    const struct {
        const char* Typed;
        int Stored;
    } Ports[] = {{"80a80", 8080}, {"", 0}, {"-12a", -12}};
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckPort = [&](const auto& Port) {
        Page->StartPanel()->ConfigureButton->click();
        ASSERT_TRUE(Showing(Page, Panel));
        Fill(Panel, QStringLiteral("proxy.lan"), QLatin1String(Port.Typed), QStringLiteral("ann"),
             QStringLiteral("pw"));
        Panel->SaveButton->click();
        Settle(Page);
        ASSERT_TRUE(Showing(Page, Page->StartPanel()));
        EXPECT_EQ(Stored("Port").toInt(), Port.Stored);
        EXPECT_EQ(Page->Checker()->Proxy().Port, Port.Stored);
    };
    for (const auto& Port : Ports) {
        SCOPED_TRACE(Port.Typed);
        CheckPort(Port);
    }
    EXPECT_EQ(Stored("Enabled").toString(), "TRUE");
    EXPECT_FALSE(Stored("Password").isValid());
    EXPECT_EQ(Store->Stored, "pw");
    EXPECT_TRUE(Told.isEmpty());
}

TEST_F(ProxyPanel, SavedProxyCarriesEveryLaterCheckAndSurvivesARestart) {
    TWebUpdateForm* Page = Restart();
    Page->StartPanel()->ConfigureButton->click();
    Choose(Page->ProxyPanel()->RadioButton2);
    Fill(Page->ProxyPanel(), QStringLiteral("127.0.0.1"), QString::number(Server.Port()), QStringLiteral("ann"),
         QStringLiteral("s3cret"));
    Page->ProxyPanel()->SaveButton->click();
    Settle(Page);
    for (int Check = 1; Check <= 3; ++Check) {
        SCOPED_TRACE(Check);
        CheckOnce(Page);
        EXPECT_EQ(ChecksThroughProxy(), Check);
    }

    Page = Restart();
    TUpdateProxyForm* Panel = Page->ProxyPanel();
    EXPECT_TRUE(Panel->RadioButton2->isChecked());
    EXPECT_EQ(Panel->ServerEdit->text(), "127.0.0.1");
    EXPECT_EQ(Panel->UserEdit->text(), "ann");
    EXPECT_EQ(Panel->PasswordEdit->text(), "s3cret");
    CheckOnce(Page);
    EXPECT_EQ(ChecksThroughProxy(), 4);
}

TEST_F(ProxyPanel, CancelPutsBackTheSettingsInForce) {
    TWebUpdateForm* Page = Restart();
    TUpdateProxyForm* Panel = Page->ProxyPanel();
    Page->StartPanel()->ConfigureButton->click();
    Choose(Panel->RadioButton2);
    Fill(Panel, QStringLiteral("proxy.lan"), QStringLiteral("3128"), QStringLiteral("ann"), QStringLiteral("pw"));
    Panel->CancelButton->click();
    ASSERT_TRUE(Showing(Page, Page->StartPanel()));
    EXPECT_TRUE(Panel->RadioButton1->isChecked());
    EXPECT_TRUE(Panel->ServerEdit->text().isEmpty());
    EXPECT_EQ(Panel->PortEdit->text(), "8080");
    EXPECT_FALSE(Page->Checker()->Proxy().Enabled);
    EXPECT_FALSE(Stored("Enabled").isValid());
    // A check still goes out directly.
    Page->StartPanel()->CheckButton->click();
    ASSERT_TRUE(Showing(Page, Page->NonePanel()));
    EXPECT_EQ(ChecksThroughProxy(), 0);
}

TEST_F(ProxyPanel, WithoutAKeyringThePasswordHoldsForThisRunAndThePanelSaysSo) {
    Store->Available = false;
    TWebUpdateForm* Page = Restart();
    TUpdateProxyForm* Panel = Page->ProxyPanel();
    EXPECT_FALSE(Panel->PasswordNote->isVisibleTo(Panel));  // nothing stored, nothing asked
    Page->StartPanel()->ConfigureButton->click();
    Choose(Panel->RadioButton2);
    Fill(Panel, QStringLiteral("127.0.0.1"), QString::number(Server.Port()), QStringLiteral("ann"),
         QStringLiteral("s3cret"));
    Panel->SaveButton->click();
    Settle(Page);
    ASSERT_EQ(Told.size(), 1);
    EXPECT_TRUE(Told[0].contains("could not be stored in the keyring (no keyring service)")) << Told[0].toStdString();
    EXPECT_TRUE(Panel->PasswordNote->isVisibleTo(Panel));
    EXPECT_FALSE(Stored("Password").isValid());
    EXPECT_EQ(Page->Checker()->Proxy().Password, "s3cret");
    CheckOnce(Page);
    EXPECT_EQ(ChecksThroughProxy(), 1);

    Page = Restart();
    Panel = Page->ProxyPanel();
    EXPECT_EQ(Panel->UserEdit->text(), "ann");
    EXPECT_TRUE(Panel->PasswordEdit->text().isEmpty());
    EXPECT_TRUE(Panel->PasswordNote->isVisibleTo(Panel));
    EXPECT_TRUE(Panel->PasswordNote->text().contains("could not be read")) << Panel->PasswordNote->text().toStdString();
}

// A keyring that never answers (a locked one whose prompt nobody answers): the page opens
// with the stored settings at once, the window keeps handling events, the pending read
// shows "…", and both the read and a save give up after the timeout with the reason.
TEST_F(ProxyPanel, AKeyringThatNeverAnswersLeavesTheWindowResponsiveAndTheSaveReports) {
    {
        QSettings Settings(QStringLiteral("Kestrelbay"), QStringLiteral("Freshvane"));
        Settings.setValue(QStringLiteral("ProxySettings/Server"), QStringLiteral("proxy.lan"));
        Settings.setValue(QStringLiteral("ProxySettings/UserName"), QStringLiteral("ann"));
    }
    Store->Stored = QStringLiteral("s3cret");
    Store->Hang();
    TWebUpdateForm::SetKeyringTimeout(600);
    Host = std::make_unique<QWidget>();
    Host->show();
    const TLongestTimerGap Gap;
    TWebUpdateForm* Page = ShowWebUpdate(Host.get(), Host.get(), InfoURL, {}, false, QStringLiteral("Tessora"), Store);
    Page->InformUser = [this](const QString& Text) { Told << Text; };
    TUpdateProxyForm* Panel = Page->ProxyPanel();
    EXPECT_LT(Gap.Elapsed(), 1000);  // the page did not wait for the keyring
    EXPECT_EQ(Panel->UserEdit->text(), "ann");
    EXPECT_EQ(Panel->PasswordEdit->placeholderText(), QStringLiteral("\u2026"));
    Settle(Page);
    EXPECT_TRUE(Panel->PasswordNote->text().contains("did not answer in time"))
        << Panel->PasswordNote->text().toStdString();
    EXPECT_TRUE(Panel->PasswordEdit->placeholderText().isEmpty());

    Page->StartPanel()->ConfigureButton->click();
    ASSERT_TRUE(Showing(Page, Panel));
    Choose(Panel->RadioButton2);
    Fill(Panel, QStringLiteral("proxy.lan"), QStringLiteral("3128"), QStringLiteral("ann"), QStringLiteral("new"));
    Panel->SaveButton->click();
    EXPECT_EQ(Page->Checker()->Proxy().Password, "new");  // holds for this run at once
    Settle(Page);
    EXPECT_EQ(Stored("Port").toInt(), 3128);  // the settings did not wait for the keyring
    ASSERT_EQ(Told.size(), 1);
    EXPECT_TRUE(Told[0].contains("did not answer in time")) << Told[0].toStdString();
    EXPECT_LT(Gap.Milliseconds(), 500);
    Store->Answer();  // the threads still waiting end; their late answers are dropped
    QTest::qWait(100);
    EXPECT_EQ(Told.size(), 1);
    TWebUpdateForm::SetKeyringTimeout(TWebUpdateForm::DefaultKeyringTimeoutMs);
}

}  // namespace
