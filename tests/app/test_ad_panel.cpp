// The main window's advertisement area against an ad server of the test's own on 127.0.0.1.
#include "ManualFadeClock.h"
#include "QtTestMain.h"
#include "SettingsPage.h"
#include "fTessora.h"
#include "online/AdServer.h"
#include "online/kbsAds.h"

#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// The path the ad description is served from; each route in this file answers it.
const QByteArray DescriptionPath = TAdServer::DescriptionTarget;
const QRect AdRoom(96, 326, 468, 95);  // where the Welcome page keeps the ad

class AdPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the main window at this test's server before the window is made; TearDown points
        // it back at the closed port.
        SetAdHost(Server.HostAndPort());
        Server.Route(DescriptionPath, [this](const THttpRequest&, THttpAnswer& Answer) {
            // The first answer asks for a 300x60 ad; every later one asks for 5000x5000, far more
            // than the room.
            Answer.Full("200 OK", ++Answers == 1 ? "WH=60;WW=300;WP=TOP;" : "WW=5000;WH=5000;WP=TOP;");
        });
        Form = std::make_unique<TTessoraMainForm>();
        Form->SetFadeClock(Clock.Clock());
        Form->show();
    }
    void TearDown() override {
        Form.reset();
        SetAdHost(QString::fromLatin1(NoAdServer));
    }

    QWidget* Panel() const { return Form->findChild<QWidget*>(QStringLiteral("AdPanel")); }
    QCheckBox* HideOption() const { return Form->findChild<QCheckBox*>(QStringLiteral("HTMLCheckBox1")); }
    std::size_t Requests() { return Server.Requests().size(); }
    bool WaitForAd() {
        return QTest::qWaitFor([this] { return Form->AdForm() && Form->AdForm()->isVisible(); }, 5000);
    }

    TAdServer Server;
    std::atomic<int> Answers{0};
    TManualFadeClock Clock;
    std::unique_ptr<TTessoraMainForm> Form;
};

TEST_F(AdPanelTest, ShownAtTheAdsSizeInItsRoomAndRotatedEvery90Seconds) {
    Form->FormActivate();
    EXPECT_TRUE(Form->AdTimer().isActive());
    EXPECT_EQ(Form->AdTimer().interval(), 90000);
    ASSERT_TRUE(WaitForAd());
    // A 300x60 ad fits the 468x95 room and is centred: (468 - 300) / 2 = 84 across and (95 - 60) /
    // 2 = 17.5, rounded down to 17.
    EXPECT_EQ(Panel()->geometry(), QRect(AdRoom.x() + 84, AdRoom.y() + 17, 300, 60));
    EXPECT_EQ(Form->AdForm()->geometry(), QRect(0, 0, 300, 60));

    // The next tick replaces the ad; one far beyond the room gets the room.
    Form->Timer1Timer();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Requests() >= 2 && Form->AdForm()->isVisible(); }, 5000));
    // The 5000x5000 request is cut to the room itself, and the main window keeps its size.
    EXPECT_EQ(Panel()->geometry(), AdRoom);
    EXPECT_EQ(Form->size(), QSize(884, 497));
}

TEST_F(AdPanelTest, HiddenAtStartNoRequestIsMadeUntilTheOptionIsCleared) {
    HideOption()->click();
    Form->FormActivate();
    // Long enough for a request to have reached the server had one been sent.
    QTest::qWait(400);
    EXPECT_EQ(Requests(), 0u);
    ASSERT_NE(Form->AdForm(), nullptr);
    EXPECT_FALSE(Form->AdForm()->isVisible());
    EXPECT_FALSE(Form->AdTimer().isActive());
    Form->Timer1Timer();  // a tick while hidden asks for nothing either
    QTest::qWait(200);
    EXPECT_EQ(Requests(), 0u);

    HideOption()->click();  // cleared: an ad loads, the 90-second timer stays off
    ASSERT_TRUE(WaitForAd());
    EXPECT_EQ(Requests(), 1u);
    EXPECT_FALSE(Form->AdTimer().isActive());

    HideOption()->click();  // ticked: gone at once
    EXPECT_FALSE(Form->AdForm()->isVisible());
    EXPECT_FALSE(Panel()->isVisible());
}

TEST_F(AdPanelTest, TickingTheOptionWhileAnAdLoadsKeepsItHidden) {
    Server.Route(DescriptionPath, [](const THttpRequest&, THttpAnswer& Answer) {
        // Holds the answer back 300 ms so the option can be ticked while the request is still
        // open.
        Answer.Pause(300);
        Answer.Full("200 OK", "WH=60;WW=300;WP=TOP;");
    });
    Form->FormActivate();
    HideOption()->click();
    // Longer than the 300 ms delay: the answer has come, yet the ad stays hidden.
    QTest::qWait(700);
    EXPECT_EQ(Requests(), 1u);
    EXPECT_FALSE(Form->AdForm()->isVisible());
}

}  // namespace
