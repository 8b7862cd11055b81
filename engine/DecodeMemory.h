#pragma once
// Bounds the memory of the images that several threads decode and convert at once.
//
// Each file's conversion runs inside a TDecodeScope on its thread. Every image size checked
// against the bitmap limits (readers check before they allocate, and so does every bitmap)
// is charged to that scope at four bytes per pixel. A file that checks an image larger than
// the gate's large-image size, or whose charges add up to more than its total allowance, must
// first take the gate's one large-image turn, which it keeps until its scope ends. So at any
// time one file may hold images up to the bitmap limits while every other file works on
// images below the large-image size: a worker waits for memory rather than the process taking
// gigabytes. Without a scope, or with a scope without a gate, nothing is bounded.
//
// The largest image, not the sum, is the main measure: a conversion frees its copies as it
// goes, so a file's memory follows its largest image (a 12-megapixel photo peaks at about
// 2.6 times its 48 MB bitmap, while its checks add up to 400 MB). The sum only catches files
// that hold many images at once.
#include <condition_variable>
#include <cstdint>
#include <mutex>

class TDecodeMemoryGate {
public:
    // Images up to 16 megapixels (a large photo) convert side by side.
    static constexpr std::uint64_t DefaultLargeImage = std::uint64_t(64) << 20;
    // What all checks of one file may add up to without the turn.
    static constexpr std::uint64_t TotalPerLargeImage = 16;

    explicit TDecodeMemoryGate(std::uint64_t LargeImage = DefaultLargeImage)
        : FLargeImage(LargeImage), FTotalAllowance(LargeImage * TotalPerLargeImage) {}
    TDecodeMemoryGate(const TDecodeMemoryGate&) = delete;
    TDecodeMemoryGate& operator=(const TDecodeMemoryGate&) = delete;

    // An image of more bytes than this needs the turn, and so do charges adding up to more
    // than TotalAllowance.
    std::uint64_t LargeImage() const { return FLargeImage; }
    std::uint64_t TotalAllowance() const { return FTotalAllowance; }
    // Files waiting for the large-image turn.
    int Waiting();

private:
    friend class TDecodeScope;
    void TakeLargeTurn();
    void GiveBackLargeTurn();

    const std::uint64_t FLargeImage;
    const std::uint64_t FTotalAllowance;
    std::mutex FMutex;
    std::condition_variable FTurnFree;
    bool FTurnTaken = false;
    int FWaiting = 0;
};

class TDecodeScope {
public:
    // Gate may be null: the scope then only counts. PixelLimit (0: none beyond the bitmap
    // limits) is the largest image a file of the scope may hold: a larger one is refused when
    // its size is checked, before anything of it is decoded.
    explicit TDecodeScope(TDecodeMemoryGate* Gate, std::uint64_t PixelLimit = 0);
    ~TDecodeScope();
    TDecodeScope(const TDecodeScope&) = delete;
    TDecodeScope& operator=(const TDecodeScope&) = delete;

    // Bytes charged so far, and whether this scope holds the large-image turn.
    std::uint64_t Charged() const { return FCharged; }
    bool HoldsLargeTurn() const { return FHoldsTurn; }

    // Charges an image of Bytes (four per pixel) to the innermost scope of the calling thread
    // (none: nothing happens), first waiting for the large-image turn when the image is large
    // or the charges pass the total allowance. Throws ETessoraError ("The image is N
    // megapixels; the limit is M (see --max-pixels)") for an image over the scope's limit.
    static void Charge(std::uint64_t Bytes);

private:
    TDecodeMemoryGate* FGate;
    std::uint64_t FPixelLimit;
    TDecodeScope* FOuter;
    std::uint64_t FCharged = 0;
    bool FHoldsTurn = false;
};
