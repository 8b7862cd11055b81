#include "FormFades.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

TFadeClock TFadeClock::System() {
    return TFadeClock{[] {
                          const auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch());
                          return std::uint32_t(Ms.count());
                      },
                      // A step is several milliseconds long; sleeping briefly between polls keeps the
                      // fade from spinning a core without changing what the user sees.
                      [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }};
}

int FormAlpha(const QWidget* Form) { return int(std::lround(Form->windowOpacity() * 255.0)); }

void SetFormAlpha(QWidget* Form, int Value) {
    // Value / 255.0 maps back to Value exactly in Qt's 8-bit opacity store.
    Form->setWindowOpacity(std::clamp(Value, 0, 255) / 255.0);
}

namespace {

// Round half to even (the default floating-point rounding mode).
int RoundHalfEven(double Value) { return int(std::nearbyint(Value)); }

// Fraction of Duration elapsed since Start, 1 for a zero duration.
double ElapsedFraction(const TFadeClock& Clock, std::uint32_t Start, unsigned Duration) {
    if (Duration == 0) return 1.0;
    const std::uint32_t Elapsed = Clock.Now() - Start;
    return double(Elapsed) / double(Duration);
}

// Steps the alpha of Form towards Target with NextValue until it is reached. Returns
// false when Form was deleted by a handler that ran meanwhile.
template <typename TNextValue> bool RunFade(QWidget* Form, int Target, const TFadeClock& Clock, TNextValue NextValue) {
    QPointer<QWidget> Guard(Form);
    int Alpha = FormAlpha(Form);
    while (Alpha != Target) {
        const int Value = NextValue();
        if (Value != Alpha) {
            SetFormAlpha(Form, Value);
            Alpha = Value;
            Form->repaint();
            QCoreApplication::processEvents();
            if (!Guard) return false;
        } else if (Clock.Pause) {
            Clock.Pause();
        }
    }
    return true;
}

}  // namespace

void FadeInForm(QWidget* Form, unsigned Duration, const TFadeClock& Clock) {
    if (!Form) return;
    if (Form->isVisible() && FormAlpha(Form) != 0) return;
    if (!Form->isWindow()) {  // only top-level windows have an opacity
        Form->show();
        return;
    }
    const std::uint32_t Start = Clock.Now();
    SetFormAlpha(Form, 0);
    if (!Form->isVisible()) Form->show();
    QPointer<QWidget> Guard(Form);
    QCoreApplication::processEvents();
    if (!Guard) return;
    RunFade(Form, 255, Clock,
            [&] { return std::min(255, RoundHalfEven(ElapsedFraction(Clock, Start, Duration) * 256.0)); });
}

void FadeOutForm(QWidget* Form, unsigned Duration, const TFadeClock& Clock) {
    if (!Form || !Form->isVisible() || FormAlpha(Form) == 0) return;
    if (!Form->isWindow()) {
        Form->hide();
        return;
    }
    const std::uint32_t Start = Clock.Now();
    if (RunFade(Form, 0, Clock,
                [&] { return std::max(0, RoundHalfEven(255.0 - ElapsedFraction(Clock, Start, Duration) * 255.0)); }))
        Form->hide();
}
