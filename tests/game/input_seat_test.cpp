// Whose input the game says it reads, screen by screen, through a whole game: the opener's at the
// title, the menus, the confirmation of the positions, a computer's turn, the end of a round and the
// statistics; a player's own at that player's placement, turn, and all the turn leads to (its help,
// its options menu, the human bomb's walk, the elimination its shot causes).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/startup.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "support/replay_runner.h"

namespace kovrel {

namespace {

using Seen = std::vector<std::pair<std::string, int>>;

// Hands every call on to the host beneath, and notes the seat named at each new wait label and at a
// computer's key polls (which have no wait point).
class SeatWatch final : public Host {
  public:
    explicit SeatWatch(Host& inner) : inner_(inner) {}

    void Poll() override { inner_.Poll(); }
    void WaitPoint(std::string_view label) override {
        Note(Utf8FromCp437(label));
        inner_.WaitPoint(label);
    }
    void Delay(unsigned milliseconds) override { inner_.Delay(milliseconds); }
    void FlightStep() override { inner_.FlightStep(); }
    std::uint32_t Milliseconds() override { return inner_.Milliseconds(); }
    void KeyWanted() override { inner_.KeyWanted(); }
    void PollPoint() override {
        Note("(computer)");
        inner_.PollPoint();
    }
    void MouseRead() override { inner_.MouseRead(); }
    void MouseWarped(int x, int y) override { inner_.MouseWarped(x, y); }
    void SpeakerChanged(unsigned frequency) override { inner_.SpeakerChanged(frequency); }
    void VideoModeChanged() override { inner_.VideoModeChanged(); }
    void InputSeat(int seat) override { seat_ = seat; }

    Seen seen;

  private:
    void Note(std::string label) {
        std::pair<std::string, int> here{std::move(label), seat_};
        if (seen.empty() || seen.back() != here) seen.push_back(std::move(here));
    }

    Host& inner_;
    int seat_ = -1; // none named yet
};

// Three players, the third the computer's, placed by hand; two rounds. With seed 1 the computer opens
// the first round; player 1 looks at the help and the options, walks a human bomb; player 2 puts
// itself out with the kamikaze; the typed command "tuer" ends each round.
constexpr const char* GameScript = R"(
await title
key x
await menu:Menu principal
key Down
key Enter
await list:2
key Down
key Enter
await menu:Menu principal
key Down
key Enter
await list:Changer le nom de :
key Down
key Down
key Enter
await input:
key Enter
await message:Contrôle du tank
key Left
key Enter
await menu:Menu principal
key Down
key Down
key Down
key Down
key Enter
await menu:Options de départ
key Down
key Enter
await list:
key Down
key Enter
await menu:Options de départ
key Down
key Down
key Down
key Down
key Down
key Down
key Enter
await menu:Menu principal
key Up
key Up
key Up
key Up
key Up
key Up
key Enter
await place:1
click 100 300
await place:2
click 320 300
await place:3
click 540 300
await message:Emplacement
key Enter
await turn:
key F1
await key:help
key Space
await turn:
key Esc
await menu:Options
key Enter
await turn:
key PgDn
key PgDn
key Enter
await walk
key Enter
await turn:
key PgDn
key Enter
await key:eliminated
key Space
await turn:1
keys tuer3
await menu:1er tour
key Enter
await turn:
keys tuer3
await turn:
keys tuer2
await key:statistics
key Space
)";

TEST(InputSeatWholeGame, EachScreenNamesTheSeatWhoseInputItReads) {
    Seen seen;
    const int status = RunReplayProgram(std::string(GameScript) + QuitFromMainMenu, [&] {
        SeatWatch watch(CurrentHost());
        const int end = RunOnHost(watch, KovrelMain);
        seen = watch.seen;
        return end;
    });
    const Seen expected = {
        {"title", 0},
        {"menu:Menu principal", 0},
        {"list:2", 0},
        {"menu:Menu principal", 0},
        {"list:Changer le nom de :", 0},
        {"input:Nouveau nom pour Joueur 3", 0},
        {"message:Contrôle du tank", 0},
        {"menu:Menu principal", 0},
        {"menu:Options de départ", 0},
        {"list:Aléatoire", 0},
        {"menu:Options de départ", 0},
        {"menu:Menu principal", 0},
        {"place:1", 1},
        {"place:2", 2},
        {"place:3", 3},
        {"message:Emplacement des joueurs", 0},
        {"(computer)", 0},
        {"turn:1", 1},
        {"key:help", 1},
        {"turn:1", 1},
        {"menu:Options", 1},
        {"turn:1", 1},
        {"walk", 1},
        {"turn:2", 2},
        {"key:eliminated", 2},
        {"(computer)", 0},
        {"turn:1", 1},
        {"menu:1er tour terminé", 0},
        {"turn:1", 1},
        {"turn:2", 2},
        {"key:statistics", 0},
        {"menu:Menu principal", 0},
        {"message:Quitter Kovrel ?", 0},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(status, 0);
}

} // namespace

} // namespace kovrel
