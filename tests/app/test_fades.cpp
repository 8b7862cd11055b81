/*
 * Drives the form fade helpers with a fake clock that moves one millisecond per pause and records
 * the window alpha at each elapsed time, so each drawn step can be compared with a value rounded
 * half to even. The cases cover a fade-in across a wrapping tick counter, a fade-out to a hidden,
 * transparent form followed by a fresh fade-in, calls with nothing to fade, and a form deleted in
 * the middle of a fade.
 */
#include "app/FormFades.h"

#include "QtTestMain.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// A clock that only moves when the fade pauses, one millisecond at a time, and records
// the alpha value the window had at every moment it paused, by time since Start.
struct TFakeClock {
    // Start and Ticks begin equal, so elapsed time is Ticks - Start; the unsigned subtraction
    // stays right after Ticks wraps, e.g. Start 0xFFFFFF00 and Ticks 0 give 256.
    explicit TFakeClock(std::uint32_t AStart = 0) : Start(AStart), Ticks(AStart) {}
    std::uint32_t Start;
    std::uint32_t Ticks;
    int NowCalls = 0;
    QWidget* Watched = nullptr;
    std::map<std::uint32_t, int> AlphaAt;

    TFadeClock Clock() {
        return TFadeClock{[this] {
                              ++NowCalls;
                              return Ticks;
                          },
                          [this] {
                              // The alpha is stored under the current elapsed time before the
                              // clock moves on, so each pause leaves exactly one entry.
                              if (Watched) AlphaAt[Ticks - Start] = FormAlpha(Watched);
                              ++Ticks;
                          }};
    }
};

std::unique_ptr<QWidget> MakeForm() {
    auto Form = std::make_unique<QWidget>();
    Form->resize(120, 80);
    return Form;
}

}  // namespace

TEST(FormFades, FadeInShowsAHiddenFormAndEndsFullyOpaque) {
    auto Form = MakeForm();
    TFakeClock Fake(0xFFFFFF00u);  // the tick counter wraps during the fade
    Fake.Watched = Form.get();
    FadeInForm(Form.get(), 512, Fake.Clock());
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->windowOpacity(), 1.0);
    // E / 512 * 256 rounded half to even: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, 3.5 -> 4.
    const std::pair<std::uint32_t, int> Expected[] = {{1, 0}, {3, 2}, {5, 2}, {7, 4}, {256, 128}, {509, 254}};
    for (const auto& [Elapsed, Alpha] : Expected) {
        const auto Drawn = Fake.AlphaAt.find(Elapsed);
        if (Drawn == Fake.AlphaAt.end()) {
            ADD_FAILURE() << "no step drawn at " << Elapsed;
            continue;
        }
        EXPECT_EQ(Drawn->second, Alpha) << Elapsed;
    }
    // Starting from zero, every recorded alpha must be at least the one before it, so the fade
    // never steps back.
    int Previous = 0;
    for (const auto& [Elapsed, Alpha] : Fake.AlphaAt) {
        EXPECT_GE(Alpha, Previous);
        Previous = Alpha;
    }
}

TEST(FormFades, FadeOutEndsHiddenAtZeroAndFadeInStartsOverFromThere) {
    auto Form = MakeForm();
    Form->show();
    TFakeClock Fake;
    Fake.Watched = Form.get();
    FadeOutForm(Form.get(), 510, Fake.Clock());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->windowOpacity(), 0.0);
    // 255 - E / 510 * 255 rounded half to even: 254.5 -> 254, 253.5 -> 254, 128 at half time.
    EXPECT_EQ(Fake.AlphaAt[1], 254);
    EXPECT_EQ(Fake.AlphaAt[3], 254);
    // At 255: 255 / 510 * 255 = 127.5, and 255 - 127.5 = 127.5, which rounds to the even 128.
    EXPECT_EQ(Fake.AlphaAt[255], 128);

    TFakeClock Again;
    FadeInForm(Form.get(), 100, Again.Clock());
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->windowOpacity(), 1.0);
    // More than 90 of the 100 ticks pass, so from alpha zero the fade-in runs nearly its whole
    // length instead of returning.
    EXPECT_GT(Again.Ticks - Again.Start, 90u);
}

TEST(FormFades, NothingToDoReturnsAtOnce) {
    auto Shown = MakeForm();
    Shown->show();
    SetFormAlpha(Shown.get(), 40);  // visible and not transparent
    auto Hidden = MakeForm();
    TFakeClock Fake;
    FadeInForm(Shown.get(), 1000, Fake.Clock());
    FadeOutForm(Hidden.get(), 1000, Fake.Clock());
    // Neither call read the clock, so both returned before starting a fade.
    EXPECT_EQ(Fake.NowCalls, 0);
    EXPECT_EQ(FormAlpha(Shown.get()), 40);
    EXPECT_FALSE(Hidden->isVisible());

    SetFormAlpha(Shown.get(), 0);  // visible but transparent: nothing to fade out
    FadeOutForm(Shown.get(), 1000, Fake.Clock());
    EXPECT_EQ(Fake.NowCalls, 0);
    EXPECT_TRUE(Shown->isVisible());
}

TEST(FormFades, AFormDeletedByAHandlerDuringTheFadeEndsIt) {
    QPointer<QWidget> Form = new QWidget;
    // No other event loop runs here, so the zero-delay timer can only fire inside FadeInForm; the
    // test expects the fade to let it run and to stop once the form is gone.
    QTimer::singleShot(0, Form.data(), [&] { delete Form.data(); });
    TFakeClock Fake;
    FadeInForm(Form.data(), 1000, Fake.Clock());
    EXPECT_TRUE(Form.isNull());
    EXPECT_LT(Fake.Ticks - Fake.Start, 1000u);
}
