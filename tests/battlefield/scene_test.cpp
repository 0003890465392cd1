#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "battlefield/scene.h"
#include "platform/random.h"
#include "support/battlefield_fixture.h"

namespace kovrel {

namespace {

std::vector<std::uint8_t> Frame() {
    return {Video.graphics.begin(), Video.graphics.end()};
}

// A plain field with the moon high on the left and no stars to speak of.
void QuietSky() {
    Sky.moonX = 100;
    Sky.moonY = 100;
    Sky.moonRadius = 20;
    Sky.moonPhase = 49;
    for (Star& s : Sky.stars) s = Star{600, 40, 0, 15};
}

} // namespace

TEST_F(Battlefield, BothWaysOfNamingTheLastColumnDrawTheSamePicture) {
    for (unsigned seed : {1u, 2u, 3u, 40u, 512u}) {
        SetRandomSeed(seed);
        GenerateTerrain();
        const auto phase = Sky.moonPhase;
        DrawScene(0, 639);
        const auto first = Frame();
        const auto phaseAfterFirst = Sky.moonPhase;
        Sky.moonPhase = phase;
        ClearViewPort();
        DrawScene(0, 640);
        EXPECT_EQ(Frame(), first) << "seed " << seed;
        EXPECT_EQ(Sky.moonPhase, phaseAfterFirst);
    }
}

TEST_F(Battlefield, MoonPhaseAdvancesOncePerRedrawAndSkipsZero) {
    FlatGround(300);
    QuietSky();
    struct Case {
        int before, after;
    };
    for (const Case c : {Case{100, -100}, {-1, 5}, {0, 1}, {-100, -99}, {41, 42}}) {
        Sky.moonPhase = static_cast<std::int16_t>(c.before);
        DrawScene(0, 640);
        EXPECT_EQ(Sky.moonPhase, c.after) << "from " << c.before;
    }
}

TEST_F(Battlefield, MoonShowsItsPhase) {
    FlatGround(300);
    QuietSky();
    const int x = Sky.moonX, y = Sky.moonY;
    struct Case {
        int drawnPhase;
        int litDx, darkDx; // columns from the centre, on the moon's axis
    };
    // Near 0 half the moon is lit (right for positive, left for negative); at 50 the shadow's edge
    // crosses the axis at 2a = 10 from the centre.
    for (const Case c : {Case{1, 10, -10}, {-1, -10, 10}, {50, 15, 5}, {-50, -15, -5}}) {
        Sky.moonPhase = static_cast<std::int16_t>(c.drawnPhase - 1);
        DrawScene(0, 640);
        ASSERT_EQ(Sky.moonPhase, c.drawnPhase);
        EXPECT_EQ(Pixel(x + c.litDx, y), White) << "phase " << c.drawnPhase;
        EXPECT_EQ(Pixel(x + c.darkDx, y), Black) << "phase " << c.drawnPhase;
        EXPECT_EQ(Pixel(x + 30, y), Black);
    }
    // At full shadow nothing of the moon is left inside its rim.
    Sky.moonPhase = 99;
    DrawScene(0, 640);
    for (int dx = -18; dx <= 18; dx += 6)
        for (int dy = -18; dy <= 18; dy += 6)
            if (dx * dx + dy * dy < 18 * 18) {
                EXPECT_EQ(Pixel(x + dx, y + dy), Black) << dx << "," << dy;
            }
}

TEST_F(Battlefield, StarsDrawnOnlyInTheSkyAndTheirColumns) {
    FlatGround(300);
    QuietSky();
    Sky.stars[0] = Star{200, 100, 0, 15}; // a pixel
    Sky.stars[1] = Star{300, 150, 2, 14}; // a disc of radius 2
    Sky.stars[2] = Star{400, 350, 1, 9};  // under the ground
    Sky.stars[3] = Star{660, 120, 0, 15}; // moved past the last column
    DrawScene(0, 640);
    EXPECT_EQ(Pixel(200, 100), White);
    EXPECT_EQ(Pixel(201, 100), Black);
    EXPECT_EQ(Pixel(300, 150), 14);
    EXPECT_EQ(Pixel(302, 150), 14);
    EXPECT_EQ(Pixel(300, 148), 14);
    EXPECT_EQ(Pixel(303, 150), Black);
    EXPECT_EQ(Pixel(400, 350), Green);
    EXPECT_EQ(Pixel(20, 120), Black); // 660 does not wrap to 20
}

TEST_F(Battlefield, GroundIsOutlinedAndFilledGreen) {
    FlatGround(300);
    QuietSky();
    for (int x = 400; x < 440; ++x) Terrain[x] = static_cast<std::int16_t>(300 + (x - 400) * 3);
    for (int x = 440; x < 480; ++x) Terrain[x] = static_cast<std::int16_t>(420 - (x - 440) * 3);
    DrawScene(0, 640);
    for (int x : {0, 1, 250, 639}) {
        EXPECT_EQ(Pixel(x, 299), Black) << x;
        EXPECT_EQ(Pixel(x, 300), White) << x;
        EXPECT_EQ(Pixel(x, 301), Green) << x;
        EXPECT_EQ(Pixel(x, 479), Green) << x;
    }
    EXPECT_EQ(Pixel(420, 350), Black);
    EXPECT_EQ(Pixel(420, 370), Green);
}

TEST_F(Battlefield, ColumnsDugToTheBottomAreNoSeedsAndCutPiecesAreFilled) {
    FlatGround(300);
    QuietSky();
    // A shaft to row 480 cuts the ground in two; its floor is sky that no fill may reach.
    for (int x = 300; x <= 310; ++x) Terrain[x] = 480;
    DrawScene(0, 640);
    EXPECT_EQ(Pixel(305, 479), Black);
    EXPECT_EQ(Pixel(305, 200), Black);
    EXPECT_EQ(Pixel(200, 200), Black);
    EXPECT_EQ(Pixel(200, 400), Green);
    EXPECT_EQ(Pixel(500, 400), Green);
    // The walls are outline down to the bottom row.
    EXPECT_EQ(Pixel(300, 479), White);
    EXPECT_EQ(Pixel(310, 479), White);
}

TEST_F(Battlefield, TopBarLooksSunk) {
    FlatGround(300);
    QuietSky();
    DrawScene(0, 640);
    struct Case {
        int x, y, colour;
    };
    for (const Case c : {Case{2, 2, DarkGray},
                         {300, 4, DarkGray},
                         {635, 2, DarkGray},
                         {4, 25, DarkGray},
                         {5, 5, LightGray},
                         {320, 25, LightGray},
                         {635, 25, LightGray},
                         {320, 26, White},
                         {2, 30, White},
                         {639, 30, White},
                         {636, 0, White},
                         {639, 12, White},
                         {320, 31, Black}}) {
        EXPECT_EQ(Pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
    }
    EXPECT_EQ(GetColor(), White);
}

} // namespace kovrel
