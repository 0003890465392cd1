// Keys a script presses where the game polls the keyboard without a wait point: while a shell, a
// salvo, a guided weapon or the human bomb flies (at the flight's displayed frames), and while the
// computer plays. Each test runs one turn of the main loop from its script, as a person would play it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "battlefield/scene.h"
#include "game/main_loop.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "records/records.h"
#include "support/battlefield_fixture.h"
#include "support/case_name.h"
#include "support/dialog_harness.h"
#include "support/forwarding_host.h"
#include "support/label_watcher.h"
#include "support/turn_fixture.h"

namespace kovrel {

namespace {

// Counts the passes of the human bomb's walk.
class WalkCounter final : public ForwardingHost {
  public:
    using ForwardingHost::ForwardingHost;
    void WaitPoint(std::string_view label) override {
        if (label == "walk") ++passes;
        ForwardingHost::WaitPoint(label);
    }
    int passes = 0;
};

struct TurnRun {
    DialogRun run;
    std::vector<std::string> labels; // UTF-8, one per change
    std::vector<int> late;           // keys the turn left to the wait points after it
    int walkPasses = 0;
};

// One turn of the main loop: player 1 (slot 0, column 100) against player 2 (column 300) on flat
// ground, the sound off; setup adjusts the records. The script's last line gives the turn time to
// end; a few wait-point passes after it take any key the turn did not, so that one handed over too
// late shows.
TurnRun PlayOneTurn(const std::string& script, const std::function<void()>& setup) {
    TurnRun r;
    r.run = RunDialog(script + "wait 60000\n", [&] {
        SetUpTwoPeople(false);
        FillMenuItems();
        Options.soundOn = 0;
        GenerateTerrain();
        FaceOff(100, 300, 100); // set on the ground by the turn
        setup();
        WalkCounter walk(CurrentHost());
        UnderHost(walk, [&] {
            WatchLabels(
                r.labels, [](const std::string&) {}, PlayTurn);
        });
        r.walkPasses = walk.passes;
        for (int pass = 0; pass < 4; ++pass) {
            WaitPoint("after");
            if (KeyPressed()) r.late.push_back(ReadKey());
        }
    });
    return r;
}

void Aim(WeaponKind kind, int angle, int power) {
    Players[0].weapon = kind;
    Players[0].angle = static_cast<std::int16_t>(angle);
    Players[0].power = static_cast<std::int16_t>(power);
}

bool Saw(const TurnRun& r, const std::string& label) {
    return std::find(r.labels.begin(), r.labels.end(), label) != r.labels.end();
}

int DugColumns(int from, int to) {
    int dug = 0;
    for (int x = from; x <= to; ++x) dug += Terrain[x] > TurnGround ? 1 : 0;
    return dug;
}

std::string Lines(const std::string& line, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += line + "\n";
    return s;
}

// ---- A shell: S switches the sound, every other key is read and forgotten ----

struct ShellKeyCase {
    const char* name;
    const char* keys; // pressed while the shell flies
    int soundBefore, soundAfter;
};

void PrintTo(const ShellKeyCase& c, std::ostream* os) {
    *os << c.name;
}

const ShellKeyCase ShellKeyCases[] = {
    {"SSwitchesTheSoundOff", "key S\n", 1, 0},
    {"LowerCaseSSwitchesItOn", "key s\n", 0, 1},
    {"DelReadsAsZeroThenEightyThreeWhichIsAnS", "key Del\n", 0, 1},
    {"InsReadsAsZeroThenEightyTwoWhichIsNothing", "key Ins\n", 0, 0},
    {"EscDoesNotPauseAShell", "key Esc\n", 1, 1},
    {"TwoPressesSwitchItBack", "key S\nkey s\n", 1, 1},
};

class ShellFlightKeys : public ::testing::TestWithParam<ShellKeyCase> {};

TEST_P(ShellFlightKeys, ReadDuringTheFlight) {
    const ShellKeyCase& c = GetParam();
    const TurnRun r = PlayOneTurn(std::string("await turn:1\nkey Enter\n") + c.keys, [&] {
        Aim(ShellClass1, 60, 30);
        Options.soundOn = static_cast<std::uint8_t>(c.soundBefore);
    });
    ASSERT_EQ(r.run.status, 0);
    EXPECT_EQ(Options.soundOn, c.soundAfter);
    EXPECT_TRUE(r.late.empty()) << r.late.front();
    EXPECT_FALSE(Saw(r, "menu:Options"));
    EXPECT_EQ(Players[0].shots, 1);
    // Switched on in the air, the shell whistles for the rest of its way.
    const bool heard = std::any_of(r.run.tones.begin(), r.run.tones.end(), [](unsigned f) { return f != 0; });
    EXPECT_EQ(heard, c.soundBefore == 1 || c.soundAfter == 1);
}

INSTANTIATE_TEST_SUITE_P(ScriptReach, ShellFlightKeys, ::testing::ValuesIn(ShellKeyCases), CaseName);

// ---- Esc pauses a salvo and a guided weapon's guided leg ----

struct PauseCase {
    const char* name;
    WeaponKind kind;
    int angle, power;
    const char* fire;
    const char* beforeEsc; // lets the flight reach the leg that reads Esc
    bool pauses;
};

void PrintTo(const PauseCase& c, std::ostream* os) {
    *os << c.name;
}

const PauseCase PauseCases[] = {
    {"MirvSalvo", Mirv, 60, 30, "key Enter\n", "", true},
    {"AirstrikeSalvo", Airstrike, 160, 20, "click 300 300\n", "", true},
    // Straight up: the shell still flies when the guidance takes over, after 15 time units.
    {"HomingMissileInItsShellLegGoesOn", HomingMissile, 90, 40, "click 300 300\n", "", false},
    {"HomingMissileGuided", HomingMissile, 90, 40, "click 300 300\n", "wait 1000\n", true},
    {"PigeonGuided", Pigeon, 90, 40, "click 300 300\n", "wait 1000\n", true},
};

class EscInFlight : public ::testing::TestWithParam<PauseCase> {};

TEST_P(EscInFlight, OpensTheOptionsAndTheFlightGoesOn) {
    const PauseCase& c = GetParam();
    const std::string resume = c.pauses ? "await menu:Options\nkey Enter\n" : "";
    const TurnRun r = PlayOneTurn(std::string("await turn:1\n") + c.fire + c.beforeEsc + "key Esc\n" + resume,
                                  [&] { Aim(c.kind, c.angle, c.power); });
    ASSERT_EQ(r.run.status, 0);
    EXPECT_EQ(Saw(r, "menu:Options"), c.pauses);
    EXPECT_TRUE(r.late.empty()) << r.late.front();
    EXPECT_EQ(Match.roundsLeft, 1);
    EXPECT_EQ(Players[0].shots, 1);
    EXPECT_EQ(Players[0].inventory[c.kind], 2); // of 3
    // After "- Continuer la partie" the shot came down round the target.
    EXPECT_GT(DugColumns(200, 440), 20);
    if (c.kind >= 8) {
        EXPECT_EQ(Match.shotLanded, 1);
        EXPECT_EQ(Match.guidedFlight, 1);
        EXPECT_EQ(Match.lastKey == KeyEscape, c.pauses); // the guided leg keeps what it reads
    }
}

INSTANTIATE_TEST_SUITE_P(ScriptReach, EscInFlight, ::testing::ValuesIn(PauseCases), CaseName);

// ---- The human bomb: Enter read in the air sets it off on landing ----

struct BombCase {
    const char* name;
    const char* inTheAir;
    const char* walking;
    bool offOnLanding;
};

void PrintTo(const BombCase& c, std::ostream* os) {
    *os << c.name;
}

const BombCase BombCases[] = {
    {"EnterInTheAir", "key Enter\n", "", true},
    {"TheLastKeyInTheAirCounts", "key x\nkey Enter\n", "", true},
    {"AKeyAfterEnterTakesItBack", "key Enter\nkey x\n", "await walk\nkey Enter\n", false},
};

class HumanBombInTheAir : public ::testing::TestWithParam<BombCase> {};

TEST_P(HumanBombInTheAir, EnterGoesOffOnLanding) {
    const BombCase& c = GetParam();
    const TurnRun r = PlayOneTurn(std::string("await turn:1\nkey Enter\n") + c.inTheAir + c.walking,
                                  [] { Aim(HumanBomb, 70, 20); });
    ASSERT_EQ(r.run.status, 0);
    EXPECT_TRUE(r.late.empty()) << r.late.front();
    // Set off on landing, the figure stands on the ground for one pass only.
    if (c.offOnLanding)
        EXPECT_EQ(r.walkPasses, 1);
    else
        EXPECT_GT(r.walkPasses, 1);
    EXPECT_EQ(Players[0].shots, 1);
    EXPECT_GT(Terrain[Match.shotX], TurnGround); // it went off where it stood
}

INSTANTIATE_TEST_SUITE_P(ScriptReach, HumanBombInTheAir, ::testing::ValuesIn(BombCases), CaseName);

// ---- The computer's turn: S and Esc, and what the options offer then ----

// The computer in slot 0; crowded, it has two tanks within 70 columns and retreats (one key poll a
// pixel), else it shoots at player 2 with shells too weak to knock anyone out.
void ComputerPlays(bool crowded) {
    Player& me = Players[0];
    me.human = 0;
    me.inventory = {};
    me.inventory[0] = 99;
    Options.sacrifice = 3;
    if (!crowded) return;
    Options.lastPlayer = 2;
    PlaceTank(0, 300, 100);
    PlaceTank(1, 270, 100);
    PlaceTank(2, 340, 100);
}

TEST(ScriptReach, SAndEscDuringARetreat) {
    // S at the turn's first poll, Esc at the first step of the retreat.
    const TurnRun r =
        PlayOneTurn("key S\nkey Esc\nawait menu:Options\nkey Enter\n", [] { ComputerPlays(true); });
    ASSERT_EQ(r.run.status, 0);
    EXPECT_TRUE(Saw(r, "menu:Options"));
    EXPECT_TRUE(r.late.empty()) << r.late.front();
    EXPECT_EQ(Options.soundOn, 1);
    EXPECT_EQ(Match.lastKey, KeyEscape);
    // "- Continuer la partie": the retreat goes on to a free place, and a tank that moved does not shoot.
    EXPECT_EQ(Match.movedThisTurn, 1);
    EXPECT_NE(Players[0].x, 300);
    EXPECT_EQ(Players[0].shots, 0);
}

TEST(ScriptReach, EscInTheComputersTurnOpensTheShopForTheComputer) {
    // A human bomb, which the computer never draws, bought for it; then back to the game.
    const std::string script = "key Esc\nawait menu:Options\n" + Lines("key Down", 4) +
                               "key Enter\nawait list:Armes disponibles :\n" + Lines("key Down", 6) +
                               "key Enter\nawait list:Faites un choix\nkey Enter\n"
                               "await message:Et avec ceci ?\nkey Esc\nawait menu:Options\n" +
                               Lines("key Up", 4) + "key Enter\n";
    int creditsBefore = 0;
    const TurnRun r = PlayOneTurn(script, [&] {
        ComputerPlays(false);
        creditsBefore = Players[0].credits;
    });
    ASSERT_EQ(r.run.status, 0);
    EXPECT_TRUE(Saw(r, "list:Armes disponibles :"));
    EXPECT_TRUE(r.late.empty()) << r.late.front();
    EXPECT_EQ(Players[0].inventory[10], 1);
    EXPECT_EQ(Players[0].credits, creditsBefore - Weapons[10].price);
    EXPECT_EQ(Players[1].credits, creditsBefore);
    EXPECT_EQ(Players[0].shots, 1); // the turn went on and fired
}

TEST(ScriptReach, EscInTheComputersTurnQuitsTheGame) {
    const TurnRun r = PlayOneTurn("key Esc\nawait menu:Options\n" + Lines("key Down", 7) + "key Enter\n",
                                  [] { ComputerPlays(false); });
    ASSERT_EQ(r.run.status, 0);
    EXPECT_TRUE(r.late.empty()) << r.late.front();
    EXPECT_EQ(Match.roundsLeft, 0);
    EXPECT_EQ(Players[0].shots, 0);
}

} // namespace

} // namespace kovrel
