#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "ballistics/flight.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "records/records.h"
#include "support/battlefield_fixture.h"

namespace kovrel {

namespace {

struct PositionCase {
    int x0, y0, power, angle, weight, wind;
    double t;
    int x, y;
};

// The flash paints palette entry 5; the standard magenta means no flash went off.
bool FlashWentOff() {
    const Rgb flash = Video.graphicsPalette[Magenta];
    const Rgb standard = StandardPalette[Magenta];
    return flash.r != standard.r || flash.g != standard.g || flash.b != standard.b;
}

} // namespace

TEST(ShellPosition, GravityWindAndWeight) {
    const PositionCase cases[] = {
        // Back at the launch row after 40 sin 45 time units, 400 columns on.
        {100, 300, 20, 45, 1, 0, 28.28, 500, 300},
        // Falling from rest: t^2 / 2 rows whatever the weight; the wind drifts wind t^2 / (200 W).
        {100, 100, 0, 90, 1, 5, 20, 110, 300},
        {100, 100, 0, 90, 4, 5, 20, 103, 300}, // 102.5, half away from zero
        {100, 100, 0, 90, 4, -5, 20, 98, 300}, // 97.5
        // The launch speed is divided by the weight.
        {100, 300, 20, 0, 2, 0, 10, 200, 350},
        // Leftwards the column is not yet wrapped.
        {50, 300, 20, 180, 1, 0, 10, -150, 350},
    };
    for (const PositionCase& c : cases) {
        const ShellPoint p = ShellPosition(c.x0, c.y0, c.power, c.angle, c.weight, c.wind, c.t);
        EXPECT_EQ(p.x, c.x) << "angle " << c.angle << " weight " << c.weight << " wind " << c.wind;
        EXPECT_EQ(p.y, c.y) << "angle " << c.angle << " weight " << c.weight << " wind " << c.wind;
    }
}

TEST(WrapColumn, BringsAnyColumnIntoTheField) {
    const int cases[][2] = {{0, 0},    {639, 639}, {640, 0},   {645, 5},
                            {-1, 639}, {-640, 0},  {1300, 20}, {-650, 630}};
    for (const auto& c : cases) EXPECT_EQ(WrapColumn(c[0]), c[1]) << c[0];
}

using FlyShellTest = BattlefieldTest;

TEST_F(FlyShellTest, FortyFiveDegreesComesBackToItsRowFourHundredColumnsOn) {
    FlatGround(470);
    FlyShell(100, 400, 20, 45);
    // Step k is at t = (k + 1) / 100.
    ASSERT_GT(host.steps.size(), 2828u);
    EXPECT_EQ(host.steps[2827].x, 500);
    EXPECT_EQ(host.steps[2827].y, 400);
    EXPECT_EQ(Match.shotLanded, 1);
    // The trail starts once t passes 0.1, a pixel or two from the barrel.
    EXPECT_NE(GetPixel(100, 400), White);
    EXPECT_EQ(GetPixel(102, 398), White);
}

TEST_F(FlyShellTest, PowerZeroFallsFromTheBarrelDriftingWithTheWind) {
    const int cases[][2] = {{0, 200}, {5, 210}, {-5, 190}}; // wind, landing column
    for (const auto& c : cases) {
        SetUp();
        FlatGround(300);
        Match.wind = static_cast<std::int16_t>(c[0]);
        FlyShell(200, 100, 0, 90);
        EXPECT_EQ(Match.shotX, c[1]) << "wind " << c[0];
        EXPECT_EQ(Match.shotY, 300) << "wind " << c[0];
        if (c[0] == 0) {
            // The trail runs down the one column.
            EXPECT_EQ(CountPixels(200, 150, 200, 250, White), 101);
            EXPECT_EQ(CountPixels(190, 40, 199, 270, White) + CountPixels(201, 40, 210, 270, White), 0);
        }
    }
}

TEST_F(FlyShellTest, CrossesTheRightEdgeAtTheSameHeightWithoutATrailAcrossTheSeam) {
    FlatGround(470);
    PlaceTank(0, 600, 463);
    FlyShell(606, 457, 20, 45);
    ASSERT_EQ(Match.shotLanded, 1);
    auto seam = std::adjacent_find(host.steps.begin(), host.steps.end(),
                                   [](ShotStep a, ShotStep b) { return a.x > b.x + 600; });
    ASSERT_NE(seam, host.steps.end());
    EXPECT_EQ(seam->x, 639);
    EXPECT_EQ(std::next(seam)->x, 0);
    EXPECT_LE(std::abs(std::next(seam)->y - seam->y), 1);
    // Landing near column 1019 - 640; nothing white between it and the firing tank.
    EXPECT_NEAR(Match.shotX, 379, 2);
    EXPECT_EQ(CountPixels(390, 36, 585, 479, White), 0);
    EXPECT_GT(CountPixels(0, 36, 370, 479, White), 0);
}

TEST_F(FlyShellTest, MarkerFollowsTheColumnAboveThePlayfieldWithoutTrail) {
    PlaceTank(0, 300, 393);
    int stepsAbove = 0;
    bool markerAlwaysThere = true;
    host.onStep = [&] {
        const int x = Match.shotX;
        markerAlwaysThere = markerAlwaysThere && CountPixels(x, 31, std::min(x + 4, 639), 35, White) ==
                                                     5 * (std::min(x + 4, 639) - x + 1);
        if (Match.shotY <= 30) ++stepsAbove;
    };
    FlyShell(302, 384, 40, 80);
    EXPECT_GT(stepsAbove, 100);
    EXPECT_TRUE(markerAlwaysThere);
    EXPECT_EQ(CountPixels(0, 0, 639, 30, White), 0);
}

TEST_F(FlyShellTest, EveryTankBoxStopsTheShellWhateverItsHealth) {
    struct Case {
        int slot, health, column, fromRow, landingRow;
    };
    // The box spans columns x - 8 .. x + 4 and rows y .. y + 6; the ground is at 400.
    const Case cases[] = {
        {1, 100, 300, 200, 393}, // a living tank
        {1, 0, 300, 200, 393},   // one eliminated earlier: its box still stands
        {0, 100, 300, 384, 393}, // straight up from the barrel falls back into the firing tank
        {1, 0, 292, 200, 393},   {1, 0, 291, 200, 400}, {1, 0, 304, 200, 393}, {1, 0, 305, 200, 400},
    };
    for (const Case& c : cases) {
        SetUp();
        PlaceTank(c.slot, 300, 393);
        Players[c.slot].health = static_cast<std::int16_t>(c.health);
        FlyShell(c.column, c.fromRow, 0, 90);
        EXPECT_EQ(Match.shotLanded, 1);
        EXPECT_EQ(Match.shotX, c.column);
        EXPECT_EQ(Match.shotY, c.landingRow)
            << "slot " << c.slot << " health " << c.health << " column " << c.column;
        // A dead tank is not hurt again; a living one hit in the middle takes the full 30.
        if (c.column == 300) {
            EXPECT_EQ(Players[c.slot].health, c.health == 0 ? 0 : 70);
        }
    }
}

TEST_F(FlyShellTest, GuidedKindsHandOverAfterTheirFlightTime) {
    int firstStepPastCount = 0;
    for (double t = 0; t <= 15;) {
        t += 0.01;
        ++firstStepPastCount;
    }
    for (const WeaponKind kind : {HomingMissile, Pigeon}) {
        for (int guided : {0, 1}) {
            SetUp();
            FlatGround(470);
            Match.activeWeapon = kind;
            Match.guidedFlight = static_cast<std::uint8_t>(guided);
            FlyShell(100, 400, 20, 60);
            if (guided == 0) {
                EXPECT_EQ(Match.shotLanded, 0) << kind;
                EXPECT_EQ(static_cast<int>(host.steps.size()), firstStepPastCount) << kind;
                EXPECT_FALSE(FlashWentOff()) << kind;
                // The whistle goes on for the guided phase, at the row of the step before.
                EXPECT_EQ(SpeakerFrequency(),
                          static_cast<unsigned>(800 - host.steps[host.steps.size() - 2].y));
            } else {
                EXPECT_EQ(Match.shotLanded, 1) << kind;
                EXPECT_TRUE(FlashWentOff()) << kind;
                EXPECT_EQ(SpeakerFrequency(), 0u);
            }
        }
    }
}

TEST_F(FlyShellTest, FragmentationBombSplitsOnlyWhenFallingNearTheGround) {
    Match.activeWeapon = FragmentationBomb;
    FlyShell(100, 390, 40, 60); // starts within 50 rows of the ground, rising
    ASSERT_GE(host.steps.size(), 3u);
    const ShotStep last = host.steps.back();
    const ShotStep before = host.steps[host.steps.size() - 2];
    EXPECT_EQ(Match.shotLanded, 0);
    EXPECT_GT(last.y, before.y);
    EXPECT_EQ(last.y, 400 - 50 + 1); // the bomb moves less than a row per step
    EXPECT_FALSE(before.y > 350 && before.y > host.steps[host.steps.size() - 3].y);
    const auto peak = std::min_element(host.steps.begin(), host.steps.end(),
                                       [](ShotStep a, ShotStep b) { return a.y < b.y; });
    EXPECT_LT(peak->y, 350);
    EXPECT_FALSE(FlashWentOff());
}

TEST_F(FlyShellTest, ClusterBombImpactHurtsAndDigsWithoutFlash) {
    Match.activeWeapon = ClusterBomb;
    PlaceTank(1, 300, 393);
    FlyShell(300, 200, 0, 90);
    EXPECT_EQ(Match.shotLanded, 1);
    EXPECT_EQ(Players[1].health, 100 - Weapons[4].force);
    EXPECT_EQ(Terrain[300], 393 + Weapons[4].radius);
    EXPECT_FALSE(FlashWentOff());
    EXPECT_EQ(CountPixels(0, 0, 639, 479, Magenta), 0);
    EXPECT_EQ(GetPixel(300, 385), White); // the trail is not wiped by a disc
}

TEST_F(FlyShellTest, SKeySwitchesTheSoundDuringTheFlight) {
    struct Case {
        const char* keys;
        std::uint8_t soundOn;
    };
    const Case cases[] = {{"", 1}, {"s", 0}, {"xS", 0}, {"sS", 1}};
    for (const Case& c : cases) {
        SetUp();
        FlatGround(470);
        for (const char* k = c.keys; *k != 0; ++k) PushCharacter(static_cast<std::uint8_t>(*k));
        Match.activeWeapon = HomingMissile; // ends in the air with the speaker left as it is
        FlyShell(100, 400, 20, 60);
        EXPECT_EQ(Options.soundOn, c.soundOn) << c.keys;
        EXPECT_EQ(SpeakerFrequency() != 0, c.soundOn == 1) << c.keys;
        EXPECT_TRUE(KeyboardEmpty()) << c.keys;
    }
}

// A shell fired almost straight up hard enough climbs tens of thousands of rows above the screen; it
// must come down where its path says, not land in mid-air when its row passes the 16-bit range.
TEST_F(FlyShellTest, ClimbsFarAboveTheScreenAndComesBackDown) {
    FlatGround(400);
    Match.activeWeapon = ShellClass1;
    FlyShell(300, 300, 300, 90); // rises 45,000 rows and falls back for 600 time units
    EXPECT_EQ(Match.shotLanded, 1);
    EXPECT_EQ(Match.shotX, 300);
    EXPECT_GE(Match.shotY, 400);
    EXPECT_LE(Match.shotY, 404); // falling 3 rows a step
    EXPECT_GT(host.steps.size(), 60000u);
    const auto highest =
        std::min_element(host.steps.begin(), host.steps.end(), [](auto a, auto b) { return a.y < b.y; });
    EXPECT_EQ(highest->y, -32768); // as high as the row can say
}

} // namespace kovrel
