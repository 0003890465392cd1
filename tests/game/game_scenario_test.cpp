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
#include "game/records.h"
#include "game/startup.h"
#include "platform/cp437.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "support/replay_runner.h"
#include "support/screen_text.h"
#include "ui/menus.h"

namespace {

// Forwards to the scripted host and calls the test whenever the program stands at a wait point with
// a label other than the one before.
class WatchingHost final : public Host {
  public:
    WatchingHost(Host& inner, std::function<void(const std::string&)> onLabel)
        : inner_(inner), onLabel_(std::move(onLabel)) {}
    void Poll() override { inner_.Poll(); }
    void WaitPoint(std::string_view label) override {
        if (label != last_) {
            last_ = std::string(label);
            labels.push_back(Utf8FromCp437(last_));
            onLabel_(labels.back());
        }
        inner_.WaitPoint(label);
    }
    void Delay(unsigned milliseconds) override { inner_.Delay(milliseconds); }
    void FlightStep() override { inner_.FlightStep(); }
    std::uint32_t Milliseconds() override { return inner_.Milliseconds(); }
    void KeyWanted() override { inner_.KeyWanted(); }
    void MouseRead() override { inner_.MouseRead(); }
    void MouseWarped(int x, int y) override { inner_.MouseWarped(x, y); }
    void SpeakerChanged(unsigned frequency) override { inner_.SpeakerChanged(frequency); }
    void VideoModeChanged() override { inner_.VideoModeChanged(); }

    std::vector<std::string> labels; // UTF-8, one per change

  private:
    Host& inner_;
    std::function<void(const std::string&)> onLabel_;
    std::string last_;
};

struct GameRun {
    int status = -1;
    std::vector<std::string> labels;
};

GameRun RunGame(const std::string& script, const std::function<void(const std::string&)>& onLabel,
                std::uint32_t seed = 1) {
    GameRun run;
    ReplayOptions options;
    options.seed = seed;
    run.status = RunReplayProgram(
        script,
        [&] {
            WatchingHost watching(CurrentHost(), onLabel);
            Host& previous = CurrentHost();
            SetHost(&watching);
            int status = 0;
            try {
                status = KovrelMain();
            } catch (...) {
                SetHost(&previous);
                run.labels = watching.labels;
                throw;
            }
            SetHost(&previous);
            run.labels = watching.labels;
            return status;
        },
        options);
    return run;
}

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
    const GameRun run = RunGame(script, [&](const std::string& label) {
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
    const GameRun run = RunGame(script, [&](const std::string& label) {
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
    const GameRun run = RunGame(script, [&](const std::string& label) {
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

} // namespace
