#pragma once
// Alpha fades of top-level windows. The opacity is kept in 1/255 steps; both fades
// process pending events between steps, so handlers of any window may run meanwhile
// (they must not delete the faded window).
#include <cstdint>
#include <functional>

class QWidget;

// Millisecond tick source of the fades. Pause runs while the alpha value has not
// changed; tests inject a clock whose Pause advances time instead of waiting.
struct TFadeClock {
    std::function<std::uint32_t()> Now;
    std::function<void()> Pause;
    static TFadeClock System();
};

// Alpha value (0..255) of a top-level window.
int FormAlpha(const QWidget* Form);
void SetFormAlpha(QWidget* Form, int Value);

// Shows Form (when hidden) from alpha 0 and raises it to 255 over Duration ms. Returns at
// once when Form is visible and not fully transparent.
void FadeInForm(QWidget* Form, unsigned Duration, const TFadeClock& Clock = TFadeClock::System());
// Lowers the alpha of a visible Form to 0 over Duration ms, then hides it; it stays at
// alpha 0 so a later fade-in starts from a hidden window. Returns at once when Form is
// hidden or already transparent.
void FadeOutForm(QWidget* Form, unsigned Duration, const TFadeClock& Clock = TFadeClock::System());
