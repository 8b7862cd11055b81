#include "ManualFadeClock.h"
#include "QtTestMain.h"
#include "TessoraSplash.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

class SplashTest : public ::testing::Test {
protected:
    void TearDown() override {
        delete SplashForm;
        SplashForm = nullptr;
    }
    TManualFadeClock Clock;
};

TEST_F(SplashTest, ShowSplashStartsTransparentWithTenMillisecondTimer) {
    ShowSplash(1500, 500, Clock.Clock());
    ASSERT_NE(SplashForm, nullptr);
    EXPECT_TRUE(SplashForm->isVisible());
    EXPECT_EQ(SplashForm->Alpha(), 0);
    EXPECT_EQ(SplashForm->Timer()->interval(), 10);
    EXPECT_TRUE(SplashForm->Timer()->isActive());
    EXPECT_EQ(SplashForm->FadeInStart, 0u);
    EXPECT_EQ(SplashForm->size(), QSize(536, 280));
}

TEST_F(SplashTest, FadeInFollowsElapsedTimeAndStopsTheTimerWhenOpaque) {
    ShowSplash(1500, 500, Clock.Clock());
    Clock.Set(5000);
    SplashForm->FadeInStep();  // the first step takes the start tick
    EXPECT_EQ(SplashForm->FadeInStart, 5000u);
    EXPECT_EQ(SplashForm->Alpha(), 0);
    // alpha = round(elapsed / 1500 * 256), at most 255
    const struct {
        std::uint32_t Elapsed;
        int Alpha;
    } Steps[] = {{375, 64}, {750, 128}, {1400, 239}, {1494, 255}};
    for (const auto& Step : Steps) {
        Clock.Set(5000 + Step.Elapsed);
        SplashForm->FadeInStep();
        EXPECT_EQ(SplashForm->Alpha(), Step.Alpha) << "after " << Step.Elapsed << " ms";
    }
    EXPECT_TRUE(SplashForm->Timer()->isActive());
    SplashForm->FadeInStep();
    EXPECT_FALSE(SplashForm->Timer()->isActive());
}

TEST_F(SplashTest, FadeOutLowersAlphaAndEndsOnlyAfterTheHoldTime) {
    ShowSplash(1500, 500, Clock.Clock());
    SetFormAlpha(SplashForm, 255);
    SplashForm->FadeOutStart = 2000;
    SplashForm->FadeOutDuration = 2500;
    const struct {
        std::uint32_t Elapsed;
        int Alpha;
        bool Ended;
    } Steps[] = {{0, 255, false}, {1250, 128, false}, {2500, 0, false}, {3000, 0, false}, {3001, 0, true}};
    for (const auto& Step : Steps) {
        Clock.Set(2000 + Step.Elapsed);
        EXPECT_EQ(SplashForm->FadeOutStep(), Step.Ended) << "after " << Step.Elapsed << " ms";
        EXPECT_EQ(SplashForm->Alpha(), Step.Alpha) << "after " << Step.Elapsed << " ms";
    }
}

TEST_F(SplashTest, CloseSplashRunsFadeInThenFadeOutAndHold) {
    ShowSplash(1500, 500, Clock.Clock());
    const std::uint32_t Start = Clock.Now();
    CloseSplash(2500);
    EXPECT_EQ(SplashForm, nullptr);
    // The first step starts the fade-in, which rounds to 255 after 1492 ms; the fade-out
    // and the hold end once more than 2500 + 500 ms have passed.
    EXPECT_EQ(Clock.Now() - Start, 1492u + 3001u);
}

TEST_F(SplashTest, CloseSplashAfterTimerFinishedTheFadeInTakesOnlyTheFadeOut) {
    ShowSplash(1500, 500, Clock.Clock());
    SplashForm->FadeInStep();
    Clock.Set(Clock.Now() + 1600);
    SplashForm->FadeInStep();
    ASSERT_EQ(SplashForm->Alpha(), 255);
    const std::uint32_t Start = Clock.Now();
    CloseSplash(2500);
    EXPECT_EQ(SplashForm, nullptr);
    EXPECT_EQ(Clock.Now() - Start, 3001u);
}

TEST_F(SplashTest, CloseSplashWithoutSplashDoesNothing) {
    CloseSplash(2500);
    EXPECT_EQ(SplashForm, nullptr);
}

TEST_F(SplashTest, PictureBackgroundTakesTheTopLeftPixel) {
    ShowSplash(1500, 500, Clock.Clock());
    auto* Picture = SplashForm->findChild<QWidget*>(QStringLiteral("Image1"));
    ASSERT_NE(Picture, nullptr);
    EXPECT_EQ(Picture->palette().color(QPalette::Window), SplashForm->Picture().toImage().pixelColor(0, 0));
    auto* Maker = SplashForm->findChild<QWidget*>(QStringLiteral("Label1"));
    ASSERT_NE(Maker, nullptr);
    EXPECT_GT(Maker->geometry().right(), 536 - 40);
    EXPECT_GT(Maker->geometry().bottom(), 280 - 30);
}

TEST(WizardSwitch, OnlyDashWInAnyCaseAndPosition) {
    const struct {
        QStringList Arguments;
        bool Wizard;
    } Cases[] = {
        {{"tessora"}, false},
        {{"tessora", "-w"}, true},
        {{"tessora", "-W"}, true},
        {{"tessora", "a.png", "-w", "b.png"}, true},
        {{"-w"}, true},  // the program path is compared too
        {{"tessora", "/w"}, false},
        {{"tessora", "-wizard"}, false},
        {{"tessora", "w"}, false},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(HasWizardSwitch(Case.Arguments), Case.Wizard) << Case.Arguments.join(' ').toStdString();
}

}  // namespace
