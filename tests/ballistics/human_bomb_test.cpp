#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ballistics/human_bomb.h"
#include "ballistics/special_weapons.h"
#include "game/startup.h"
#include "hosts/script/script_host.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "records/records.h"
#include "support/battlefield_fixture.h"
#include "support/label_watcher.h"
#include "support/replay_runner.h"

namespace kovrel {

namespace {

constexpr int Ground = 400;
constexpr int Standing = Ground - 2; // the figure's feet on flat ground

struct Key {
    std::uint8_t code;
    bool extended = false;
};
constexpr Key Right{ScanRight, true};
constexpr Key Left{ScanLeft, true};
constexpr Key Enter{KeyEnter};
constexpr Key JumpRight{':'};
constexpr Key JumpLeft{';'};

void Push(Key k) {
    if (k.extended) {
        PushExtended(k.code);
    } else {
        PushCharacter(k.code);
    }
}

class HumanBombTest : public BattlefieldTest {
  protected:
    void SetUp() override {
        BattlefieldTest::SetUp();
        Match.activeWeapon = HumanBomb;
        FlatGround(Ground);
    }

    // One key at each pass of the walking loop, then Enter for as long as it walks; eliminations
    // are acknowledged.
    void FeedWalk(std::vector<Key> keys) {
        keys.push_back(Enter);
        host.onWait = [this, keys, next = std::size_t{0}]() mutable {
            if (host.waits.back() == "key:eliminated") PushCharacter(' ');
            if (host.waits.back() != "walk" || !KeyboardEmpty()) return;
            Push(next < keys.size() ? keys[next++] : Enter);
        };
    }

    // Dropped straight down from row 300: it lands in the column it was dropped in.
    void DropAndWalk(int column, const std::vector<Key>& keys) {
        FeedWalk(keys);
        FlyHumanBomb(column, 300, 0, 90);
    }

    int WalkPasses() const {
        return static_cast<int>(std::count(host.waits.begin(), host.waits.end(), "walk"));
    }
};

TEST(WalkerGroundRow, HighestGroundUnderTheStrideMinusTwo) {
    struct Case {
        int x, bump, row; // a column 20 rows higher than the rest
    };
    // The stride reaches 3 - x mod 4 columns each side, across the field's edges.
    const Case cases[] = {
        {100, 103, 378}, {100, 97, 378},     {100, 104, Standing}, {101, 103, 378}, {101, 104, Standing},
        {101, 99, 378},  {103, 103, 378},    {103, 102, Standing}, {102, 103, 378}, {102, 104, Standing},
        {0, 637, 378},   {0, 636, Standing}, {1, 639, 378},        {638, 639, 378}, {638, 0, Standing},
        {637, 639, 378}, {637, 0, Standing}, {639, 0, Standing},
    };
    for (const Case& c : cases) {
        FlatGround(Ground);
        Terrain[c.bump] = Ground - 20;
        EXPECT_EQ(WalkerGroundRow(c.x), c.row) << "x " << c.x << " bump " << c.bump;
    }
}

using DrawWalkerTest = BattlefieldTest;

TEST_F(DrawWalkerTest, StrideNarrowsWithTheColumnHeadAndEyeAlways) {
    constexpr int b = 200;
    for (int a = 100; a <= 103; ++a) {
        SetFillStyle(SolidFill, Blue);
        Bar(80, 170, 120, 220);
        SetColor(White);
        SetFillStyle(SolidFill, White);
        DrawWalker(a, b);
        const int phase = a % 4;
        const int spread = phase == 3 ? 0 : 3 - phase;
        // Feet on row b: two, spread apart, or one under the body.
        EXPECT_EQ(CountPixels(80, b, 120, b, White), phase == 3 ? 1 : 2) << a;
        EXPECT_EQ(GetPixel(a - spread, b), White) << a;
        EXPECT_EQ(GetPixel(a + spread, b), White) << a;
        // Nothing beside the stride under the head, beside the head above it, nor below the feet.
        EXPECT_EQ(CountPixels(80, b - 9, a - spread - 1, b, White), 0) << a;
        EXPECT_EQ(CountPixels(a + spread + 1, b - 9, 120, b, White), 0) << a;
        EXPECT_EQ(CountPixels(80, 170, a - 3, b - 10, White) + CountPixels(a + 3, 170, 120, b - 10, White), 0)
            << a;
        EXPECT_EQ(CountPixels(80, b + 1, 120, 220, White), 0) << a;
        // The body up from the feet, or the hips.
        for (int y = b - 10; y <= (phase == 3 ? b : b - 4); ++y)
            EXPECT_EQ(GetPixel(a, y), White) << a << " " << y;
        if (phase == 3) {
            EXPECT_EQ(CountPixels(a - 3, b - 9, a - 1, b, White), 0) << "no legs nor arms apart";
        } else {
            // Hands at hip height over the feet.
            EXPECT_EQ(GetPixel(a - spread, b - 4), White) << a;
            EXPECT_EQ(GetPixel(a + spread, b - 4), White) << a;
            EXPECT_EQ(GetPixel(a - spread, b - 3), Blue) << a;
        }
        // A filled head of radius 2 over the body, and the black eye.
        EXPECT_EQ(CountPixels(a - 1, b - 13, a + 1, b - 11, White), 9) << a;
        EXPECT_EQ(GetPixel(a, b - 14), White) << a;
        EXPECT_EQ(CountPixels(80, 170, 120, b - 15, White), 0) << a;
        EXPECT_EQ(GetPixel(a - 2, b - 13), Black) << a;
    }
}

TEST_F(HumanBombTest, ASlopeOfFifteenRowsOrMoreStopsTheWalker) {
    struct Case {
        Key key;
        int from, to, rise; // the ground in columns from..to, rise rows higher
        int x, y;           // where the bomb goes off
    };
    // From column 302 (ground 301..303) a stride right stands on 307 alone, one left on 295..299.
    const Case cases[] = {
        {Right, 305, 400, 14, 307, Standing - 14},     {Right, 305, 400, 15, 302, Standing},
        {Right, 305, 400, -14, 307, Standing + 14},    {Right, 305, 400, -15, 302, Standing},
        {Left, 200, 299, 14, 297, Standing - 14},      {Left, 200, 299, 15, 302, Standing},
        {Key{'K'}, 200, 299, -14, 297, Standing + 14}, {Key{'M'}, 305, 400, -15, 302, Standing},
    };
    for (const Case& c : cases) {
        SetUp();
        for (int i = c.from; i <= c.to; ++i) Terrain[i] = static_cast<std::int16_t>(Ground - c.rise);
        DropAndWalk(302, {c.key});
        EXPECT_EQ(Match.shotX, c.x) << "rise " << c.rise << " key " << int(c.key.code);
        EXPECT_EQ(Match.shotY, c.y) << "rise " << c.rise << " key " << int(c.key.code);
    }
}

TEST_F(HumanBombTest, WalkingAcrossTheEdgesOfTheField) {
    struct Case {
        int column;
        std::vector<Key> keys;
        int x;
    };
    const Case cases[] = {
        {637, {Right}, 2},
        {2, {Left}, 637},
        {632, {Right, Right, Right}, 7},
        {7, {Left, Left, Left, Right}, 637},
    };
    for (const Case& c : cases) {
        SetUp();
        DropAndWalk(c.column, c.keys);
        EXPECT_EQ(Match.shotX, c.x) << c.column;
        EXPECT_EQ(Match.shotY, Standing) << c.column;
        // The crater goes with the figure.
        EXPECT_EQ(Terrain[c.x], Standing + 30) << c.column;
    }
}

TEST_F(HumanBombTest, TheFlyingFigurePassesThroughTanks) {
    PlaceTank(1, 302, Ground - 7);
    PlaceTank(0, 304, 200); // the firing tank, in the way too
    int landedAt = 0;
    FeedWalk({});
    host.onWait = [feed = host.onWait, &landedAt] {
        if (landedAt == 0) landedAt = Match.shotY;
        feed();
    };
    FlyHumanBomb(302, 100, 0, 90);
    EXPECT_EQ(landedAt, Standing);
    EXPECT_EQ(Match.shotX, 302);
    EXPECT_LT(Players[1].health, 100); // the bomb goes off beside it
}

TEST_F(HumanBombTest, EveryKeyRedrawsTheLivingTanks) {
    Options.lastPlayer = 2;
    PlaceTank(1, 400, Ground - 7);
    PlaceTank(2, 500, Ground - 7);
    Players[1].colour = LightGreen;
    Players[2].colour = LightCyan;
    Players[2].health = 0;
    struct Seen {
        int own, other, dead;
    };
    std::vector<Seen> seen;
    FeedWalk({Key{'x'}});
    host.onWait = [&, feed = host.onWait] {
        seen.push_back({CountPixels(30, 380, 50, 399, White), CountPixels(390, 380, 410, 399, LightGreen),
                        CountPixels(490, 380, 510, 399, LightCyan)});
        SetFillStyle(SolidFill, Black);
        Bar(30, 380, 50, 399); // the firing tank too comes back with the next key
        feed();
    };
    FlyHumanBomb(302, 300, 0, 90);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GT(seen[0].own, 0); // drawn for the throw
    EXPECT_EQ(seen[0].other, 0);
    EXPECT_GT(seen[1].own, 0);
    EXPECT_GT(seen[1].other, 0);
    EXPECT_EQ(seen[1].dead, 0);
}

TEST_F(HumanBombTest, JumpsOverFlatGroundAndIntoAWall) {
    struct Case {
        std::vector<Key> keys;
        int wallFrom; // columns from here on rise to row 200; 0 for none
        int x, y;
    };
    // A jump covers about 77 columns; into the wall it hangs at its last point in the air, and
    // strides from there are steps of 15 rows or more.
    const Case cases[] = {
        {{JumpRight}, 0, 377, Standing},
        {{JumpLeft}, 0, 223, Standing},
        {{JumpRight, JumpLeft}, 0, 300, Standing},
        {{JumpRight}, 320, 319, 367},
        {{JumpRight, Left, Right, Enter}, 320, 319, 367},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.wallFrom > 0)
            for (int i = c.wallFrom; i < 400; ++i) Terrain[i] = 200;
        DropAndWalk(300, c.keys);
        EXPECT_EQ(Match.shotX, c.x) << c.keys.size() << " keys, wall " << c.wallFrom;
        EXPECT_EQ(Match.shotY, c.y) << c.keys.size() << " keys, wall " << c.wallFrom;
    }
}

TEST_F(HumanBombTest, NoFigureNearTheRightEdgeInFlightButWalkingItShows) {
    struct Case {
        int column;
        bool shownInFlight;
    };
    for (const Case c : {Case{633, true}, Case{634, false}, Case{636, false}}) {
        SetUp();
        // Something painted into the figure's box after it was saved is wiped by its restoring.
        const int paintX = c.column + 1;
        int paintY = 0;
        int spriteSteps = 0;
        host.onStep = [&] {
            if (CountPixels(c.column, 40, 639, Ground - 1, White) > 0) ++spriteSteps;
            if (host.steps.size() == 500) {
                paintY = Match.shotY - 5;
                PutPixel(paintX, paintY, Yellow);
            }
        };
        bool walkerShown = false;
        FeedWalk({});
        host.onWait = [&, feed = host.onWait] {
            walkerShown = walkerShown || GetPixel(c.column, Standing - 8) == White;
            feed();
        };
        FlyHumanBomb(c.column, 300, 0, 90);
        EXPECT_EQ(spriteSteps > 0, c.shownInFlight) << c.column;
        EXPECT_EQ(GetPixel(paintX, paintY) == Yellow, !c.shownInFlight) << c.column;
        EXPECT_TRUE(walkerShown) << c.column;
    }
}

TEST_F(HumanBombTest, EnterReadInTheAirGoesOffOnLanding) {
    struct Case {
        std::vector<Key> inFlight;
        int walkPasses; // from the second pass on, the walker is given Enter
    };
    const Case cases[] = {
        {{Enter}, 1},
        {{Key{'x'}, Enter}, 1},
        {{Enter, Key{'x'}}, 2},
        {{Right}, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        bool figureOnTheGround = false;
        host.onWait = [&] {
            if (WalkPasses() == 1) figureOnTheGround = GetPixel(302, Standing - 6) == White;
            if (WalkPasses() > 1 && KeyboardEmpty()) Push(Enter);
        };
        host.onStep = [&] {
            if (host.steps.size() == 200)
                for (Key k : c.inFlight) Push(k);
        };
        FlyHumanBomb(302, 300, 0, 90);
        EXPECT_EQ(WalkPasses(), c.walkPasses) << c.inFlight.size();
        EXPECT_TRUE(figureOnTheGround) << c.inFlight.size();
        EXPECT_EQ(Match.shotX, 302);
        EXPECT_EQ(Terrain[302], Standing + 30); // it went off where it landed
    }
}

// The sky under the throw in four colours, none of them the figure's.
int Pattern(int x, int y) {
    return (3 * x + y) % 4 + 1;
}

TEST_F(HumanBombTest, TheScreenUnderTheFlightIsPutBack) {
    struct Case {
        int power, angle;
        bool aboveTheBar; // part of the throw flies over the top bar, where no figure is shown
    };
    for (const Case c : {Case{20, 60, false}, Case{30, 80, true}}) {
        SetUp();
        SetFillStyle(SolidFill, LightGray);
        Bar(0, 0, 639, 30);
        for (int y = 36; y < 480; ++y)
            for (int x = 0; x < 640; ++x) PutPixel(x, y, Pattern(x, y));
        int spriteSteps = 0;
        int stepsAbove = 0;
        bool barUntouched = true;
        host.onStep = [&] {
            const int x = Match.shotX;
            spriteSteps += GetPixel(x + 3, Match.shotY - 8) == White ? 1 : 0;
            if (Match.shotY > 30) return;
            ++stepsAbove;
            const int right = std::min(x + 6, 639);
            barUntouched = barUntouched && CountPixels(x, 0, right, 30, LightGray) == 31 * (right - x + 1);
        };
        std::vector<std::pair<int, int>> leftBehind;
        FeedWalk({});
        host.onWait = [&, feed = host.onWait] {
            if (host.waits.size() == 1) {
                const int wx = Match.shotX, wy = Match.shotY;
                for (int y = 36; y < 480; ++y)
                    for (int x = 0; x < 640; ++x) {
                        const bool figure = std::abs(x - wx) <= 3 && y >= wy - 14 && y <= wy;
                        const bool tank = x >= 30 && x <= 50 && y >= 385 && y <= 400;
                        if (!figure && !tank && GetPixel(x, y) != Pattern(x, y))
                            leftBehind.emplace_back(x, y);
                    }
            }
            feed();
        };
        FlyHumanBomb(200, 390, c.power, c.angle);
        EXPECT_GT(spriteSteps, 1000) << c.angle; // the figure was there to wipe
        EXPECT_EQ(leftBehind.size(), 0u) << c.angle;
        EXPECT_EQ(stepsAbove > 0, c.aboveTheBar) << c.angle;
        EXPECT_TRUE(barUntouched) << c.angle;
    }
}

using KamikazeTest = BattlefieldTest;

TEST_F(KamikazeTest, BlowsUpTheFiringTankAndHurtsItsNeighbour) {
    Match.activeWeapon = ShellClass1;
    PlaceTank(0, 300, Ground - 7);
    PlaceTank(1, 310, Ground - 7);
    Players[1].health = 200; // survives the 120 it takes
    host.onWait = [] { PushCharacter(' '); };
    KamikazeBlast();
    EXPECT_EQ(Match.activeWeapon, 11);
    EXPECT_EQ(Match.shotX, 300);
    EXPECT_EQ(Match.shotY, Ground - 7);
    EXPECT_EQ(Players[0].health, 100 - 150);
    EXPECT_EQ(Players[0].victims, 1);
    EXPECT_EQ(Players[0].roundVictims, 1);
    EXPECT_EQ(Players[1].damageTaken, 120);
    EXPECT_EQ(Players[1].health, 80);
    EXPECT_EQ(host.waits, std::vector<std::string>{"key:eliminated"});
    EXPECT_EQ(Terrain[300], Ground - 7 + 50);
}

// A whole turn through the game: the bomb chosen with Page Up, thrown, walked, jumped and set off.
TEST(HumanBombWholeGame, AThrowWalkedJumpedAndSetOff) {
    const std::string script = "key x\nawait menu:Menu principal\nkey Enter\nawait message:Emplacement\n"
                               "key Enter\nawait turn:\n" +
                               [] {
                                   std::string s;
                                   for (int i = 0; i < 10; ++i) s += "key PgUp\n";
                                   return s;
                               }() +
                               "key Enter\nawait walk\nkey Right\nkey Right\nkey Left\nkey :\n"
                               "await walk\nkey Enter\nawait turn:\n";
    struct Seen {
        int firer = -1, landedX = -1;
        Table<std::int16_t, FieldWidth> terrain{};
        std::vector<std::string> labels;
    } seen;
    const int status = RunReplayProgram(script, [&] {
        return WatchLabels(
            seen.labels,
            [&](const std::string& label) {
                if (label.starts_with("turn:") && seen.firer < 0) {
                    seen.firer = Match.currentPlayer;
                    seen.terrain = Terrain;
                }
                if (label == "walk" && seen.landedX < 0) seen.landedX = Match.shotX;
            },
            KovrelMain);
    });
    EXPECT_EQ(status, ScriptRanOut); // at the next turn
    ASSERT_GE(seen.firer, 0);
    ASSERT_GE(seen.landedX, 0);
    EXPECT_NE(std::find(seen.labels.begin(), seen.labels.end(), "walk"), seen.labels.end());
    EXPECT_EQ(Players[seen.firer].inventory[10], 1);
    EXPECT_EQ(Players[seen.firer].shots, 1);
    EXPECT_EQ(Players[1 - seen.firer].shots, 0);
    EXPECT_NE(Match.currentPlayer, seen.firer);
    // Two strides right, one left and a jump to the right (about 77 columns on flat ground, further
    // down a slope, shorter against one): it went off right of where it landed, beyond the strides.
    auto apart = [](int a, int b) { return std::min(std::abs(a - b), 640 - std::abs(a - b)); };
    const int rightward = (Match.shotX - seen.landedX + FieldWidth) % FieldWidth;
    EXPECT_GT(rightward, 5);
    EXPECT_LT(rightward, FieldWidth / 2);
    // The crater lies within the bomb's radius of where it went off.
    int dug = 0;
    for (int x = 0; x < FieldWidth; ++x) {
        if (Terrain[x] == seen.terrain[x]) continue;
        ++dug;
        EXPECT_LE(apart(x, Match.shotX), 30) << x;
    }
    EXPECT_GT(dug, 0);
}

} // namespace

} // namespace kovrel
