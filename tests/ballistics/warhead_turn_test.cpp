// One whole turn of the main loop for each family of the later weapons, fired the way a player fires
// them: the records must add up afterwards whatever the wind of the turn.
#include <gtest/gtest.h>

#include <string>

#include "records/records.h"
#include "support/dialog_harness.h"
#include "support/turn_fixture.h"

namespace kovrel {

namespace {

constexpr int Ground = TurnGround;

// Player 1 (slot 0, column 100) fires at player 2 (column 300) on flat ground.
DialogRun RunShot(WeaponKind kind, int angle, int power, const std::string& fire) {
    return RunPlayTurn("await turn:1\n" + fire + "wait 5000\n", [&] {
        Players[0].weapon = kind;
        Players[0].angle = static_cast<std::int16_t>(angle);
        Players[0].power = static_cast<std::int16_t>(power);
    });
}

int DugColumns(int from, int to) {
    int dug = 0;
    for (int x = from; x <= to; ++x) dug += Terrain[x] > Ground ? 1 : 0;
    return dug;
}

void ExpectOneShotAccountedFor(WeaponKind kind, int stockBefore) {
    const Player& shooter = Players[0];
    EXPECT_EQ(shooter.shots, 1);
    EXPECT_EQ(Players[1].shots, 0);
    EXPECT_EQ(shooter.inventory[kind], stockBefore - 1);
    EXPECT_EQ(Match.currentPlayer, 1);
    // Whatever was dealt was taken, and every tank's loss shows in its health.
    EXPECT_EQ(shooter.damageDealt, Players[0].damageTaken + Players[1].damageTaken);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Players[i].health, 100 - Players[i].damageTaken) << i;
    int hurt = 0;
    for (int i = 0; i < 2; ++i) hurt += Players[i].damageTaken > 0 ? 1 : 0;
    EXPECT_GE(shooter.hits, hurt);
    EXPECT_EQ(shooter.victims, 0);
}

} // namespace

TEST(WarheadTurn, MirvShellsAllLandAndDig) {
    const DialogRun run = RunShot(Mirv, 60, 30, "key Enter\n");
    ASSERT_EQ(run.status, 0);
    ExpectOneShotAccountedFor(Mirv, 3);
    EXPECT_GT(DugColumns(200, 420), 40); // five craters round player 2
    EXPECT_GT(Players[1].damageTaken, 0);
}

TEST(WarheadTurn, ClusterBombImpactAndBombletsDig) {
    const DialogRun run = RunShot(ClusterBomb, 60, 30, "key Enter\n");
    ASSERT_EQ(run.status, 0);
    ExpectOneShotAccountedFor(ClusterBomb, 3);
    EXPECT_GT(DugColumns(150, 450), 100); // far more than the first crater's 41 columns
    EXPECT_GT(Players[1].damageTaken, 0); // aimed at player 2
}

TEST(WarheadTurn, AirstrikeFallsLeftOfTheClickedTarget) {
    const DialogRun run = RunShot(Airstrike, 160, 20, "mouse 300 300\npress left\n");
    ASSERT_EQ(run.status, 0);
    ExpectOneShotAccountedFor(Airstrike, 3);
    EXPECT_EQ(Match.targetX, 300);
    EXPECT_GT(DugColumns(200, 400), 60);
    EXPECT_EQ(DugColumns(420, 639) + DugColumns(0, 180), 0);
}

TEST(WarheadTurn, HomingMissileFliesToTheClickedTargetThenFalls) {
    // Straight up, so the shell still flies when the guidance takes over.
    const DialogRun run = RunShot(HomingMissile, 90, 40, "mouse 300 300\npress left\n");
    ASSERT_EQ(run.status, 0);
    ExpectOneShotAccountedFor(HomingMissile, 3);
    EXPECT_EQ(Match.guidedFlight, 1);
    EXPECT_EQ(Match.shotLanded, 1);
    // From the target point the last leg drops down to the right.
    EXPECT_GT(Match.shotX, 300);
    EXPECT_LT(Match.shotX, 420);
    EXPECT_GT(DugColumns(300, 440), 20);
    EXPECT_EQ(DugColumns(0, 280), 0);
}

} // namespace kovrel
