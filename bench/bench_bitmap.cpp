// Per-pixel accessor speed and whole-bitmap pixel-format conversion.
#include "engine/Bitmap.h"
#include "engine/kbsQuickPixel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

// Every benchmark here works on a square of Side by Side pixels, so each timed pass touches 1024 ×
// 1024 = 1,048,576 pixels, which is the count handed to SetItemsProcessed.
constexpr int Side = 1024;

// A photo-like 24-bit picture: smooth gradients plus noise, so that conversions meet many
// distinct colours rather than a handful.
TBitmap PhotoLike() {
    TBitmap B(Side, Side, pf24bit);
    std::mt19937 Rng(42);
    for (int y = 0; y < Side; ++y) {
        std::uint8_t* Row = B.ScanLine(y);
        for (int x = 0; x < Side; ++x) {
            // Rng() % 32 gives 0..31, so Noise runs from -16 to 15; the clamps keep each channel a
            // byte, e.g. x = 1023 gives 255 + 15 = 270, stored as 255.
            const int Noise = int(Rng() % 32) - 16;
            Row[3 * x] = std::uint8_t(std::clamp(x / 4 + Noise, 0, 255));
            // Green subtracts the same noise that red and blue add, so the three channels drift
            // apart and the conversions meet more distinct colours.
            Row[3 * x + 1] = std::uint8_t(std::clamp(y / 4 - Noise, 0, 255));
            Row[3 * x + 2] = std::uint8_t(std::clamp((x + y) / 8 + Noise, 0, 255));
        }
    }
    return B;
}

void BM_QuickPixelGetColor(benchmark::State& State) {
    // range(0) carries the pixel format given by each Arg below, cast back to TPixelFormat.
    TBitmap B(Side, Side, TPixelFormat(State.range(0)));
    TQuickPixel Q(B);
    for (auto _ : State) {
        // The colours are summed and the sum handed to DoNotOptimize so the reads cannot be
        // dropped as unused.
        TColor Sum = 0;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) Sum += Q.GetColor(x, y);
        benchmark::DoNotOptimize(Sum);
    }
    State.SetItemsProcessed(State.iterations() * Side * Side);
}
BENCHMARK(BM_QuickPixelGetColor)->Arg(pf1bit)->Arg(pf24bit)->Arg(pf32bit)->Unit(benchmark::kMillisecond);

void BM_QuickPixelSetColor(benchmark::State& State) {
    TBitmap B(Side, Side, TPixelFormat(State.range(0)));
    TQuickPixel Q(B);
    for (auto _ : State) {
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) Q.SetColor(x, y, TColor(x * 0x010101 + y));
        // Nothing reads the written pixels back, so ClobberMemory makes the stores count as
        // observable.
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * Side * Side);
}
// One bit goes through the drawing surface (threshold); the mask loops use SetBit instead.
BENCHMARK(BM_QuickPixelSetColor)->Arg(pf1bit)->Arg(pf24bit)->Arg(pf32bit)->Unit(benchmark::kMillisecond);

void BM_QuickPixelSetBit(benchmark::State& State) {
    TBitmap B(Side, Side, pf1bit);
    TQuickPixel Q(B);
    for (auto _ : State) {
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) Q.SetBit(x, y, (x ^ y) & 1);
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * Side * Side);
}
BENCHMARK(BM_QuickPixelSetBit)->Unit(benchmark::kMillisecond);

void BM_ConvertTrueColour(benchmark::State& State) {
    const TBitmap Source = PhotoLike();
    for (auto _ : State) {
        // The conversion changes B in place, so every pass clones the 24-bit source again; the
        // clone is left out of the timing and only SetPixelFormat is measured.
        State.PauseTiming();
        TBitmap B = Source.Clone();
        State.ResumeTiming();
        B.SetPixelFormat(TPixelFormat(State.range(0)));
        benchmark::DoNotOptimize(B.ScanLine(0));
    }
    State.SetItemsProcessed(State.iterations() * Side * Side);
}
BENCHMARK(BM_ConvertTrueColour)->Arg(pf8bit)->Arg(pf4bit)->Unit(benchmark::kMillisecond);

}  // namespace
