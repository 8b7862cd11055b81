// The "Life Update" page driven as a user drives it, against a loopback update server.
#include "LoopbackHttpServer.h"
#include "TestSigner.h"
#include "online/UpdateSignature.h"
#include "online/fUpdateDebug.h"
#include "online/fUpdateEmail.h"
#include "online/fUpdateInProgress.h"
#include "online/fUpdateNone.h"
#include "online/fUpdateRestart.h"
#include "online/fUpdateStart.h"
#include "online/fWebUpdateForm.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

// gtest uses this overload to print QString values as quoted text in failure messages.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

namespace {

// Signer signs these exact bytes, so serving anything else at /program makes the check fail.
const QByteArray Program = "#!/bin/sh\nexit 0\n";

class WebUpdate : public ::testing::Test {
protected:
    // Points the update folder at a temporary directory and the public key at the test signer's
    // key. Both are global, so TearDown resets them.
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        SetUpdateFolder(Folder.path());
        SetUpdatePublicKey(Signer.PublicBase64());
        Server.Serve("/program", Program);
        Host.resize(640, 400);
        Host.show();
    }
    void TearDown() override {
        SetUpdateFolder({});
        SetUpdatePublicKey({});
    }
    void OfferVersion(const QByteArray& Version) {
        TUpdateOffer Offer;
        Offer.Version = Version.toStdString();
        Offer.Url = Server.Url("/program").toStdString();
        Server.Serve("/update.inf", Signer.Information(Offer, Program));
    }
    // Goes through ShowWebUpdate with Host as parent, counting front-page requests in PageShown; a
    // second call returns the same page.
    TWebUpdateForm* Show(bool AutoCheck) {
        return ShowWebUpdate(
            &Host, &Host, Server.Url("/update.inf"), [this] { ++PageShown; }, AutoCheck, QStringLiteral("Tessora"));
    }
    // Waits until Panel is the one the page shows.
    static bool Showing(TWebUpdateForm* Page, TUpdatePanel* Panel) {
        // Requiring visibility as well as the current panel waits out a switch that has not been
        // painted yet.
        const bool Shown = QTest::qWaitFor([&] { return Page->CurrentPanel() == Panel && Panel->isVisible(); }, 10000);
        // On a timeout, the failure names the panel actually shown and gives the whole log.
        if (!Shown)
            ADD_FAILURE() << "showing " << Page->CurrentPanel()->objectName().toStdString() << ", log "
                          << Page->UpdateLog().join(" | ").toStdString();
        return Shown;
    }
    static QStringList LogTexts(TWebUpdateForm* Page) {
        QStringList Texts;
        // Drops everything up to the first "] ", so the comparisons see only the message part of
        // each log line.
        for (const QString& Line : Page->UpdateLog()) Texts << Line.section(QStringLiteral("] "), 1);
        return Texts;
    }

    TLoopbackHttpServer Server;
    QTemporaryDir Folder;
    TTestSigner Signer;
    QWidget Host;
    int PageShown = 0;
};

TEST_F(WebUpdate, ShowsTheApplicationNameAndIsCreatedOnce) {
    TWebUpdateForm* Page = Show(false);
    EXPECT_EQ(Page->findChild<QLabel*>("Label4")->text(), "Tessora Updates");
    EXPECT_EQ(Page->StartPanel()->Label2->text(), "Download the latest Tessora updates.");
    EXPECT_EQ(Page->StartPanel()->EmailForm->AppCheckBox->text(), "Notify me on Updates to Tessora");
    EXPECT_EQ(Show(false), Page);
    EXPECT_TRUE(Showing(Page, Page->StartPanel()));
    // Without AutoCheck, showing the page sends no request.
    EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(WebUpdate, ManualCheckWithoutUpdateShowsNoUpdates) {
    OfferVersion("0.0.0.1");
    TWebUpdateForm* Page = Show(false);
    Page->StartPanel()->CheckButton->click();
    // The button is disabled at once, while the check runs.
    EXPECT_FALSE(Page->StartPanel()->CheckButton->isEnabled());
    ASSERT_TRUE(Showing(Page, Page->NonePanel()));
    EXPECT_EQ(Page->NonePanel()->Header->text(), "No Updates available");
    EXPECT_EQ(Page->NonePanel()->Message2->text(), "You have the latest version.");
    EXPECT_FALSE(Page->NonePanel()->DetailsLink->isVisible());
    EXPECT_EQ(LogTexts(Page), QStringList({"Checking For Updates.", "No Updates available"}));
    Page->NonePanel()->BackButton->click();
    ASSERT_TRUE(Showing(Page, Page->StartPanel()));
    EXPECT_TRUE(Page->StartPanel()->CheckButton->isEnabled());
}

// A check that fails says so and why (not "You have the latest version"), keeps the log
// behind "Show Details" and offers to try again.
TEST_F(WebUpdate, AFailedCheckSaysSoWithItsReasonAndOffersToTryAgain) {
    // With nothing served at /update.inf, the loopback server answers 404.
    TWebUpdateForm* Page = Show(false);  // nothing served: 404
    Page->StartPanel()->CheckButton->click();
    ASSERT_TRUE(Showing(Page, Page->NonePanel()));
    EXPECT_EQ(Page->NonePanel()->Header->text(), "Update Check Failed");
    EXPECT_TRUE(Page->NonePanel()->Message1->text().contains("404"))
        << Page->NonePanel()->Message1->text().toStdString();
    EXPECT_EQ(Page->NonePanel()->Message2->text(),
              "Check the Internet connection and the proxy settings, then try again.");
    EXPECT_TRUE(Page->NonePanel()->RetryButton->isVisible());
    ASSERT_TRUE(Page->NonePanel()->DetailsLink->isVisible());
    Page->NonePanel()->DetailsLink->click();
    ASSERT_TRUE(Showing(Page, Page->DebugPanel()));
    // The three lines are the start, the error carrying 404, and the failure summary.
    ASSERT_EQ(Page->DebugPanel()->LogList->count(), 3);
    EXPECT_TRUE(Page->DebugPanel()->LogList->item(0)->text().endsWith("] Checking For Updates."));
    EXPECT_TRUE(Page->DebugPanel()->LogList->item(1)->text().contains("404"));
    EXPECT_TRUE(Page->DebugPanel()->LogList->item(2)->text().endsWith("] Update Check Failed"));
    // Selecting a row copies its full text into LineEdit.
    Page->DebugPanel()->LogList->setCurrentRow(1);
    EXPECT_EQ(Page->DebugPanel()->LineEdit->text(), Page->DebugPanel()->LogList->item(1)->text());

    // The server is back: trying again from the failure finds no newer version.
    Page->DebugPanel()->BackButton->click();
    // No offer is served yet, so this check fails again. OfferVersion then lets the retry succeed.
    Page->StartPanel()->CheckButton->click();
    ASSERT_TRUE(Showing(Page, Page->NonePanel()));
    OfferVersion("0.0.0.1");
    Page->NonePanel()->RetryButton->click();
    // The None panel is already current from the failure, so the wait is on its header text.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Page->NonePanel()->Header->text() == "No Updates available" && Page->NonePanel()->isVisible(); },
        10000));
    EXPECT_EQ(Page->NonePanel()->Message2->text(), "You have the latest version.");
    EXPECT_FALSE(Page->NonePanel()->RetryButton->isVisible());
    EXPECT_FALSE(Page->NonePanel()->DetailsLink->isVisible());
}

// While the server keeps the check waiting the page says that it checks, with a busy bar.
TEST_F(WebUpdate, ACheckShowsThatItRuns) {
    // The 3000 ms pause holds the check in progress while the panel is inspected.
    Server.Route("/update.inf", [](const THttpRequest&, THttpAnswer& Answer) { Answer.Pause(3000); });
    TWebUpdateForm* Page = Show(false);
    Page->StartPanel()->CheckButton->click();
    ASSERT_TRUE(Showing(Page, Page->InProgressPanel()));
    EXPECT_EQ(Page->InProgressPanel()->Header->text(), "Checking for Updates");
    EXPECT_EQ(Page->InProgressPanel()->Message2->text(),
              "Please wait while the update server is asked for a new version.");
    // A maximum of 0 makes QProgressBar a busy indicator.
    EXPECT_EQ(Page->InProgressPanel()->ProgressBar->maximum(), 0);  // busy, no percentage
    EXPECT_TRUE(Page->Busy());
    // The page is deleted while its check is still waiting.
    delete Page;
}

TEST_F(WebUpdate, ManualCheckDownloadsAndOffersTheRestartOnce) {
    OfferVersion("9.0.0.0");
    TWebUpdateForm* Page = Show(false);
    Page->StartPanel()->CheckButton->click();
    ASSERT_TRUE(Showing(Page, Page->RestartPanel()));
    EXPECT_EQ(Page->RestartPanel()->Header->text(), "Application Restart");
    EXPECT_EQ(LogTexts(Page),
              QStringList({"Checking For Updates.", "New Update Found.", "Download in progress", "Update Successful"}));
    EXPECT_TRUE(QFile::exists(UpdateProgramFile()));
    // The manual mode keeps PageShown at 0.
    EXPECT_EQ(PageShown, 0);  // only the automatic mode brings the page to the front

    Page->RestartPanel()->RestartButton->click();
    // The restart click sets the update to be applied on exit, and disables the button against a
    // second click.
    EXPECT_TRUE(ApplyUpdateOnExit());
    EXPECT_FALSE(Page->RestartPanel()->RestartButton->isEnabled());
    // The restart closes the program's windows.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Host.isVisible(); }, 2000));
}

TEST_F(WebUpdate, AFailedDownloadShowsUpdateFailed) {
    OfferVersion("9.0.0.0");
    // These bytes differ from the signed program, so the download is refused and no program file
    // remains.
    Server.Serve("/program", "not the signed program");
    TWebUpdateForm* Page = Show(false);
    Page->StartPanel()->CheckButton->click();
    ASSERT_TRUE(Showing(Page, Page->NonePanel()));
    EXPECT_EQ(Page->NonePanel()->Header->text(), "Update Failed");
    EXPECT_TRUE(Page->NonePanel()->DetailsLink->isVisible());
    EXPECT_FALSE(QFile::exists(UpdateProgramFile()));
}

TEST_F(WebUpdate, AutomaticCheckIsSilentWithoutAnUpdate) {
    OfferVersion("0.0.0.1");
    int Asked = 0;
    // The page is built directly, not through ShowWebUpdate. AskUser is replaced, so any question
    // is counted and answered no.
    TWebUpdateForm* Page = new TWebUpdateForm(&Host, Server.Url("/update.inf"));
    Page->AskUser = [&](const QString&) { return ++Asked, false; };
    Page->AutoMode = true;
    Page->StartUpdate();
    // After the check ends, a further 300 ms lets a late question or panel switch show up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Page->Busy(); }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(Page->CurrentPanel(), Page->StartPanel());
    EXPECT_EQ(Asked, 0);
    // A check that finds no update logs only its start line in the automatic mode.
    EXPECT_EQ(LogTexts(Page), QStringList({"Checking For Updates."}));
}

TEST_F(WebUpdate, AutomaticCheckAsksAndDownloadsOnYes) {
    OfferVersion("9.0.0.0");
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckAnswer = [&](bool Yes) {
        QStringList Questions;
        TWebUpdateForm* Page = new TWebUpdateForm(&Host, Server.Url("/update.inf"));
        // The comma operator records the question, then returns Yes as the answer.
        Page->AskUser = [&](const QString& Text) { return Questions << Text, Yes; };
        Page->OnShowPage = [this] { ++PageShown; };
        Page->show();
        Page->AutoMode = true;
        Page->StartUpdate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Questions.isEmpty(); }, 10000));
        EXPECT_EQ(Questions[0], "New Version Found!\n\nDo you wish to Proceed with automatic Update?");
        if (!Yes) {
            // On "no" the page returns to an idle start panel and is not brought to the front.
            EXPECT_TRUE(QTest::qWaitFor([&] { return Page->StartPanel()->CheckButton->isEnabled(); }, 2000));
            EXPECT_FALSE(Page->Busy());
            EXPECT_EQ(PageShown, 0);
        } else {
            ASSERT_TRUE(Showing(Page, Page->RestartPanel()));
            // On "yes" the download runs through to the restart panel, and OnShowPage brings the
            // page to the front exactly once.
            EXPECT_TRUE(QTest::qWaitFor([&] { return PageShown == 1; }, 2000));
        }
        delete Page;
    };
    for (bool Yes : {false, true}) {
        SCOPED_TRACE(Yes ? "answered yes" : "answered no");
        CheckAnswer(Yes);
    }
}

// After a yes, a download that is refused says why, in the automatic mode too.
TEST_F(WebUpdate, AutomaticModeShowsWhyADownloadWasRefused) {
    OfferVersion("9.0.0.0");
    // Replacing "exit" with "evil" keeps the length but changes the bytes, so the signature no
    // longer matches.
    Server.Serve("/program", QByteArray(Program).replace("exit", "evil"));  // not what was signed
    QStringList Told;
    TWebUpdateForm* Page = new TWebUpdateForm(&Host, Server.Url("/update.inf"));
    Page->AskUser = [](const QString&) { return true; };
    Page->InformUser = [&](const QString& Text) { Told << Text; };
    Page->AutoMode = true;
    Page->StartUpdate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Told.isEmpty(); }, 10000));
    ASSERT_EQ(Told.size(), 1);
    EXPECT_TRUE(Told[0].startsWith("Update Failed\n\n")) << Told[0].toStdString();
    EXPECT_TRUE(Told[0].contains("damaged or replaced")) << Told[0].toStdString();
    EXPECT_FALSE(QFile::exists(UpdateProgramFile()));
    // The further wait shows that the refusal is told only once.
    QTest::qWait(300);
    EXPECT_EQ(Told.size(), 1);  // once
    delete Page;
}

}  // namespace
