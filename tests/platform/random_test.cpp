/*
 * Checks the range, the spread and the repeatability of Random by drawing many numbers from it.
 * The generator's state is shared, so a test sets its own seed before drawing.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/random.h"

namespace kovrel {

TEST(Random, StaysBelowItsUnsignedSixteenBitRange) {
    SetRandomSeed(12345);
    struct Case {
        int n;
        int bound; // results lie in 0 .. bound-1
    };
    // A negative n counts modulo 65536: -1 gives 65536 - 1 = 65535.
    for (const Case c :
         {Case{1, 1}, Case{2, 2}, Case{11, 11}, Case{640, 640}, Case{-1, 65535}, Case{-100, 65436}}) {
        for (int i = 0; i < 2000; ++i) {
            const int r = Random(c.n);
            ASSERT_GE(r, 0) << c.n;
            ASSERT_LT(r, c.bound) << c.n;
        }
    }
}

TEST(Random, NegativeRangeReachesBeyondItsSignedValue) {
    // Random(-100) acts as Random(65436): results far above 100 must occur.
    SetRandomSeed(7);
    int largest = 0;
    for (int i = 0; i < 1000; ++i) largest = std::max(largest, Random(-100));
    EXPECT_GT(largest, 30000);
}

TEST(Random, ZeroGivesZeroAndEveryValueOfASmallRangeOccurs) {
    SetRandomSeed(99);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Random(0), 0);
    std::set<int> seen;
    // Draws of 0 to 10 become -5 to 5; 500 of them make a missing value very unlikely.
    for (int i = 0; i < 500; ++i) seen.insert(Random(11) - 5);
    EXPECT_EQ(seen.size(), 11u);
    EXPECT_EQ(*seen.begin(), -5);
    EXPECT_EQ(*seen.rbegin(), 5);
}

TEST(Random, FixedSeedRepeatsTheSequence) {
    SetFixedSeed(true, 42);
    Randomize();
    const auto draw = [] {
        std::vector<int> numbers(20);
        for (int& n : numbers) n = Random(1000);
        return numbers;
    };
    const std::vector<int> first = draw();
    // Randomize must go back to seed 42 here, or the second draw would continue the first.
    Randomize();
    const std::vector<int> second = draw();
    // Released before the check, so later tests do not inherit the fixed seed.
    SetFixedSeed(false, 0);
    EXPECT_EQ(first, second);
}

} // namespace kovrel
