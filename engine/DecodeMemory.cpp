#include "engine/DecodeMemory.h"

#include "engine/TessoraError.h"

#include <cstdio>
#include <string>

namespace {

thread_local TDecodeScope* CurrentScope = nullptr;

// Megapixels as people read them: whole ones as they are, others with one decimal below ten.
std::string Megapixels(std::uint64_t Pixels) {
    if (Pixels % 1'000'000 == 0) return std::to_string(Pixels / 1'000'000);
    char Text[32];
    const double Mpx = double(Pixels) / 1e6;
    std::snprintf(Text, sizeof Text, Mpx < 10 ? "%.1f" : "%.0f", Mpx);
    return Text;
}

}  // namespace

int TDecodeMemoryGate::Waiting() {
    std::lock_guard Lock(FMutex);
    return FWaiting;
}

void TDecodeMemoryGate::TakeLargeTurn() {
    std::unique_lock Lock(FMutex);
    ++FWaiting;
    FTurnFree.wait(Lock, [this] { return !FTurnTaken; });
    --FWaiting;
    FTurnTaken = true;
}

void TDecodeMemoryGate::GiveBackLargeTurn() {
    {
        std::lock_guard Lock(FMutex);
        FTurnTaken = false;
    }
    FTurnFree.notify_one();
}

TDecodeScope::TDecodeScope(TDecodeMemoryGate* Gate, std::uint64_t PixelLimit)
    : FGate(Gate), FPixelLimit(PixelLimit), FOuter(CurrentScope) {
    CurrentScope = this;
}

TDecodeScope::~TDecodeScope() {
    CurrentScope = FOuter;
    if (FHoldsTurn) FGate->GiveBackLargeTurn();
}

void TDecodeScope::Charge(std::uint64_t Bytes) {
    TDecodeScope* Scope = CurrentScope;
    if (!Scope) return;
    if (Scope->FPixelLimit && Bytes / 4 > Scope->FPixelLimit)
        throw ETessoraError(TMsg::ImageOverPixelLimit, Megapixels(Bytes / 4), Megapixels(Scope->FPixelLimit));
    Scope->FCharged += Bytes;
    // The turn is taken once and kept: a file never waits while holding it, so no two
    // workers can wait for each other.
    const TDecodeMemoryGate* Gate = Scope->FGate;
    if (Gate && !Scope->FHoldsTurn && (Bytes > Gate->LargeImage() || Scope->FCharged > Gate->TotalAllowance())) {
        Scope->FGate->TakeLargeTurn();
        Scope->FHoldsTurn = true;
    }
}
