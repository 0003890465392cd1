// Whole games on the scripted host, from the title screen to the confirmed quit. The scripts set
// everything up through the game's own menus; the test watches the records and the screen at every
// new wait point.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "game/main_loop.h"
#include "game/startup.h"
#include "hosts/script/script_host.h"
#include "platform/cp437.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "records/records.h"
#include "support/label_watcher.h"
#include "support/replay_runner.h"
#include "support/screen_text.h"
#include "ui/menus.h"

namespace {

std::string Repeat(const std::string& line, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += line + "\n";
    return s;
}

// From the title screen to the main menu, then the rounds set through their list (the list opens on
// the current 2 rounds).
std::string StartWithRounds(int rounds) {
    return "key x\nawait menu:Menu principal\n" + Repeat("key Down", 7) + "key Enter\nawait list:2\n" +
           (rounds < 2 ? Repeat("key Up", 2 - rounds) : Repeat("key Down", rounds - 2)) +
           "key Enter\nawait menu:Menu principal\n" + Repeat("key Up", 7) +
           "key Enter\nawait message:Emplacement\nkey Enter\n";
}

constexpr int ShotsToDie = 4; // 30 damage a shot from full health

// One round of two players who each fire straight up at power 0, so that every shell drops back
// onto its own tank: the first to fire four times is eliminated. On the turns listed (counted from
// 0 in the round) the player moves instead. Returns the shots the round fires.
int SelfDestructRound(std::string& script, const std::set<int>& movedTurns = {}) {
    int shots[2] = {0, 0};
    bool aimed[2] = {false, false};
    for (int turn = 0;; ++turn) {
        const int p = turn % 2;
        script += "await turn:\n";
        if (movedTurns.contains(turn)) {
            script += "key ;\nkey Enter\n";
            continue;
        }
        if (!aimed[p]) script += Repeat("key Down", 20) + Repeat("key Right", 35);
        aimed[p] = true;
        script += "key Enter\n";
        if (++shots[p] == ShotsToDie) break;
    }
    script += "await key:eliminated\nkey Space\n";
    return shots[0] + shots[1];
}

template <typename T> int SumOf(T Player::*field) {
    int total = 0;
    for (int i = 0; i <= Options.lastPlayer; ++i) total += Players[i].*field;
    return total;
}

int Occurrences(const std::vector<std::string>& labels, const std::string& prefix) {
    return static_cast<int>(std::count_if(labels.begin(), labels.end(),
                                          [&](const std::string& l) { return l.starts_with(prefix); }));
}

// The two tanks must stand clear of each other's blasts for the scripts to hold.
void ExpectTanksApart() {
    const int d = std::abs(Players[0].x - Players[1].x);
    ASSERT_GT(std::min(d, 640 - d), 45) << "the seed puts the tanks too close";
}

TEST(GameScenario, OneRoundGameGoesStraightToTheStatistics) {
    std::string script = StartWithRounds(1);
    const int shots = SelfDestructRound(script);
    script += std::string("await key:statistics\nkey Space\n") + QuitFromMainMenu;
    bool atStatistics = false;
    const WatchedGame run = RunWatchedGame(script, [&](const std::string& label) {
        if (label == "turn:1" || label == "turn:2") ExpectTanksApart();
        if (label != "key:statistics") return;
        atStatistics = true;
        EXPECT_EQ(Options.rounds, 1);
        EXPECT_EQ(Match.roundsLeft, 0);
        EXPECT_EQ(SumOf(&Player::shots), shots);
        EXPECT_EQ(SumOf(&Player::victims), 1);
        EXPECT_EQ(SumOf(&Player::hits), shots);
        EXPECT_EQ(SumOf(&Player::damageTaken), 30 * shots);
        // No payment: the elimination stays unpaid in the round's count.
        EXPECT_EQ(SumOf(&Player::roundVictims), 1);
        EXPECT_EQ(Players[0].credits, 1000);
        EXPECT_EQ(Players[1].credits, 1000);
        EXPECT_EQ(LivingTanks(), 1);
        EXPECT_EQ(ScreenLine(280, 20, LightCyan), "STATISTIQUES");
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(atStatistics);
    EXPECT_EQ(Occurrences(run.labels, "menu:1er"), 0);
    EXPECT_EQ(Occurrences(run.labels, "key:eliminated"), 1);
}

// The title and subtitle of a menu, centred on the frame's top rows.
std::string Centred(int row, const std::string& utf8) {
    const int width = 8 * static_cast<int>(Cp437FromUtf8(utf8).size());
    return ScreenText(320 - width / 2, row, width / 8, LightCyan);
}

TEST(GameScenario, ThreeRoundGameShowsTheEndOfRoundMenus) {
    std::string script = StartWithRounds(3);
    int shots = SelfDestructRound(script);
    script += "await menu:1er tour terminé\nkey Enter\n";
    shots += SelfDestructRound(script);
    script += "await menu:2e tour terminé\nkey Enter\n";
    shots += SelfDestructRound(script);
    script += std::string("await key:statistics\nkey Space\n") + QuitFromMainMenu;
    const int m = MenuMargin;
    std::vector<std::vector<std::int16_t>> terrains; // at each round's first turn
    bool roundStarting = true;
    int menus = 0;
    const WatchedGame run = RunWatchedGame(script, [&](const std::string& label) {
        if (label.starts_with("turn:") && roundStarting) {
            roundStarting = false;
            terrains.emplace_back(Terrain.begin(), Terrain.end());
            ExpectTanksApart();
            EXPECT_EQ(Current().angle, 160);
            EXPECT_EQ(Current().power, 20);
            EXPECT_EQ(LivingTanks(), 2);
        }
        for (const auto& [title, left] : {std::pair{"1er tour terminé", "2"}, {"2e tour terminé", "1"}}) {
            if (label != std::string("menu:") + title) continue;
            ++menus;
            roundStarting = true;
            EXPECT_EQ(Centred(m + 20, title), title);
            EXPECT_EQ(Centred(m + 40, std::string("Tours restant : ") + left),
                      std::string("Tours restant : ") + left);
            // The round was paid: 200 credits for the one elimination.
            EXPECT_EQ(SumOf(&Player::credits), 2000 + 200 * menus);
            EXPECT_EQ(SumOf(&Player::roundVictims), 0);
            EXPECT_EQ(Players[0].health + Players[1].health, 200);
        }
        if (label == "key:statistics") {
            EXPECT_EQ(SumOf(&Player::shots), shots);
            EXPECT_EQ(SumOf(&Player::victims), 3);
            EXPECT_EQ(SumOf(&Player::credits), 2400); // the last round is not paid
        }
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(menus, 2);
    ASSERT_EQ(terrains.size(), 3u);
    EXPECT_NE(terrains[0], terrains[1]); // every round on a new terrain
    EXPECT_NE(terrains[1], terrains[2]);
    EXPECT_EQ(Occurrences(run.labels, "message:Emplacement"), 1); // the tanks stay where they were
}

TEST(GameScenario, AMovedTurnFiresNothingAndPlayPassesOn) {
    std::string script = StartWithRounds(1);
    const int shots = SelfDestructRound(script, {0});
    script += std::string("await key:statistics\nkey Space\n") + QuitFromMainMenu;
    int mover = -1, moverX = -1, turns = 0;
    const WatchedGame run = RunWatchedGame(script, [&](const std::string& label) {
        if (!label.starts_with("turn:")) {
            if (label == "key:statistics") {
                EXPECT_EQ(SumOf(&Player::shots), shots);
            }
            return;
        }
        ++turns;
        if (turns == 1) {
            mover = Match.currentPlayer;
            moverX = Players[mover].x;
        } else if (turns == 2) {
            EXPECT_NE(Match.currentPlayer, mover);
            EXPECT_EQ(Players[mover].shots, 0);
            EXPECT_EQ(Players[mover].x, (moverX + 635) % 640);
            EXPECT_EQ(Players[0].health + Players[1].health, 200);
        }
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(turns, shots + 1);
}

// Main menu item i stands at (180, 160 + 20 i).
std::string ClickItem(int i) {
    return "click 190 " + std::to_string(164 + 20 * i) + "\n";
}

std::vector<std::string> Texts(int first, int last) {
    std::vector<std::string> texts;
    for (int i = first; i <= last; ++i) texts.push_back(NumberItems[i].text);
    return texts;
}

std::vector<std::string> Numbers(int first, int last) {
    std::vector<std::string> numbers;
    for (int n = first; n <= last; ++n) numbers.push_back(std::to_string(n));
    return numbers;
}

TEST(GameScenario, MainMenuValueLists) {
    // Four players; then Enter on the greyed "1" is ignored and "2" is taken. The rounds list is left
    // through "Annuler", then opened again for 1 round. Carrying over goes off, then on (the default).
    const std::string script =
        "key x\nawait menu:Menu principal\n" + ClickItem(1) +
        "await list:2\nkey Down\nkey Down\nkey Enter\nawait menu:Menu principal\n" + ClickItem(1) +
        "await list:4\n" + Repeat("key Up", 3) +
        "key Enter\nwait 50\nawait list:4\nkey Down\nkey Enter\nawait menu:Menu principal\n" + ClickItem(7) +
        "await list:2\n" + Repeat("key Down", 9) + "key Enter\nawait menu:Menu principal\n" + ClickItem(7) +
        "await list:2\nkey Up\nkey Enter\nawait menu:Menu principal\n" + ClickItem(8) +
        "await list:Oui\nkey Down\nkey Enter\nawait menu:Menu principal\n" + ClickItem(8) +
        "await list:Non\nkey Enter\nawait menu:Menu principal\n" + QuitFromMainMenu;
    int lists = 0, menus = 0;
    std::vector<std::string> cumulateLines;
    const WatchedGame run = RunWatchedGame(script, [&](const std::string& label) {
        if (label.starts_with("list:")) {
            ++lists;
            if (lists <= 2) { // the number of players
                EXPECT_EQ(NumberItems[0].enabled, 0);
                EXPECT_EQ(Texts(1, 8),
                          (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "Annuler"}));
            } else if (lists <= 4) { // the rounds
                std::vector<std::string> expected = Numbers(1, 10);
                expected.push_back("Annuler");
                EXPECT_EQ(Texts(0, 10), expected);
                EXPECT_EQ(NumberItems[0].enabled, 1);
            } else {
                EXPECT_EQ(Texts(0, 1), (std::vector<std::string>{"Oui", "Non"}));
            }
        }
        if (label != "menu:Menu principal") return;
        ++menus;
        // Every list leaves the numbers as they were.
        EXPECT_EQ(Texts(0, 40), Numbers(1, 41));
        EXPECT_TRUE(std::all_of(NumberItems.begin(), NumberItems.end(),
                                [](const MenuItem& i) { return i.enabled == 1; }));
        const int expectedPlayers[] = {2, 4, 2, 2, 2, 2, 2};
        const int expectedRounds[] = {2, 2, 2, 2, 1, 1, 1};
        if (menus <= 7) {
            EXPECT_EQ(Options.lastPlayer + 1, expectedPlayers[menus - 1]) << "menu " << menus;
            EXPECT_EQ(Options.rounds, expectedRounds[menus - 1]) << "menu " << menus;
        }
        // The pointer stands on the line last chosen, lit in light cyan.
        if (menus >= 6) {
            cumulateLines.push_back(ScreenLine(180, 320, LightCyan));
            EXPECT_EQ(Options.cumulate, menus == 6 ? 0 : 1);
        }
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(lists, 6);
    EXPECT_EQ(cumulateLines,
              (std::vector<std::string>{"- Cumuler les parties : non", "- Cumuler les parties : oui"}));
    EXPECT_EQ(Match.roundsLeft, 1);
}

TEST(GameScenario, QuitQuestionAnsweredNoStaysInTheMenu) {
    const std::string script = "key x\nawait menu:Menu principal\nkey Esc\nawait message:Quitter\nkey Enter\n"
                               "await menu:Menu principal\n" +
                               ClickItem(9) + "await message:Quitter\nkey Enter\n" + QuitFromMainMenu;
    const WatchedGame run = RunWatchedGame(script, [](const std::string&) {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.labels, (std::vector<std::string>{"menu:Menu principal", "message:Quitter Kovrel ?",
                                                    "menu:Menu principal", "message:Quitter Kovrel ?",
                                                    "menu:Menu principal", "message:Quitter Kovrel ?"}));
}

// Each kind from 4 to 11 fired once in a one-round game, reached with Page Up; 7 to 9 take the button.
TEST(GameScenario, EveryLaterWeaponFiresWithoutACrash) {
    std::string script = StartWithRounds(1);
    int fired = 0;
    int weapon[2] = {0, 0}; // each player keeps his weapon from turn to turn
    for (int kind = 4; kind <= 11; ++kind, ++fired) {
        const int p = fired % 2;
        script += "await turn:\n" + Repeat("key PgUp", kind - weapon[p]);
        weapon[p] = kind;
        if (kind >= 7 && kind <= 9) // the next turn waits for the button to come up
            script += "await turn:\nmouse 320 200\npress left\nwait 20\nawait turn:\nrelease\nwait 20\n";
        else
            script += "key Enter\n";
        if (kind == 10) script += "await walk\nkey Enter\n"; // the human bomb goes off where it lands
    }
    // The kamikaze, fired last, eliminates its own tank and so ends the one-round game.
    script +=
        std::string("await key:eliminated\nkey Space\nawait key:statistics\nkey Space\n") + QuitFromMainMenu;
    int turns = 0;
    const WatchedGame run = RunWatchedGame(script, [&](const std::string& label) {
        if (!label.starts_with("turn:")) return;
        ++turns;
        EXPECT_EQ(SumOf(&Player::shots), turns - 1);
        EXPECT_EQ(Players[0].inventory[0], 99);
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(turns, fired);
    EXPECT_EQ(SumOf(&Player::shots), fired);
    // Exactly one of each kind was used up.
    const int stock[WeaponKinds] = {99, 99, 99, 99, 3, 3, 3, 3, 3, 3, 2, 1};
    for (int kind = 0; kind < WeaponKinds; ++kind)
        EXPECT_EQ(Players[0].inventory[kind] + Players[1].inventory[kind],
                  2 * stock[kind] - (kind >= 4 ? 1 : 0))
            << kind;
}

} // namespace
