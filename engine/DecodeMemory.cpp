#include "engine/DecodeMemory.h"

namespace {

thread_local TDecodeScope* CurrentScope = nullptr;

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

TDecodeScope::TDecodeScope(TDecodeMemoryGate* Gate) : FGate(Gate), FOuter(CurrentScope) { CurrentScope = this; }

TDecodeScope::~TDecodeScope() {
    CurrentScope = FOuter;
    if (FHoldsTurn) FGate->GiveBackLargeTurn();
}

void TDecodeScope::Charge(std::uint64_t Bytes) {
    TDecodeScope* Scope = CurrentScope;
    if (!Scope) return;
    Scope->FCharged += Bytes;
    // The turn is taken once and kept: a file never waits while holding it, so no two
    // workers can wait for each other.
    const TDecodeMemoryGate* Gate = Scope->FGate;
    if (Gate && !Scope->FHoldsTurn && (Bytes > Gate->LargeImage() || Scope->FCharged > Gate->TotalAllowance())) {
        Scope->FGate->TakeLargeTurn();
        Scope->FHoldsTurn = true;
    }
}
