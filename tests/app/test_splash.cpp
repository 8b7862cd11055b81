#include "ManualFadeClock.h"
#include "QtTestMain.h"
#include "TessoraSplash.h"

#include <QPainter>
#include <QTimer>

#include <vector>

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
    // No step has taken a start tick yet, or, on a busy machine where the 10 ms timer already
    // fired while the window was shown, the step took the clock's tick: never anything else.
    EXPECT_TRUE(SplashForm->FadeInStart == 0u || SplashForm->FadeInStart == Clock.Now()) << SplashForm->FadeInStart;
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
    SplashForm->Timer()->stop();  // as CloseSplash does once the fade-in is over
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

// The fades run before the message loop, yet the window system's own work (mapping the
// window, exposing it, passing each new opacity on to a compositor) must run at every
// step, or a compositing desktop shows nothing until the main window appears.
TEST_F(SplashTest, WindowSystemWorkRunsWhileTheSplashFades) {
    ShowSplash(1500, 500, Clock.Clock());
    std::vector<int> AlphasSeen;
    QTimer WindowSystem;
    QObject::connect(&WindowSystem, &QTimer::timeout, [&] { AlphasSeen.push_back(SplashForm->Alpha()); });
    WindowSystem.start(0);
    CloseSplash(2500);
    const auto Opaque = std::find(AlphasSeen.begin(), AlphasSeen.end(), 255);
    ASSERT_NE(Opaque, AlphasSeen.end());
    const auto Partly = [](int Alpha) { return Alpha > 0 && Alpha < 255; };
    EXPECT_GT(std::count_if(AlphasSeen.begin(), Opaque, Partly), 100);
    EXPECT_GT(std::count_if(Opaque, AlphasSeen.end(), Partly), 100);
}

TEST_F(SplashTest, WithoutCompositingTheFadeIsPaintedOverTheDesktop) {
    ShowSplash(1500, 500, Clock.Clock());
    const QColor Desktop(200, 0, 0);
    QPixmap Backdrop(SplashForm->size());
    Backdrop.fill(Desktop);
    SplashForm->UsePaintedFade(Backdrop);
    ASSERT_TRUE(SplashForm->PaintedFade());
    const QPoint Spot(60, 200);
    const QColor Picture = SplashForm->Picture().toImage().pixelColor(Spot);
    const auto Shown = [&] { return SplashForm->grab().toImage().pixelColor(Spot); };
    const auto Near = [](int Value, int Expected) { return std::abs(Value - Expected) <= 2; };

    EXPECT_EQ(Shown(), Desktop);
    SplashForm->FadeInStep();
    Clock.Set(Clock.Now() + 750);  // half way: alpha 128
    SplashForm->FadeInStep();
    const QColor Half = Shown();
    EXPECT_TRUE(Near(Half.red(), (Desktop.red() * 127 + Picture.red() * 128) / 255)) << Half.red();
    EXPECT_TRUE(Near(Half.blue(), (Desktop.blue() * 127 + Picture.blue() * 128) / 255)) << Half.blue();
    Clock.Set(Clock.Now() + 750);
    SplashForm->FadeInStep();
    EXPECT_EQ(Shown(), Picture);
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
