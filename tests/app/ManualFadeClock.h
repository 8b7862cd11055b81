#pragma once
// A fade tick source that tests move by hand. Pause advances it by one millisecond, so
// fades and the splash's closing loops run in simulated time without waiting.
#include "FormFades.h"

#include <cstdint>
#include <memory>

struct TManualFadeClock {
    std::shared_ptr<std::uint32_t> Ticks = std::make_shared<std::uint32_t>(1000);
    // Step: the milliseconds one Pause advances; a larger step makes fades of windows
    // that are slow to repaint take few steps.
    TFadeClock Clock(std::uint32_t Step = 1) const {
        auto T = Ticks;
        return TFadeClock{[T] { return *T; }, [T, Step] { *T += Step; }};
    }
    void Set(std::uint32_t Value) { *Ticks = Value; }
    std::uint32_t Now() const { return *Ticks; }
};
