// Whole games played by several machines through the relay's rooms, each machine a process of its own
// on the scripted host, the referee in another: every machine's game is the room's, call for call,
// and the referee's recording replays as that game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/startup.h"
#include "game/state_json.h"
#include "hosts/record/playback.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "support/pipe_room.h"
#include "support/replay_runner.h"
#include "support/temp_folder.h"

namespace kovrel {

namespace {

// Two players, seed 1: player 2 opens the first round and fires, player 1 ends it with the typed
// command "tuer"; in the second player 1 fires first, player 2 ends it; player 1 leaves the game from
// the main menu.
constexpr const char* AliceScript = R"(
key x
await menu:Menu principal
key Enter
await message:Emplacement
key Enter
await turn:1
keys tuer2
await menu:1er tour
key Enter
await turn:1
key Enter
await key:statistics
key Space
await menu:Menu principal
key Esc
await message:Quitter
key Left
key Enter
)";

constexpr const char* BrunoScript = R"(
await turn:2
key Left
key Left
key Left
key Up
key Up
key Enter
await turn:2
keys tuer1
await message:Quitter
)";

using Hashes = std::vector<std::pair<std::uint64_t, std::int64_t>>;

Hashes FirstOf(const Hashes& hashes, std::size_t count) {
    return {hashes.begin(), hashes.begin() + static_cast<std::ptrdiff_t>(std::min(count, hashes.size()))};
}

// kovrel-replay --play --check, in the test process.
std::string ReplayChecked(const Recording& recording) {
    ResetEverything();
    SetTextEcho(TextEcho::Off);
    SetRecordsDigest(StateJsonDigest);
    SetDosCurrentDirectory(KOVREL_GAME_DIR);
    HeadlessHost inner;
    const PlaybackReport report = RunPlayback(recording, inner, {true, {}}, KovrelMain);
    SetTextEcho(TextEcho::Out);
    return PlaybackSummary(report, recording);
}

TEST(LockstepWholeGame, TwoMachinesAndTheRefereePlayOneGame) {
    const ScratchFolder dir("lockstep-two");
    const PipeRoomResult room = PlayPipeRoom({{"Alice", AliceScript}, {"Bruno", BrunoScript}}, 1, dir.path);
    for (const std::string& note : room.notes) std::printf("%s\n", note.c_str());
    // Alice ends the game; Bruno's script ends at the quit question, where his machine leaves.
    EXPECT_EQ(room.ends, (std::vector<std::string>{"0", "3"}));
    ASSERT_TRUE(room.referee.complete);
    const Hashes referee = HashesOf(room.referee);
    EXPECT_EQ(HashesOf(room.machines[0]), referee);
    const Hashes bruno = HashesOf(room.machines[1]);
    EXPECT_GT(bruno.size(), referee.size() / 2);
    EXPECT_EQ(bruno, FirstOf(referee, bruno.size()));
    EXPECT_TRUE(ReplayChecked(room.referee).starts_with("le rejeu a pris fin comme enregistré"))
        << ReplayChecked(room.referee);
}

} // namespace

} // namespace kovrel
