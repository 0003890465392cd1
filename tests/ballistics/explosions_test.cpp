/*
 * Checks the craters, damage and flashes of a blast by setting up a battlefield, firing one effect
 * and reading back the state it leaves. AimBlast puts the weapon and the centre in Match, where
 * DigCrater and ApplyBlastDamage find them, so it must run before either; Explode and
 * ExplosionFrame take theirs as arguments. Results are read from Terrain, Players, the pixels, the
 * palette and the speaker, while the fixture's host records waits and delays and lets a test look
 * at the screen in the middle of a call. Tests that loop over cases renew the ground or the whole
 * fixture each time, because blasts change this shared state in place.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ballistics/explosions.h"
#include "ballistics/flight.h"
#include "platform/cp437.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "records/records.h"
#include "support/battlefield_fixture.h"

namespace kovrel {

namespace {

void AimBlast(WeaponKind kind, int x, int y) {
    Match.activeWeapon = kind;
    Match.shotX = static_cast<std::int16_t>(x);
    Match.shotY = static_cast<std::int16_t>(y);
}

// The disc is painted in palette entry Magenta, so changing that entry fades every pixel of it
// without redrawing. The red part alone stands for the grey level.
int Grey() {
    return Video.graphicsPalette[Magenta].r;
}

} // namespace

using CraterTest = BattlefieldTest;

// At offset 10 the half-height is sqrt(400 - 100), about 17. Ground at 260 lies above the circle's
// top, 283, so it sinks by the full 34 rows to 294; ground at 330 lies below its bottom, 317, and
// stays. Ground at 465 inside a circle reaching row 490 stops at 480.
TEST_F(CraterTest, OneColumnOfTheCircle) {
    struct Case {
        const char* what;
        int ground, centreRow, offset, row;
    };
    // Class 1 shell, radius 20; at offset 10 the circle spans rows cy - 17 .. cy + 17.
    const Case cases[] = {
        {"surface inside the circle drops to its bottom", 290, 300, 0, 320},
        {"earth above slides down keeping its thickness", 250, 300, 0, 290},
        {"the same beside the centre", 260, 300, 10, 294},
        {"circle wholly above the surface", 400, 300, 0, 400},
        {"hilltop blast: the slope below the circle keeps its height", 330, 300, 10, 330},
        {"never below row 480", 465, 470, 0, 480},
        {"never below row 480 with earth sliding", 440, 475, 0, 480},
    };
    for (const Case& c : cases) {
        FlatGround(c.ground);
        AimBlast(ShellClass1, 320, c.centreRow);
        DigCrater();
        EXPECT_EQ(Terrain[320 + c.offset], c.row) << c.what;
        EXPECT_EQ(Terrain[320 - c.offset], c.row) << c.what;
    }
}

TEST_F(CraterTest, WrapsAcrossTheEdge) {
    FlatGround(300);
    AimBlast(ShellClass1, 630, 300);
    DigCrater();
    EXPECT_EQ(Terrain[630], 320);
    EXPECT_EQ(Terrain[0], 317); // column 640, 10 from the centre
    EXPECT_EQ(Terrain[5], 313); // column 645
    // Both sides must match through the wrap: for d = 10, column 620 is compared with column 640,
    // which is 0.
    for (int d = 0; d <= 20; ++d) EXPECT_EQ(Terrain[630 - d], Terrain[WrapColumn(630 + d)]) << d;
    for (int c = 611; c <= 639; ++c) EXPECT_GT(Terrain[c], 300) << c;
    for (int c = 0; c <= 9; ++c) EXPECT_GT(Terrain[c], 300) << c;
    for (int c = 10; c <= 610; ++c) ASSERT_EQ(Terrain[c], 300) << c; // the rim columns are untouched
}

using DamageTest = BattlefieldTest;

// Damage is the force times the share of the radius left: 10 from the centre of a class 1 shell
// gives 30 x 10 / 20 = 15, and 15 away gives 7.5, rounded to 8. The rim case is 12 across and 16
// down, exactly 20 away.
TEST_F(DamageTest, FallsLinearlyFromTheCentreToTheRim) {
    struct Case {
        const char* what;
        WeaponKind kind;
        int tankX, tankY, blastX, blastY, damage, hits;
    };
    const Case cases[] = {
        {"centre", ShellClass1, 300, 393, 300, 393, 30, 1},
        {"10 to the side", ShellClass1, 300, 393, 310, 393, 15, 1},
        {"10 above", ShellClass1, 300, 393, 300, 383, 15, 1},
        {"on the rim: no damage, still a hit", ShellClass1, 300, 393, 312, 409, 0, 1},
        {"just outside", ShellClass1, 300, 393, 321, 393, 0, 0},
        {"far below a blast over it", ShellClass1, 300, 393, 300, 360, 0, 0},
        {"blast at 630 sees column 5 as 645", ShellClass1, 5, 393, 630, 393, 8, 1},
        {"blast at 5 sees column 630 as -10", ShellClass1, 630, 393, 5, 393, 8, 1},
        {"class 4 shell", ShellClass4, 300, 393, 340, 393, 8, 1},
    };
    for (const Case& c : cases) {
        // Health, damage and hit counts add up from blast to blast, so each case needs a fresh
        // fixture.
        SetUp();
        PlaceTank(1, c.tankX, c.tankY);
        AimBlast(c.kind, c.blastX, c.blastY);
        ApplyBlastDamage();
        EXPECT_EQ(Players[1].health, 100 - c.damage) << c.what;
        EXPECT_EQ(Players[1].damageTaken, c.damage) << c.what;
        EXPECT_EQ(Players[0].damageDealt, c.damage) << c.what;
        EXPECT_EQ(Players[0].hits, c.hits) << c.what;
        EXPECT_EQ(Players[0].health, 100) << c.what;
        // Nobody falls to zero health here, so no announcement may stop for a key.
        EXPECT_TRUE(host.waits.empty()) << c.what;
    }
}

TEST_F(DamageTest, KamikazeAtItsOwnPositionEliminatesItself) {
    PlaceTank(0, 300, 393);
    // The key is queued beforehand to answer the elimination message; the empty keyboard at the
    // end shows that it was consumed.
    PushCharacter(' ');
    AimBlast(Kamikaze, 300, 393);
    ApplyBlastDamage();
    // Health is not held at zero: it goes to -50, and the full 150 counts as both dealt and taken.
    EXPECT_EQ(Players[0].health, 100 - 150);
    EXPECT_EQ(Players[0].damageDealt, 150);
    EXPECT_EQ(Players[0].damageTaken, 150);
    EXPECT_EQ(Players[0].hits, 1);
    EXPECT_EQ(Players[0].victims, 1);
    EXPECT_EQ(Players[0].roundVictims, 1);
    EXPECT_TRUE(KeyboardEmpty());
}

TEST_F(DamageTest, EliminationsAreAnnouncedInSlotOrderEachWaitingForAKey) {
    Options.lastPlayer = 3;
    // The tanks stand at 302, 304 and 306, all within 20 of the blast at 306. Slot 1 loses 24 of
    // its 10 health and slot 3 loses 30 of its 25, so both fall.
    for (int i : {1, 2, 3}) PlaceTank(i, 300 + 2 * i, 393);
    Players[1].health = 10;
    Players[2].health = 0; // eliminated earlier: neither hurt nor announced again
    Players[3].health = 25;
    const std::string texts[] = {"", Players[1].name + Dos(" éliminé"), "",
                                 Players[3].name + Dos(" éliminé")};
    // At each wait: which message rows show text, and where it ends.
    std::vector<std::vector<int>> shownAtWait;
    host.onWait = [&] {
        std::vector<int> rows;
        for (int i = 0; i <= 3; ++i)
            if (CountPixels(200, 140 + 20 * i, 639, 155 + 20 * i, White) > 0) rows.push_back(i);
        // Rows are noted only when they differ from the last ones noted, so the list holds the
        // successive states of the screen.
        if (shownAtWait.empty() || shownAtWait.back() != rows) shownAtWait.push_back(rows);
        PushCharacter(' ');
    };
    AimBlast(ShellClass1, 306, 393);
    ApplyBlastDamage();
    // The first message is still shown when the second appears, and row 2 stays blank for the tank
    // eliminated earlier.
    EXPECT_EQ(shownAtWait, (std::vector<std::vector<int>>{{1}, {1, 3}}));
    EXPECT_EQ(std::count(host.waits.begin(), host.waits.end(), "key:eliminated"), 2);
    EXPECT_EQ(host.waits.size(), 2u);
    EXPECT_EQ(Players[0].victims, 2);
    EXPECT_EQ(Players[0].roundVictims, 2);
    EXPECT_EQ(Players[0].hits, 2);
    EXPECT_EQ(Players[2].health, 0);
    EXPECT_EQ(Players[2].damageTaken, 0);
    // Each message at column 200 in the double-size font, which stays set.
    EXPECT_EQ(TextHeight("A"), 16);
    for (int i : {1, 3}) {
        const int right = 200 + TextWidth(texts[i]) - 1;
        const int row = 140 + 20 * i;
        EXPECT_EQ(CountPixels(0, row, 199, row + 15, White), 0) << i;
        EXPECT_EQ(CountPixels(right + 1, row, 639, row + 15, White), 0) << i;
        EXPECT_GT(CountPixels(200, row, right, row + 15, White), 0) << i;
    }
    EXPECT_TRUE(KeyboardEmpty());
}

using FlashTest = BattlefieldTest;

TEST_F(FlashTest, ExplodeFlashesGreysOnBothSidesThenErases) {
    SetFillStyle(SolidFill, Green);
    Bar(0, 300, 639, 479); // ground to see the disc on
    const int ground = GetPixel(100, 350);
    std::vector<int> seenAtFirstPause;
    host.onDelay = [&] {
        // Only the first pause is sampled, while the disc is at its brightest.
        if (!seenAtFirstPause.empty()) return;
        seenAtFirstPause = {GetPixel(630, 350), GetPixel(645 - 640, 350), GetPixel(300, 350), Grey()};
    };
    Explode(630, 350, ShellClass1);
    EXPECT_EQ(seenAtFirstPause, (std::vector<int>{Magenta, Magenta, ground, 255}));
    // Frames 0 to 15 each darken the grey by 4, so the last leaves 255 - 60 = 195.
    EXPECT_EQ(Grey(), 195);
    EXPECT_EQ(GetPixel(630, 350), Black);
    EXPECT_EQ(GetPixel(5, 350), Black);
    EXPECT_EQ(GetPixel(300, 350), ground);
    EXPECT_EQ(CountPixels(0, 0, 639, 479, Magenta), 0);
    // Sixteen flashes, each a long and a short random pause.
    ASSERT_EQ(host.delays.size(), 32u);
    for (std::size_t i = 0; i < host.delays.size(); ++i) EXPECT_LT(host.delays[i], i % 2 == 0 ? 50u : 10u);
    EXPECT_EQ(SpeakerFrequency(), 0u);
}

TEST_F(FlashTest, FrameStaysOnScreenAtItsGreyWithTheRumble) {
    ExplosionFrame(10, 200, HomingMissile, 6);
    EXPECT_EQ(Grey(), 255 - 24);
    EXPECT_EQ(GetPixel(10, 200), Magenta);
    EXPECT_EQ(GetPixel(30, 200), Magenta);      // a homing missile's radius: 20
    EXPECT_EQ(GetPixel(640 - 5, 200), Magenta); // the copy across the left edge
    EXPECT_EQ(GetPixel(640 - 15, 200), Black);
    EXPECT_EQ(GetPixel(33, 200), Black);
    EXPECT_GE(SpeakerFrequency(), 100u);
    EXPECT_LT(SpeakerFrequency(), 150u);
    EXPECT_TRUE(host.delays.empty());

    Options.soundOn = 0;
    // Silences the rumble left by the frame above, so the zero frequency checked below can only
    // mean that the new frame started no sound.
    NoSound();
    ExplosionFrame(320, 200, ShellClass1, 0);
    EXPECT_EQ(Grey(), 255);
    EXPECT_EQ(GetPixel(10, 200), Magenta); // the first frame is not erased
    EXPECT_EQ(SpeakerFrequency(), 0u);
}

TEST_F(FlashTest, DiscCopiesOnlyNearTheEdges) {
    struct Case {
        int x, column, colour; // the disc of radius 20 at x, what the far column shows
    };
    // The far column is touched only when the disc passes the edge: 19 - 20 = -1 wraps to column
    // 639, while 20 - 20 = 0 is still on the screen and needs no copy.
    const Case cases[] = {
        {620, 0, LightRed}, // 620 + 20 reaches 640: its copy at -20 touches column 0
        {619, 0, Black},    {19, 639, LightRed}, {20, 639, Black}, {320, 0, Black}, {320, 639, Black},
    };
    for (const Case& c : cases) {
        SetUp();
        SetFillStyle(SolidFill, LightRed);
        SetColor(LightRed);
        BlastDisc(c.x, 200, 20);
        EXPECT_EQ(GetPixel(c.x, 200), LightRed) << c.x;
        EXPECT_EQ(GetPixel(c.column, 200), c.colour) << c.x << " at column " << c.column;
    }
}

} // namespace kovrel
