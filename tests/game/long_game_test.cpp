// What a long game does to the records: every count is 16 bits, and a game cumulated over many
// rounds and games drives them to the top of that range. They stay there instead of turning negative.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/main_loop.h"
#include "platform/graph.h"
#include "records/records.h"
#include "screens/statistics.h"
#include "support/dialog_harness.h"
#include "support/screen_text.h"
#include "support/turn_fixture.h"

namespace kovrel {

namespace {

constexpr int Top = 32767; // the largest 16-bit count

TEST(LongGame, RoundPaymentStopsAtTheTop) {
    SetUpTwoPeople(false);
    Players[0].credits = Top - 100;
    Players[0].roundVictims = 3;
    Players[1].credits = 1000;
    Players[1].roundVictims = 2;
    SettleRound();
    EXPECT_EQ(Players[0].credits, Top);
    EXPECT_EQ(Players[1].credits, 1400);
}

// Straight up at power 0 the shell falls back onto the firing tank: 30 damage dealt and taken.
TEST(LongGame, StatisticsOfAShotStopAtTheTop) {
    const DialogRun run = RunPlayTurn("await turn:1\nkey Enter", [] {
        Player& me = Players[0];
        me.angle = 90;
        me.power = 0;
        me.damageDealt = Top - 10;
        me.damageTaken = Top - 1;
        me.hits = Top;
        me.shots = Top;
    });
    ASSERT_EQ(run.status, 0);
    const Player& me = Players[0];
    EXPECT_EQ(me.health, 70);
    EXPECT_EQ(me.damageDealt, Top);
    EXPECT_EQ(me.damageTaken, Top);
    EXPECT_EQ(me.hits, Top);
    EXPECT_EQ(me.shots, Top);
}

TEST(LongGame, PowerStopsAtTheTop) {
    const DialogRun run =
        RunHumanTurn("await turn:1\nkey Up\nkey Up\nkey Enter", 100, 300, [] { Players[0].power = Top - 1; });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Players[0].power, Top);
}

// "Le plus coriace" names the player who took the least damage, however much everyone took.
TEST(LongGame, ToughestPlayerAmongHeavilyHitOnes) {
    std::string toughest;
    const DialogRun run = RunDialog("await key:statistics\ndump table.bin\nkey Space", [&] {
        SetUpTwoPeople(false);
        Options.lastPlayer = 2;
        const int taken[] = {25000, 12000, 31000};
        for (int i = 0; i <= 2; ++i) Players[i].damageTaken = static_cast<std::int16_t>(taken[i]);
        ShowStatistics();
    });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(TextOn(run.Dump("table.bin"), 50, 415, LightCyan), "Le plus coriace : Joueur 2");
}

} // namespace

} // namespace kovrel
