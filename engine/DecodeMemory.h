#pragma once
// Bounds the memory of the images that several threads decode and convert at once.
//
// Each file's conversion runs inside a TDecodeScope on its thread. Every image size checked
// against the bitmap limits (readers check before they allocate, and so does every bitmap)
// is charged to that scope at four bytes per pixel. A file whose charge passes the gate's
// allowance must first take the gate's one large-image turn, which it keeps until its scope
// ends. So at any time one file may hold images up to the bitmap limits while every other
// file stays below the allowance: a worker waits for memory rather than the process taking
// gigabytes. Without a scope, or with a scope without a gate, nothing is bounded.
#include <condition_variable>
#include <cstdint>
#include <mutex>

class TDecodeMemoryGate {
public:
    // What a file may hold without the large-image turn: a 16-megapixel photo with its copies.
    static constexpr std::uint64_t DefaultAllowance = std::uint64_t(256) << 20;

    explicit TDecodeMemoryGate(std::uint64_t Allowance = DefaultAllowance) : FAllowance(Allowance) {}
    TDecodeMemoryGate(const TDecodeMemoryGate&) = delete;
    TDecodeMemoryGate& operator=(const TDecodeMemoryGate&) = delete;

    std::uint64_t Allowance() const { return FAllowance; }
    // Files waiting for the large-image turn.
    int Waiting();

private:
    friend class TDecodeScope;
    void TakeLargeTurn();
    void GiveBackLargeTurn();

    const std::uint64_t FAllowance;
    std::mutex FMutex;
    std::condition_variable FTurnFree;
    bool FTurnTaken = false;
    int FWaiting = 0;
};

class TDecodeScope {
public:
    // Gate may be null: the scope then only counts.
    explicit TDecodeScope(TDecodeMemoryGate* Gate);
    ~TDecodeScope();
    TDecodeScope(const TDecodeScope&) = delete;
    TDecodeScope& operator=(const TDecodeScope&) = delete;

    // Bytes charged so far, and whether this scope holds the large-image turn.
    std::uint64_t Charged() const { return FCharged; }
    bool HoldsLargeTurn() const { return FHoldsTurn; }

    // Charges Bytes to the innermost scope of the calling thread (none: nothing happens),
    // first waiting for the large-image turn when the charge would pass the allowance.
    static void Charge(std::uint64_t Bytes);

private:
    TDecodeMemoryGate* FGate;
    TDecodeScope* FOuter;
    std::uint64_t FCharged = 0;
    bool FHoldsTurn = false;
};
