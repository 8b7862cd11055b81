#include "engine/DecodeMemory.h"

#include "engine/Bitmap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

void WaitUntilSomeoneWaits(TDecodeMemoryGate& Gate) {
    while (Gate.Waiting() == 0) std::this_thread::yield();
}

TEST(DecodeMemory, OneFileAtATimeHoldsALargeImageWhileSmallOnesGoOn) {
    TDecodeMemoryGate Gate(1000);
    std::optional<TDecodeScope> First(std::in_place, &Gate);
    TDecodeScope::Charge(1000);
    EXPECT_FALSE(First->HoldsLargeTurn());
    TDecodeScope::Charge(1001);  // a large image: the turn is free, so it is taken at once
    EXPECT_TRUE(First->HoldsLargeTurn());

    // A file of images below the large size is not held up by the large one.
    std::thread([&] {
        TDecodeScope Small(&Gate);
        for (int i = 0; i < 5; ++i) TDecodeScope::Charge(1000);
        EXPECT_FALSE(Small.HoldsLargeTurn());
    }).join();

    // A second large one waits until the first file is done.
    std::atomic<bool> SecondGoesOn{false};
    std::thread Second([&] {
        TDecodeScope Large(&Gate);
        TDecodeScope::Charge(5000);
        SecondGoesOn = true;
        EXPECT_TRUE(Large.HoldsLargeTurn());
    });
    WaitUntilSomeoneWaits(Gate);
    EXPECT_FALSE(SecondGoesOn);
    First.reset();
    Second.join();
    EXPECT_TRUE(SecondGoesOn);
}

TEST(DecodeMemory, ManySmallImagesOfOneFileAddUpToALargeOne) {
    TDecodeMemoryGate Gate(1000);
    TDecodeScope File(&Gate);
    for (std::uint64_t Sum = 0; Sum + 1000 <= Gate.TotalAllowance(); Sum += 1000) TDecodeScope::Charge(1000);
    EXPECT_FALSE(File.HoldsLargeTurn());
    TDecodeScope::Charge(1);
    EXPECT_TRUE(File.HoldsLargeTurn());
}

TEST(DecodeMemory, EveryCheckedImageSizeIsChargedToTheThreadsScope) {
    TDecodeScope Outer(nullptr);
    {
        TDecodeScope Inner(nullptr);
        TBitmap Bitmap(100, 50, pf8bit);
        CheckBitmapLimits(10, 10, "PNG");  // as a reader does before it allocates
        EXPECT_EQ(Inner.Charged(), (100u * 50 + 10 * 10) * 4);
    }
    EXPECT_EQ(Outer.Charged(), 0u);
    // Sizes refused by the limits are never charged.
    EXPECT_ANY_THROW(CheckBitmapLimits(MaxBitmapSide + 1, 1, "PNG"));
    EXPECT_EQ(Outer.Charged(), 0u);
}

}  // namespace
