/*
 * Generates the landscape and sky from 500 seeds and checks rules that hold for any seed, rather
 * than comparing with stored results. Each test seeds the random generator, calls GenerateTerrain,
 * then reads the shared Terrain and Sky records it filled. The two slope helpers list which steps
 * the generator may take from a given state, and the terrain tests walk the columns, carrying the
 * last slope and height forward.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "battlefield/scene.h"
#include "platform/random.h"
#include "records/records.h"

namespace kovrel {

namespace {

constexpr unsigned Seeds = 500;

// The slope a pair may take: the last slope moved by -1, 0 or +1, limited to 4, then leaned back
// toward rows 200 to 400 by the height reached so far.
bool FirstStretchSlopeAllowed(int slope, int lastSlope, int height) {
    // The lean is added after the limit, so a slope can reach 5: at height 150 after slope 4, the
    // candidates are 4, 5 and 5. Heights of exactly 200 and 400 get no lean.
    const int lean = height > 400 ? -1 : height < 200 ? 1 : 0;
    for (int step = -1; step <= 1; ++step)
        if (slope == std::clamp(lastSlope + step, -4, 4) + lean) return true;
    return false;
}

// The closing stretch steers toward column 0 before the limit, so its slopes never pass 4.
bool ClosingSlopeAllowed(int slope, int lastSlope, int columnHeight) {
    // Equal heights steer by -1. The steer goes in before the limit: after slope 4 with a steer of
    // 1, only 4 is allowed.
    const int steer = columnHeight < Terrain[0] ? 1 : -1;
    for (int step = -1; step <= 1; ++step)
        if (slope == std::clamp(lastSlope + step + steer, -4, 4)) return true;
    return false;
}

} // namespace

TEST(GenerateTerrain, FirstStretchMovesInPairsThatShareASlope) {
    for (unsigned seed = 1; seed <= Seeds; ++seed) {
        SetRandomSeed(seed);
        GenerateTerrain();
        const int firstSlope = Terrain[1] - Terrain[0];
        // The starting height is not stored in any column; since the first pair shares one slope,
        // stepping back once from column 0 recovers it.
        const int start = Terrain[0] - firstSlope;
        ASSERT_GE(start, 140) << "seed " << seed;
        ASSERT_LE(start, 339) << "seed " << seed;
        ASSERT_TRUE(FirstStretchSlopeAllowed(firstSlope, 0, start)) << "seed " << seed;
        int lastSlope = firstSlope;
        // The last pair is columns 600 and 601, where the closing stretch takes over.
        for (int c = 2; c <= 600; c += 2) {
            const int slope = Terrain[c] - Terrain[c - 1];
            ASSERT_EQ(Terrain[c + 1] - Terrain[c], slope) << "seed " << seed << " column " << c;
            ASSERT_TRUE(FirstStretchSlopeAllowed(slope, lastSlope, Terrain[c - 1]))
                << "seed " << seed << " column " << c << " slope " << slope << " after " << lastSlope;
            lastSlope = slope;
        }
    }
}

TEST(GenerateTerrain, ClosingStretchSteersTowardColumnZero) {
    for (unsigned seed = 1; seed <= Seeds; ++seed) {
        SetRandomSeed(seed);
        GenerateTerrain();
        int lastSlope = Terrain[601] - Terrain[600];
        // The running height restarts from column 600, so column 602 climbs from there.
        int height = Terrain[600];
        // The steer looks at column k, while the slope is measured from height; the two differ
        // only at k = 601, where height is still column 600's.
        for (int k = 601; k <= 638; ++k) {
            const int slope = Terrain[k + 1] - height;
            ASSERT_TRUE(ClosingSlopeAllowed(slope, lastSlope, Terrain[k]))
                << "seed " << seed << " column " << k + 1 << " slope " << slope << " after " << lastSlope;
            lastSlope = slope;
            height = Terrain[k + 1];
        }
    }
}

TEST(GenerateTerrain, MoonWithinItsRanges) {
    for (unsigned seed = 1; seed <= Seeds; ++seed) {
        SetRandomSeed(seed);
        GenerateTerrain();
        ASSERT_GE(Sky.moonX, 70);
        ASSERT_LE(Sky.moonX, 569);
        ASSERT_GE(Sky.moonY, 50);
        // Over ground at row 140 the limit would be 39, above the topmost row allowed, so 50 takes
        // its place.
        ASSERT_LE(Sky.moonY, std::max(50, Terrain[Sky.moonX] - 101)) << "seed " << seed;
        ASSERT_GE(Sky.moonRadius, 20);
        ASSERT_LE(Sky.moonRadius, 29);
        ASSERT_GE(Sky.moonPhase, -100);
        ASSERT_LE(Sky.moonPhase, 100);
    }
}

TEST(GenerateTerrain, StarsAvoidReservedColoursAndTheMoonSquare) {
    int large = 0;
    for (unsigned seed = 1; seed <= Seeds; ++seed) {
        SetRandomSeed(seed);
        GenerateTerrain();
        const int r = Sky.moonRadius;
        for (const Star& s : Sky.stars) {
            ASSERT_GE(s.y, 30);
            ASSERT_LE(s.y, 479);
            ASSERT_LE(s.size, 2);
            if (s.size == 0) {
                ASSERT_EQ(s.colour, 15);
            }
            ASSERT_TRUE(s.colour != 0 && s.colour != 2 && s.colour != 5 && s.colour < 16)
                << "seed " << seed << " colour " << int(s.colour);
            const bool inMoonRows = s.y >= Sky.moonY - r && s.y <= Sky.moonY + r;
            // A star drawn in the square moved 2r to the right; only its right edge column can keep one.
            ASSERT_FALSE(inMoonRows && s.x >= Sky.moonX - r && s.x < Sky.moonX + r) << "seed " << seed;
            // The shift can carry a star past the right edge, so inside the moon's rows the bound
            // widens by the same 2r.
            ASSERT_LT(s.x, inMoonRows ? 640 + 2 * r : 640);
            if (s.size > 0) ++large;
        }
    }
    // Counted over all seeds, since no single sky is required to hold a larger star.
    EXPECT_GT(large, 0);
}

} // namespace kovrel
