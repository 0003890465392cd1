/*
 * Plays scripted human turns and checks what happens when words are typed during them: mire sets
 * the power that reaches a player, tuer destroys one, fournir fills the stock, vue asks for a
 * picture. Each test builds a key script, lets a setup callback adjust the global records before
 * the turn, runs it, then reads the same records, the terrain or the screen. Several tests chain
 * words in one script, because whether the next word works shows whether the typed letters were
 * kept or dropped.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "platform/graph.h"
#include "platform/video.h"
#include "records/records.h"
#include "support/battlefield_fixture.h"
#include "support/dialog_harness.h"
#include "support/screen_text.h"
#include "support/temp_folder.h"
#include "support/turn_fixture.h"

namespace kovrel {

namespace {

constexpr int Ground = TurnGround;
constexpr int RestRow = TurnRestRow;

// Player 1 (slot 0) at column 300 plays against player 2 at column 100, on flat ground; setup
// adjusts the records before the turn starts.
DialogRun RunTurn(
    const std::string& script, const std::function<void()>& setup = [] {}) {
    return RunHumanTurn(script, 300, 100, setup);
}

// The await line comes first so that the keys are sent only once the turn is waiting. The result
// ends in a newline, so pieces can be joined, and a last key line can follow directly.
std::string Typed(const std::string& keys) {
    return "await turn:1\nkeys " + keys + "\n";
}

TEST(AimCommand, PowerThatReachesTheTarget) {
    struct Case {
        const char* name;
        int angle, wind;
        WeaponKind weapon;
        int dx, dy; // target = shooter + (dx, -dy)
        int power;
    };
    const Case cases[] = {
        {"to the right", 45, 0, ShellClass1, 200, 0, 14},
        {"to the left, |Q|", 45, 0, ShellClass1, -200, 0, 14},
        {"heavier weapon", 45, 0, ShellClass2, 200, 0, 28},
        {"barrel to the left", 135, 0, ShellClass1, -200, 0, 14},
        {"target higher", 30, 0, ShellClass1, 300, 50, 22},
        {"wind and a lower target", 60, 5, ShellClass1, 200, -30, 14},
        // No finite answer: the power the player set stays.
        {"angle 0", 0, 0, ShellClass1, 200, 0, 37},
        {"angle 180", 180, 0, ShellClass1, -200, 0, 37},
        {"Q = 0", 90, 0, ShellClass1, 0, 0, 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DialogRun run = RunTurn(Typed("mire2") + "await turn:1\ndump aimed.bin\nkey Enter", [&] {
            Players[0].angle = static_cast<std::int16_t>(c.angle);
            // 37 differs from each computed power in the table, so finding it afterwards means the
            // command left the power alone.
            Players[0].power = 37;
            Players[0].weapon = c.weapon;
            Match.wind = static_cast<std::int16_t>(c.wind);
            // Rows grow downwards, so subtracting dy raises the target: dy = 50 puts it 50 rows
            // above the shooter, dy = -30 puts it 30 rows below.
            PlaceTank(1, 300 + c.dx, RestRow - c.dy);
        });
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(Players[0].power, c.power);
        EXPECT_EQ(Players[0].angle, c.angle);
        const std::string force = "Force : " + std::to_string(c.power);
        EXPECT_EQ(ScreenText(130, 10, static_cast<int>(force.size()), White), force);
        // Shown before Enter: the status bar was the same while the turn went on.
        const ScreenBytes aimed = run.Dump("aimed.bin");
        // std::equal does not check the length of its second range, so equal sizes must be
        // established first.
        ASSERT_EQ(aimed.size(), run.after.size());
        EXPECT_TRUE(std::equal(aimed.begin(), aimed.begin() + 31 * 640, run.after.begin()));
    }
}

// A word that got through would show: at 45 degrees, with the target 200 columns to the left, the
// power would become 14 instead of staying 37.
TEST(AimCommand, WordsThatFail) {
    struct Case {
        const char* name;
        std::string script;
    };
    const Case cases[] = {
        {"own number", Typed("mire1")},
        {"ninth player", Typed("mire9")},
        {"space between letters", Typed("mi") + "key Space\n" + Typed("re2")},
        {"arrow between letters", Typed("mir") + "key Home\n" + Typed("e2")},
        {"other letter between", Typed("mixre2")},
        {"upper case", Typed("Mire2")},
        {"a command letter too many", Typed("mmire2")},
        {"digit 0 between", Typed("mire02")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DialogRun run = RunTurn(c.script + "key Enter", [] {
            Players[0].angle = 45;
            Players[0].power = 37;
        });
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(Players[0].power, 37);
    }
    // The same word typed again from the start works.
    RunTurn(Typed("mi") + "key Space\n" + Typed("mire2") + "key Enter", [] { Players[0].angle = 45; });
    // The space discards the stray "mi", so the full word starts on an empty buffer. Without it
    // the letters would run together as "mimire2".
    EXPECT_EQ(Players[0].power, 14);
}

// Each counter starts at a different nonzero value, so a counter that is reset or mixed up with
// another shows.
TEST(DestroyCommand, EndsTheTurnAndCreditsTheShooter) {
    const DialogRun run = RunTurn(Typed("tuer2"), [] {
        Players[1].health = 70;
        Players[0].weapon = ClusterBomb;
        Players[0].inventory[4] = 3;
        Players[0].shots = 5;
        Players[0].hits = 2;
        Players[0].victims = 1;
        Players[0].damageDealt = 40;
    });
    ASSERT_EQ(run.status, 0); // no Enter needed
    const Player& me = Players[0];
    EXPECT_EQ(me.shots, 6);
    EXPECT_EQ(me.hits, 3);
    EXPECT_EQ(me.victims, 2);
    // The victim's whole remaining health is credited: 40 + 70 = 110.
    EXPECT_EQ(me.damageDealt, 110);
    EXPECT_EQ(me.roundVictims, 0);
    // The selected weapon is not what kills, so its stock must not shrink.
    EXPECT_EQ(me.inventory[4], 3);
    EXPECT_EQ(me.health, 100);
    EXPECT_EQ(Players[1].health, 0);
    EXPECT_EQ(Players[1].damageTaken, 0);
    // Set here because the command itself ended the turn; a turn ended with Enter leaves it 0, as
    // the kept run further down expects.
    EXPECT_EQ(Match.movedThisTurn, 1);
    EXPECT_EQ(Match.shotX, 100);
    EXPECT_EQ(Match.shotY, RestRow);
    // A larger terrain value is a lower surface, since rows count downwards.
    EXPECT_GT(Terrain[100], Ground); // the crater under the victim
    EXPECT_EQ(Terrain[300], Ground);
    EXPECT_TRUE(run.pointerHiddenAfter);
}

// The shooter is a valid victim and is credited with its own tank. The script has no Enter, so the
// command must end the turn here too.
TEST(DestroyCommand, OwnNumberDestroysOwnTank) {
    ASSERT_EQ(RunTurn(Typed("tuer1")).status, 0);
    EXPECT_EQ(Players[0].health, 0);
    EXPECT_EQ(Players[0].victims, 1);
    EXPECT_EQ(Players[1].health, 100);
}

// Player 2 is dead in every case, also for the digits 3 and 9, so only player 1 could be
// destroyed.
TEST(DestroyCommand, NoSuchLivingPlayerKeepsTheBuffer) {
    struct Case {
        const char* name;
        const char* first;
    };
    const Case cases[] = {
        {"dead player", "tuer2"}, {"beyond the last player", "tuer3"}, {"digit 9", "tuer9"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept, the failed word spoils the next one; emptied by a space, it does not.
        const DialogRun kept =
            RunTurn(Typed(std::string(c.first) + "tuer1") + "key Enter", [] { Players[1].health = 0; });
        // This script needs its Enter: "tuer1" is expected to fail after the kept letters, so
        // nothing else would end the turn.
        ASSERT_EQ(kept.status, 0);
        EXPECT_EQ(Players[0].health, 100);
        EXPECT_EQ(Match.movedThisTurn, 0);
        // No Enter here: once the space has emptied the buffer, "tuer1" works and ends the turn
        // itself.
        const DialogRun emptied =
            RunTurn(Typed(c.first) + "key Space\n" + Typed("tuer1"), [] { Players[1].health = 0; });
        ASSERT_EQ(emptied.status, 0);
        EXPECT_EQ(Players[0].health, 0);
    }
}

TEST(ArsenalCommand, FillsEveryWeaponButTheKamikaze) {
    const DialogRun run = RunTurn(Typed("fournir") + "key Enter",
                                  [] { Players[0].inventory = {5, 5, 5, 5, 0, 1, 0, 2, 0, 0, 3, 2}; });
    ASSERT_EQ(run.status, 0);
    // Kinds that started at 0 are filled as well; only the last entry keeps its starting count of
    // 2.
    const std::array<std::int16_t, WeaponKinds> expected = {99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 2};
    EXPECT_EQ(Players[0].inventory.entries, expected);
}

// "tuer2" follows "vue7" with no space between, so player 2 dies only if the picture command
// emptied the buffer although it found no file. The current directory is a fresh temporary folder,
// which keeps pictures elsewhere from being found.
TEST(PictureCommand, MissingPictureDoesNothingAndEmptiesTheBuffer) {
    TempFolder folder("commands");
    const DialogRun run = RunTurn(Typed("vue7tuer2"), [&] { SetDosCurrentDirectory(folder.path); });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Players[1].health, 0);
    // The failed command must not leave the screen in another mode.
    EXPECT_EQ(Video.mode, VideoMode::Graphics);
}

} // namespace

} // namespace kovrel
