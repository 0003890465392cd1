/*
 * Checks how play passes from tank to tank, how a round is settled and what a whole turn leaves
 * behind. The rotation and counting tests call NextPlayer and LivingTanks directly on the global
 * Players, Options and Match records, so they first write the fields they depend on. The PlayTurn
 * tests go through RunPlayTurn, which takes a script of keys and, where needed, a function that
 * adjusts the records; they assert its status before reading the same globals.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "game/main_loop.h"
#include "records/records.h"
#include "support/battlefield_fixture.h"
#include "support/case_name.h"
#include "support/dialog_harness.h"
#include "support/turn_fixture.h"

namespace kovrel {

namespace {

// Fills slots from 0 in list order and leaves those past the list as they were, which is why
// callers first reset all healths to 100. The index is not checked, so a list must not be longer
// than Players.
void SetHealths(std::initializer_list<int> healths) {
    int i = 0;
    for (int h : healths) Players[i++].health = static_cast<std::int16_t>(h);
}

struct RotationCase {
    const char* name;
    // Index of the last slot in the game, not a count: 2 means three players.
    int lastPlayer;
    std::initializer_list<int> healths; // slots 0 up; the rest keep 100
    int current, expected;
};

// A health of zero or below means eliminated. In SkipsEliminated, play leaves slot 0, passes slots
// 1 and 2 at 0 and -20, and stops at 3. When no other tank lives the current slot stays, even if
// it is dead itself.
const RotationCase RotationCases[] = {
    {"NextInIndexOrder", 2, {100, 100, 100}, 0, 1},
    {"LastWrapsToFirst", 2, {100, 100, 100}, 2, 0},
    {"SkipsEliminated", 3, {100, 0, -20, 100}, 0, 3},
    {"SkipsEliminatedAcrossTheWrap", 3, {0, 100, 0, 100}, 3, 1},
    {"HealthOneStillPlays", 2, {100, 1, 100}, 0, 1},
    {"SlotsAfterLastPlayerNeverPlay", 1, {100, 100, 100, 100}, 1, 0},
    {"AloneStaysCurrent", 2, {0, 0, 50}, 2, 2},
    {"AloneAndDeadStaysCurrent", 1, {0, 0}, 0, 0},
};

class TurnRotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(TurnRotation, NextLivingPlayer) {
    const RotationCase& c = GetParam();
    for (Player& p : Players) p.health = 100;
    SetHealths(c.healths);
    Options.lastPlayer = static_cast<std::int16_t>(c.lastPlayer);
    Match.currentPlayer = static_cast<std::int16_t>(c.current);
    NextPlayer();
    EXPECT_EQ(Match.currentPlayer, c.expected);
}

INSTANTIATE_TEST_SUITE_P(MainLoop, TurnRotation, ::testing::ValuesIn(RotationCases), CaseName);

TEST(MainLoop, LivingTanksCountsHealthAboveZeroUpToTheLastPlayer) {
    struct Case {
        int lastPlayer;
        std::initializer_list<int> healths;
        int expected;
    };
    // In the fifth case slots 2 and 3 are alive but lie past last player 1, so only slot 0 counts.
    // In the last, the empty list leaves every slot at 100 and last player 7 takes in eight of
    // them.
    for (const Case& c : {Case{1, {100, 100}, 2}, Case{1, {0, 100}, 1}, Case{2, {1, 0, -3}, 1},
                          Case{2, {0, 0, 0}, 0}, Case{1, {100, 0, 100, 100}, 1}, Case{7, {}, 8}}) {
        for (Player& p : Players) p.health = 100;
        SetHealths(c.healths);
        Options.lastPlayer = static_cast<std::int16_t>(c.lastPlayer);
        EXPECT_EQ(LivingTanks(), c.expected) << "last player " << c.lastPlayer;
    }
}

class RoundEnd : public BattlefieldTest {};

TEST_F(RoundEnd, PaysEliminationsAndSetsEveryTankUp) {
    Options.lastPlayer = 2;
    FlatGround(300);
    Terrain[200] = 280; // a bump under the third tank
    const int xs[] = {40, 560, 200};
    for (int i = 0; i < 4; ++i) {
        Player& p = Players[i];
        p.x = static_cast<std::int16_t>(i < 3 ? xs[i] : 400);
        p.y = 100;
        p.health = static_cast<std::int16_t>(-10 + 30 * i);
        p.roundVictims = static_cast<std::int16_t>(i);
        p.credits = 500;
        p.angle = 42;
        p.power = 77;
        p.weapon = Mirv;
        p.inventory = {99, 99, 99, 99, 1, 2, 3, 0, 0, 1, 0, 0};
        p.damageDealt = 11;
        p.damageTaken = 22;
        p.victims = 3;
        p.hits = 4;
        p.shots = 5;
    }
    // Copied before SettleRound, since Players[3] is the live record. It goes in with three round
    // victims, so a payment past lastPlayer would show in its credits.
    const Player fourth = Players[3];
    SettleRound();
    // A tank rests six rows above the terrain at its x: 300 - 6 = 294 on the flat, 280 - 6 = 274
    // on the bump.
    const int restRows[] = {294, 294, 274};
    for (int i = 0; i < 3; ++i) {
        const Player& p = Players[i];
        SCOPED_TRACE(i);
        // A round victim pays 200, so with 0, 1 and 2 victims the credits go from 500 to 500, 700
        // and 900.
        EXPECT_EQ(p.credits, 500 + 200 * i);
        EXPECT_EQ(p.health, 100);
        EXPECT_EQ(p.roundVictims, 0);
        EXPECT_EQ(p.y, restRows[i]);
        EXPECT_EQ(p.x, xs[i]);
        EXPECT_EQ(p.angle, 160);
        EXPECT_EQ(p.power, 20);
        EXPECT_EQ(p.weapon, 0);
        EXPECT_EQ(p.inventory.entries,
                  (std::array<std::int16_t, WeaponKinds>{99, 99, 99, 99, 1, 2, 3, 0, 0, 1, 0, 0}));
        // These totals outlast the round. Only roundVictims is cleared, or the next settlement
        // would pay for the same eliminations again.
        EXPECT_EQ((std::array<int, 5>{p.damageDealt, p.damageTaken, p.victims, p.hits, p.shots}),
                  (std::array<int, 5>{11, 22, 3, 4, 5}));
    }
    // A slot outside the game is left alone.
    EXPECT_EQ(Players[3].credits, fourth.credits);
    EXPECT_EQ(Players[3].roundVictims, fourth.roundVictims);
    EXPECT_EQ(Players[3].y, fourth.y);
    EXPECT_EQ(Players[3].angle, fourth.angle);
}

TEST(PlayTurn, AShotIsCountedAndPlayPassesOn) {
    const DialogRun run = RunPlayTurn("await turn:1\nkey Enter");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Players[0].shots, 1);
    EXPECT_EQ(Players[1].shots, 0);
    EXPECT_EQ(Match.currentPlayer, 1);
    EXPECT_EQ(Players[0].y, 394);
    EXPECT_EQ(Players[1].y, 394);
    EXPECT_GE(Match.wind, -5);
    EXPECT_LE(Match.wind, 5);
    EXPECT_EQ(Match.nearestDistance, 15);
    EXPECT_EQ(Match.shotLanded, 1);
}

TEST(PlayTurn, AMovedTankFiresNothingAndPlayPassesOn) {
    const DialogRun run =
        RunPlayTurn("await turn:1\nkey ;\nkey Enter", [] { Players[0].weapon = ClusterBomb; });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Players[0].shots, 0);
    EXPECT_EQ(Players[0].x, 95);
    // The move takes the place of the shot, so no cluster bomb is spent; a fired one would leave
    // 2, as LaterWeapon expects.
    EXPECT_EQ(Players[0].inventory[4], 3);
    EXPECT_EQ(Match.currentPlayer, 1);
    EXPECT_EQ(Match.shotLanded, 0); // no flight ran
}

TEST(PlayTurn, EveryTankIsSetOnTheGroundTheDeadOnesToo) {
    const DialogRun run = RunPlayTurn("await turn:1\nkey ;\nkey Enter", [] {
        Options.lastPlayer = 2;
        PlaceTank(2, 500, 50);
        Players[2].health = 0;
        Terrain[500] = 350;
    });
    ASSERT_EQ(run.status, 0);
    // Slot 2 is dead but within lastPlayer, so it still drops from row 50 to 350 - 6 = 344.
    EXPECT_EQ(Players[2].y, 344);
    EXPECT_EQ(Match.currentPlayer, 1);
}

TEST(PlayTurn, AKillingShotStillPassesPlayOn) {
    // Straight up at power 0: the shell drops back onto the firing tank's top row, 30 damage.
    const DialogRun run = RunPlayTurn("await turn:1\nkey Enter\nawait key:eliminated\nkey Space", [] {
        Players[0].health = 30;
        Players[0].angle = 90;
        Players[0].power = 0;
    });
    ASSERT_EQ(run.status, 0);
    // 30 - 30 = 0 eliminates the tank, which counts as its own victim in both victims and
    // roundVictims. Play then moves on to the one tank left.
    EXPECT_EQ(Players[0].health, 0);
    EXPECT_EQ(Players[0].shots, 1);
    EXPECT_EQ(Players[0].victims, 1);
    EXPECT_EQ(Players[0].roundVictims, 1);
    EXPECT_EQ(Players[0].damageDealt, 30);
    EXPECT_EQ(Match.currentPlayer, 1);
    EXPECT_EQ(LivingTanks(), 1);
}

// The last key a computer turn reads holds its shot only when it is the no-break space (code 255);
// no key at all, or any other, lets the shot fly.
struct LastKeyCase {
    const char* name;
    const char* keys; // typed while the computer plays
    std::uint8_t lastKey;
    int shots;
};

const LastKeyCase LastKeyCases[] = {
    {"NoKeyFires", "", NoKey, 1},
    {"AnotherKeyFires", "key x\n", 'x', 1},
    {"NoBreakSpaceHoldsTheShot", "key \u00a0\n", HoldFireKey, 0},
};

class LastKey : public ::testing::TestWithParam<LastKeyCase> {};

TEST_P(LastKey, HoldsTheShotOnlyAsTheNoBreakSpace) {
    const LastKeyCase& c = GetParam();
    const DialogRun run = RunPlayTurn(c.keys, [] { Players[0].human = 0; });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Match.lastKey, c.lastKey);
    EXPECT_EQ(Match.movedThisTurn, 0); // the computer found its shot
    EXPECT_EQ(Players[0].shots, c.shots);
    EXPECT_EQ(Match.currentPlayer, 1);
}

INSTANTIATE_TEST_SUITE_P(PlayTurn, LastKey, ::testing::ValuesIn(LastKeyCases), CaseName);

// The kinds whose flights come later end their shot quietly: the shot is counted, the play goes on.
class LaterWeapon : public ::testing::TestWithParam<WeaponKind> {};

TEST_P(LaterWeapon, ShotIsCountedWithoutACrash) {
    const WeaponKind kind = GetParam();
    const bool target = kind == Airstrike || kind == HomingMissile || kind == Pigeon;
    std::string fire = target ? "mouse 300 300\npress left\n" : "key Enter\n";
    if (kind == HumanBomb) fire += "await walk\nkey Enter\n";          // set off where it lands
    if (kind == Kamikaze) fire += "await key:eliminated\nkey Space\n"; // the firing tank itself
    const DialogRun run = RunPlayTurn("await turn:1\n" + fire, [&] { Players[0].weapon = kind; });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Players[0].shots, 1);
    // A shot uses up one unit: 2 to 1 for the human bomb, 1 to 0 for the kamikaze, 3 to 2 for the
    // others.
    EXPECT_EQ(Players[0].inventory[kind], kind == HumanBomb ? 1 : kind == Kamikaze ? 0 : 2);
    EXPECT_EQ(Match.currentPlayer, 1);
}

// Starting at begin() + ClusterBomb skips the kinds numbered below it, which relies on
// AllWeaponKinds being in the order of the enum.
INSTANTIATE_TEST_SUITE_P(PlayTurn, LaterWeapon,
                         ::testing::ValuesIn(AllWeaponKinds.begin() + ClusterBomb, AllWeaponKinds.end()),
                         KindName);

// A no-break space read in an earlier turn (a computer's, a guided flight) held that turn's shot only:
// every turn starts with no key.
TEST(PlayTurn, AKeyReadInAnEarlierTurnHoldsNoShot) {
    const DialogRun run = RunPlayTurn("await turn:1\nkey Enter", [] { Match.lastKey = HoldFireKey; });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Players[0].shots, 1);
    EXPECT_EQ(Match.shotLanded, 1);
    EXPECT_EQ(Match.lastKey, NoKey);
}

} // namespace

} // namespace kovrel
