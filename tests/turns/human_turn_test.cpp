#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "battlefield/scene.h"
#include "platform/graph.h"
#include "platform/video.h"
#include "records/records.h"
#include "support/battlefield_fixture.h"
#include "support/case_name.h"
#include "support/dialog_harness.h"
#include "support/screen_text.h"
#include "support/turn_fixture.h"

namespace kovrel {

namespace {

constexpr int RestRow = TurnRestRow;

// Player 1 (slot 0) at column 100 plays against player 2 at column 300, on flat ground and a black
// screen, with the sound on; setup adjusts the records before the turn starts.
DialogRun RunTurn(
    const std::string& script, const std::function<void()>& setup = [] {}) {
    return RunHumanTurn(script, 100, 300, [&] {
        Options.soundOn = 1;
        setup();
    });
}

struct AimCase {
    const char* name;
    int angle, power;
    const char* keys;
    int expectedAngle, expectedPower;
};

const AimCase AimCases[] = {
    {"RightFromZeroWrapsTo180", 0, 20, "key Right", 180, 20},
    {"LeftFrom180WrapsToZero", 180, 20, "key Left", 0, 20},
    {"LeftTurnsTowardsTheLeft", 160, 20, "key Left\nkey Left\nkey Left", 166, 20},
    {"RightTwiceFrom2", 2, 20, "key Right\nkey Right", 180, 20},
    {"DownAtZeroStaysZero", 90, 0, "key Down", 90, 0},
    {"DownLowers", 90, 5, "key Down\nkey Down", 90, 3},
    {"UpHasNoLimit", 90, 1000, "key Up\nkey Up", 90, 1002},
    {"OtherKeysChangeNothing", 90, 20, "key x\nkey Home\nkey Space", 90, 20},
};

class AimKeys : public ::testing::TestWithParam<AimCase> {};

TEST_P(AimKeys, AngleAndPowerAfterEnter) {
    const AimCase& c = GetParam();
    const DialogRun run = RunTurn(std::string("await turn:1\n") + c.keys + "\nkey Enter", [&] {
        Players[0].angle = static_cast<std::int16_t>(c.angle);
        Players[0].power = static_cast<std::int16_t>(c.power);
    });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Players[0].angle, c.expectedAngle);
    EXPECT_EQ(Players[0].power, c.expectedPower);
    // A shell is never used up, and the turn fires from where the tank stands.
    EXPECT_EQ(Players[0].inventory[0], 99);
    EXPECT_EQ(Match.activeWeapon, 0);
    EXPECT_EQ(Match.movedThisTurn, 0);
    EXPECT_EQ(Players[0].x, 100);
    EXPECT_TRUE(run.pointerHiddenAfter);
}

INSTANTIATE_TEST_SUITE_P(HumanTurn, AimKeys, ::testing::ValuesIn(AimCases), CaseName);

using Stock = std::array<std::int16_t, WeaponKinds>;
constexpr Stock FullStock = {99, 99, 99, 99, 3, 3, 3, 3, 3, 3, 2, 1};
constexpr Stock ShellsOnly = {99, 99, 99, 99, 0, 0, 0, 0, 0, 0, 0, 0};

struct WeaponCase {
    const char* name;
    Stock stock;
    WeaponKind weapon;
    const char* keys;
    WeaponKind expectedWeapon;
    Stock expectedStock; // after the shot
};

const WeaponCase WeaponCases[] = {
    {"PgUpFromLastShellWrapsToFirst", ShellsOnly, ShellClass4, "key PgUp", ShellClass1, ShellsOnly},
    {"PgDnFromFirstShellWrapsToLast", ShellsOnly, ShellClass1, "key PgDn", ShellClass4, ShellsOnly},
    {"PgUpIntoStockUsesOneUp",
     FullStock,
     ShellClass4,
     "key PgUp",
     ClusterBomb,
     {99, 99, 99, 99, 2, 3, 3, 3, 3, 3, 2, 1}},
    {"PgUpSkipsEmptyKinds",
     {99, 99, 99, 99, 0, 0, 1, 0, 0, 0, 0, 0},
     ShellClass4,
     "key PgUp",
     Mirv,
     {99, 99, 99, 99, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"PgDnSkipsEmptyKindsAndWraps",
     {99, 99, 99, 99, 0, 0, 0, 0, 0, 0, 0, 1},
     ShellClass1,
     "key PgDn",
     Kamikaze,
     {99, 99, 99, 99, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"PgUpThenPgDnComesBack", FullStock, ShellClass3, "key PgUp\nkey PgDn", ShellClass3, FullStock},
    {"EmptyStartWeaponMovesOn",
     {99, 99, 99, 99, 0, 3, 3, 3, 3, 3, 2, 1},
     ClusterBomb,
     "",
     FragmentationBomb,
     {99, 99, 99, 99, 0, 2, 3, 3, 3, 3, 2, 1}},
    {"EmptyLastKindWrapsToFirst",
     {99, 99, 99, 99, 3, 3, 3, 3, 3, 3, 2, 0},
     Kamikaze,
     "",
     ShellClass1,
     {99, 99, 99, 99, 3, 3, 3, 3, 3, 3, 2, 0}},
    {"NegativeCountsBecomeZero",
     {99, 99, 99, 99, -2, 3, 3, 3, 3, 3, 2, -1},
     ClusterBomb,
     "",
     FragmentationBomb,
     {99, 99, 99, 99, 0, 2, 3, 3, 3, 3, 2, 0}},
    {"LastKamikazeIsUsedUp", FullStock, Kamikaze, "", Kamikaze, {99, 99, 99, 99, 3, 3, 3, 3, 3, 3, 2, 0}},
};

class WeaponChoice : public ::testing::TestWithParam<WeaponCase> {};

TEST_P(WeaponChoice, WeaponInStockAndCountAfterTheShot) {
    const WeaponCase& c = GetParam();
    const DialogRun run = RunTurn(std::string("await turn:1\n") + c.keys + "\nkey Enter", [&] {
        Players[0].inventory.entries = c.stock;
        Players[0].weapon = c.weapon;
    });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Players[0].weapon, c.expectedWeapon);
    EXPECT_EQ(Match.activeWeapon, c.expectedWeapon);
    EXPECT_EQ(Players[0].inventory.entries, c.expectedStock);
}

INSTANTIATE_TEST_SUITE_P(HumanTurn, WeaponChoice, ::testing::ValuesIn(WeaponCases), CaseName);

// The status line's name field as the player sees it in a dump.
std::string ShownName(const ScreenBytes& screen) {
    return TextOn(screen, 250, 10, White);
}

// A click on the target point ends the turn.
class TargetWeapon : public ::testing::TestWithParam<WeaponKind> {};

TEST_P(TargetWeapon, EnterWaitsAndAClickTakesTheTarget) {
    const WeaponKind kind = GetParam();
    // The await after Enter fails if Enter ended the turn.
    const DialogRun run = RunTurn("await turn:1\nkey Enter\nwait 20\nawait turn:1\nclick 200 250\n",
                                  [&] { Players[0].weapon = kind; });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Match.targetX, 200);
    EXPECT_EQ(Match.targetY, 250);
    EXPECT_EQ(Players[0].inventory[kind], 2);
    // The light red circle of radius 9 around the target.
    for (const auto& [dx, dy] : {std::pair{9, 0}, {-9, 0}, {0, 9}, {0, -9}})
        EXPECT_EQ(PixelAt(run.after, 200 + dx, 250 + dy), LightRed) << dx << ", " << dy;
    EXPECT_NE(PixelAt(run.after, 200, 250), LightRed);
    EXPECT_NE(PixelAt(run.after, 200 + 11, 250), LightRed);
}

// The bar at the top of the screen: its panel and the status line on it.
ScreenBytes TopBar(const ScreenBytes& screen) {
    return {screen.begin(), screen.begin() + 31 * 640};
}

// Clicking on a tank shows its figures on the bar as the click ends the turn: the bar after the shot
// must be the current player's alone, as after a click on the open sky; so too after a turn that
// moved the tank and fires nothing.
TEST_P(TargetWeapon, AClickOnAPointedTankLeavesTheBarClean) {
    const WeaponKind kind = GetParam();
    for (const char* before : {"", "key ;\nwait 1\n"}) {
        const auto click = [&](int x, int y) {
            const std::string at = std::to_string(x) + " " + std::to_string(y);
            std::string script = "await turn:1\n";
            script.append(before).append("mouse ").append(at).append("\nwait 1\ndump pointed.bin\nclick ");
            script.append(at).append("\n");
            return RunTurn(script, [&] {
                Players[0].weapon = kind;
                DrawScene(0, 639); // the bar the status line is drawn on
            });
        };
        const DialogRun atTank = click(298, RestRow + 3);
        ASSERT_EQ(atTank.status, 0);
        ASSERT_EQ(ShownName(atTank.Dump("pointed.bin")), "Joueur 2");
        const DialogRun atSky = click(450, 200);
        ASSERT_EQ(atSky.status, 0);
        ASSERT_EQ(ShownName(atSky.after), "Joueur 1");
        EXPECT_TRUE(TopBar(atTank.after) == TopBar(atSky.after)) << before;
        EXPECT_EQ(ShownName(atTank.after), "Joueur 1") << before;
    }
}

INSTANTIATE_TEST_SUITE_P(HumanTurn, TargetWeapon, ::testing::Values(Airstrike, HomingMissile, Pigeon),
                         KindName);

TEST(HumanTurn, OrdinaryWeaponIgnoresTheButton) {
    const DialogRun run = RunTurn("await turn:1\nmouse 200 250\npress left\nwait 20\nawait turn:1\nrelease\n"
                                  "key Enter\n",
                                  [] {
                                      Players[0].weapon = ClusterBomb;
                                      Match.targetX = 0;
                                      Match.targetY = 640;
                                  });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Match.targetX, 0);
    EXPECT_EQ(Match.targetY, 640);
    EXPECT_EQ(Players[0].inventory[4], 2);
    EXPECT_EQ(PixelAt(run.after, 209, 250), Black);
}

struct MoveCase {
    const char* name;
    int x;
    const char* keys;
    int expectedX;
};

const MoveCase MoveCases[] = {
    {"SemicolonMovesLeft", 100, "key ;", 95},
    {"ColonMovesRight", 100, "key :", 105},
    {"LeftAcrossTheSeam", 2, "key ;", 637},
    {"RightAcrossTheSeam", 637, "key :", 2},
    {"ThereAndBack", 50, "key ;\nkey ;\nkey :", 45},
    // Exactly onto the seam: column 640 is column 0, and column 0 stays itself.
    {"RightOntoTheSeamWrapsToZero", 635, "key :", 0},
    {"LeftOntoZeroStaysThere", 5, "key ;", 0},
};

class MoveKeys : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveKeys, TankMovesAndGivesUpItsShot) {
    const MoveCase& c = GetParam();
    const DialogRun run = RunTurn(std::string("await turn:1\n") + c.keys + "\nkey Enter", [&] {
        Players[0].x = static_cast<std::int16_t>(c.x);
        Players[0].weapon = FragmentationBomb;
        // Higher ground under the new place: the tank settles on it.
        for (int dx = -8; dx <= 4; ++dx) Terrain[(c.expectedX + dx + 640) % 640] = 380;
    });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Players[0].x, c.expectedX);
    EXPECT_EQ(Players[0].y, 380 - 6);
    EXPECT_EQ(Match.movedThisTurn, 1);
    EXPECT_EQ(Players[0].inventory.entries, FullStock); // the fragmentation bomb was not used up
    // The move buzzes at 100 Hz and falls silent.
    ASSERT_FALSE(run.tones.empty());
    EXPECT_NE(std::find(run.tones.begin(), run.tones.end(), 100u), run.tones.end());
    EXPECT_EQ(run.tones.back(), 0u);
    // The tank stands white at its new place and is gone from the old one.
    EXPECT_EQ(PixelAt(run.after, c.expectedX, Players[0].y + 3), White);
    EXPECT_EQ(PixelAt(run.after, c.x, RestRow + 3), Black);
}

INSTANTIATE_TEST_SUITE_P(HumanTurn, MoveKeys, ::testing::ValuesIn(MoveCases), CaseName);

TEST(HumanTurn, MoveIsSilentWithTheSoundOff) {
    const DialogRun run = RunTurn("await turn:1\nkey :\nkey Enter", [] { Options.soundOn = 0; });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Players[0].x, 105);
    EXPECT_EQ(std::find(run.tones.begin(), run.tones.end(), 100u), run.tones.end());
}

TEST(HumanTurn, SKeyTogglesTheSound) {
    struct Case {
        int soundOn;
        const char* keys;
        int expected;
    };
    for (const Case c : {Case{1, "key s", 0}, Case{0, "key s", 1}, Case{1, "key S", 0}, Case{0, "key S", 1},
                         Case{1, "key s\nkey S", 1}}) {
        const DialogRun run = RunTurn(std::string("await turn:1\n") + c.keys + "\nkey Enter",
                                      [&] { Options.soundOn = static_cast<std::uint8_t>(c.soundOn); });
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(Options.soundOn, c.expected) << c.keys << " from " << c.soundOn;
    }
}

TEST(HumanTurn, PointingAtALivingTankShowsItsStatus) {
    // Over player 2's body, then away from every tank, then back and a key.
    const DialogRun run =
        RunTurn("await turn:1\nwait 1\ndump start.bin\nmouse 296 397\nwait 1\ndump over.bin\n"
                "mouse 500 200\nwait 1\ndump away.bin\nmouse 304 400\nwait 1\n"
                "dump corner.bin\nkey x\nwait 1\ndump key.bin\nkey Enter");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(ShownName(run.Dump("start.bin")), "Joueur 1");
    EXPECT_EQ(ShownName(run.Dump("over.bin")), "Joueur 2");
    EXPECT_EQ(ShownName(run.Dump("away.bin")), "Joueur 1");
    EXPECT_EQ(ShownName(run.Dump("corner.bin")), "Joueur 2"); // the box's far corner is inclusive
    EXPECT_EQ(ShownName(run.Dump("key.bin")), "Joueur 1");
}

TEST(HumanTurn, PointingAtADeadTankShowsNothing) {
    const DialogRun run = RunTurn("await turn:1\nmouse 296 397\nwait 1\ndump over.bin\nkey Enter",
                                  [] { Players[1].health = 0; });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(ShownName(run.Dump("over.bin")), "Joueur 1");
}

TEST(HumanTurn, PointingJustOutsideTheBoxShowsNothing) {
    for (const auto& [x, y] : {std::pair{291, 397}, {305, 397}, {296, RestRow - 1}, {296, RestRow + 7}}) {
        const DialogRun run = RunTurn("await turn:1\nmouse " + std::to_string(x) + " " + std::to_string(y) +
                                      "\nwait 1\ndump over.bin\nkey Enter");
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(ShownName(run.Dump("over.bin")), "Joueur 1") << x << ", " << y;
    }
}

TEST(HumanTurn, AfterAKeyTheCurrentTankIsWhiteTheOthersInTheirColours) {
    const DialogRun run = RunTurn("await turn:1\nkey x\nwait 1\ndump turn.bin\nkey Enter");
    ASSERT_EQ(run.status, 0);
    const ScreenBytes turn = run.Dump("turn.bin");
    ASSERT_EQ(turn.size(), 640u * 480u);
    EXPECT_EQ(PixelAt(turn, 100, RestRow + 3), White);
    EXPECT_EQ(PixelAt(turn, 300, RestRow + 3), Players[1].colour);
}

} // namespace

} // namespace kovrel
