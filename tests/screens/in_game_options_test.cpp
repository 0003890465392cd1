#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/startup.h"
#include "platform/cp437.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/video.h"
#include "records/records.h"
#include "screens/in_game_options.h"
#include "support/battlefield_fixture.h"
#include "support/dialog_harness.h"
#include "support/label_watcher.h"
#include "support/mini_json.h"
#include "support/replay_runner.h"
#include "support/screen_text.h"
#include "support/turn_fixture.h"

namespace kovrel {

namespace {

constexpr int RestRow = TurnRestRow;

// Two players in the second-to-last round at columns 100 and 300, on flat ground.
void SetUpMatch() {
    SetUpTwoPeople(true);
    FillMenuItems();
    Options.soundOn = 1;
    Match.roundsLeft = 2;
    FaceOff(100, 300);
}

std::string Centred(const ScreenBytes& screen, int y, const std::string& utf8) {
    const int cells = static_cast<int>(Cp437FromUtf8(utf8).size());
    return TextOn(screen, 320 - 4 * cells, y, LightCyan);
}

std::string Repeat(const std::string& line, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += line + "\n";
    return s;
}

// Menu entry i stands at (180, 160 + 20 i); the pointer starts on the entry last chosen.
std::string Choose(int entry) {
    return Repeat("key Down", entry) + "key Enter\n";
}

constexpr int SoundRow = 180;

TEST(InGameOptions, SoundSwitchesAtOnceAndEscF1StayInTheMenu) {
    const std::string script = "await menu:Options\ndump first.bin\n" + Choose(1) +
                               "await menu:Options\ndump off.bin\nkey Enter\n"
                               "await menu:Options\ndump on.bin\nkey Esc\n"
                               "await menu:Options\ndump escaped.bin\nstate escaped.json\nkey F1\n"
                               "await menu:Options\nstate helped.json\nkey Down\nkey Enter\n";
    const DialogRun run = RunDialog(script, [] {
        SetUpMatch();
        Sound(440);
        InGameOptionsMenu();
    });
    ASSERT_EQ(run.status, 0); // an await fails if Esc or F1 left the menu or F1 opened the help
    ASSERT_GE(run.tones.size(), 2u);
    EXPECT_EQ(run.tones[1], 0u); // silence first of all
    const ScreenBytes first = run.Dump("first.bin");
    EXPECT_EQ(Centred(first, 140, "Tours restant : 2"), "Tours restant : 2");
    EXPECT_EQ(TextOn(first, 180, SoundRow, LightGreen), "- Son : oui");
    // The pointer stays on the entry chosen, which is lit.
    EXPECT_EQ(TextOn(run.Dump("off.bin"), 180, SoundRow, LightCyan), "- Son : non");
    EXPECT_EQ(TextOn(run.Dump("on.bin"), 180, SoundRow, LightCyan), "- Son : oui");
    // After Esc the pointer starts one step above the first entry, after F1 two: no entry is lit, and
    // Down goes to the first.
    EXPECT_EQ(TextOn(run.Dump("escaped.bin"), 180, 160, LightGreen), "- Continuer la partie");
    for (const auto& [file, row] : {std::pair{"escaped.json", 140}, {"helped.json", 120}}) {
        const ScreenBytes bytes = run.Dump(file);
        const auto state = ParseJson(std::string(bytes.begin(), bytes.end()));
        ASSERT_TRUE(state) << file;
        EXPECT_EQ((*state)["mouse"]["MouseX"].number, 180) << file;
        EXPECT_EQ((*state)["mouse"]["MouseY"].number, row) << file;
    }
    EXPECT_EQ(Options.soundOn, 1);
    EXPECT_EQ(Match.roundsLeft, 2);
}

TEST(InGameOptions, ContinueRedrawsTheBattlefieldWithTheLivingTanksOnly) {
    int alive = 0, dead = 0, frame = 0;
    const DialogRun run = RunDialog("await menu:Options\nkey Enter\n", [&] {
        SetUpMatch();
        Options.lastPlayer = 2;
        PlaceTank(2, 500, RestRow);
        Players[1].health = 0;
        InGameOptionsMenu();
        alive = CountPixels(92, RestRow, 104, RestRow + 6, Players[0].colour) +
                CountPixels(492, RestRow, 504, RestRow + 6, Players[2].colour);
        dead = CountPixels(292, RestRow, 304, RestRow + 6, Players[1].colour);
        frame = CountPixels(100, 100, 540, 102, Red);
    });
    ASSERT_EQ(run.status, 0);
    EXPECT_GT(alive, 20);
    EXPECT_EQ(dead, 0);
    EXPECT_EQ(frame, 0); // the menu is gone under the sky
    EXPECT_EQ(PixelAt(run.after, 320, 15), LightGray);
    EXPECT_EQ(Players[1].health, 0);
}

// The rename list opens at the pointer, on the entry just chosen: (180, 200); its item i at (185, 223 + 10
// i).
std::string ClickName(int i) {
    return "click 190 " + std::to_string(225 + 10 * i) + "\n";
}

TEST(InGameOptions, RenamingAPlayer) {
    // A click on the greyed fifth player does nothing; player 2 types a name too long, cut to 12; then
    // "Annuler"; then player 1 types a name and gives up with Esc.
    const std::string script = "await menu:Options\n" + Choose(2) + "await list:Changer\ndump names.bin\n" +
                               ClickName(4) + "await list:Changer\n" + ClickName(1) +
                               "await input:Nouveau nom pour Joueur 2\n" + Repeat("key Backspace", 8) +
                               "keys Abcdefghijklmnop\nkey Enter\n"
                               "await menu:Options\nkey Enter\nawait list:Changer\n" +
                               ClickName(8) + "await menu:Options\nkey Enter\nawait list:Changer\n" +
                               ClickName(0) +
                               "await input:Nouveau nom pour Joueur 1\nkeys Zut\nkey Esc\n"
                               "await menu:Options\nkey Up\nkey Up\nkey Enter\n";
    std::vector<std::string> labels;
    const DialogRun run = RunDialog(script, [&] {
        SetUpMatch();
        WatchLabels(
            labels, [](const std::string&) {}, [] { InGameOptionsMenu(); });
    });
    ASSERT_EQ(run.status, 0);
    const ScreenBytes names = run.Dump("names.bin");
    // The list opens with the pointer on the first name, which is lit.
    for (int i = 0; i < MaxPlayers; ++i)
        EXPECT_EQ(TextOn(names, 185, 223 + 10 * i,
                         i == 0   ? LightCyan
                         : i <= 1 ? LightBlue
                                  : LightGray),
                  "Joueur " + std::to_string(i + 1));
    EXPECT_EQ(TextOn(names, 185, 303, LightBlue), "Annuler");
    EXPECT_EQ(Players[1].name, "Abcdefghijkl");
    EXPECT_EQ(Players[0].name, "Joueur 1");
    EXPECT_EQ(Players[4].name, "Joueur 5");
    // No question about the computer here, and "Annuler" asks for nothing.
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "menu:Options", "list:Changer le nom de :", "input:Nouveau nom pour Joueur 2",
                          "menu:Options", "list:Changer le nom de :", "menu:Options",
                          "list:Changer le nom de :", "input:Nouveau nom pour Joueur 1", "menu:Options"}));
    EXPECT_EQ(Players[0].human, 1);
    EXPECT_EQ(Players[1].human, 1);
}

// A whole game from the title screen, watched from here because it sets a record on the way, which
// a scenario (tests/scenarios) cannot: two rounds (the default) with the tanks where they fall, the
// first turn opening the options.
const std::string StartGame = "key x\nawait menu:Menu principal\nkey Enter\nawait message:Emplacement\n"
                              "key Enter\nawait turn:\nkey Esc\nawait menu:Options\n";

TEST(InGameOptionsWholeGame, QuittingShowsTheStatisticsAtOnceWithoutPayment) {
    const std::string script = StartGame + Choose(7) + "await key:statistics\nkey Space\n" + QuitFromMainMenu;
    bool paid = true;
    const WatchedGame run = RunWatchedGame(script, [&](const std::string& label) {
        // An elimination this round, which a finished round would pay.
        if (label.starts_with("turn:")) Players[0].roundVictims = 1;
        if (label == "key:statistics") paid = Players[0].credits != 1000 || Players[0].roundVictims != 1;
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(paid);
    ASSERT_GE(run.labels.size(), 5u);
    EXPECT_EQ(run.labels[3], "menu:Options");
    EXPECT_EQ(run.labels[4], "key:statistics");
}

} // namespace

} // namespace kovrel
