// A game whose recording was cut short goes on from where it stopped (kovrel --resume): the recorded
// part plays again as it was, the rest is played on, and the new recording holds the whole game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/startup.h"
#include "game/state_json.h"
#include "hosts/record/playback.h"
#include "hosts/record/recorder.h"
#include "net/local_room.h"
#include "net/lockstep.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "support/replay_runner.h"

namespace kovrel {

namespace {

// A game of two people on one machine, seed 1, stopped where player 1's first turn begins.
constexpr const char* UpToTheCut = R"(
key x
await menu:Menu principal
key Enter
await message:Emplacement
key Enter
await turn:2
key Left
key Left
key Enter
await turn:1
)";

constexpr const char* AfterTheCut = R"(
keys tuer2
await menu:1er tour
key Enter
await turn:1
key Enter
await turn:2
keys tuer1
await key:statistics
key Space
)";

Recording Recorded(const std::function<int(const LogWriter&, const RecordingHeader&)>& play,
                   const std::string& script) {
    std::string text;
    const LogWriter write = [&text](std::string_view lines) {
        text += lines;
        return true;
    };
    RecordingHeader header = NewRecordingHeader(KOVREL_GAME_DIR, 1);
    header.date.clear();
    RunReplayProgram(script, [&] {
        SetRecordsDigest(StateJsonDigest);
        return play(write, header);
    });
    Recording recording;
    std::string error;
    EXPECT_TRUE(ReadRecording(text, recording, error)) << error;
    return recording;
}

Recording RecordedGame(const std::string& script) {
    return Recorded(
        [](const LogWriter& write, const RecordingHeader& header) {
            return RunRecorded(CurrentHost(), write, header, KovrelMain);
        },
        script);
}

// The game the cut recording began, resumed on the scripted host: its own recording.
Recording ResumedGame(const Recording& cut, const std::string& script) {
    return Recorded(
        [&cut](const LogWriter& write, const RecordingHeader& header) {
            write(HeaderText(header));
            LocalRoom room(cut);
            LockstepHooks hooks;
            hooks.recording = [&write](std::string_view lines) { write(lines); };
            LockstepHost core(CurrentHost(), room, LockstepHost::Role::Machine, ResumingMachine, hooks);
            const int status = RunOnHost(core, KovrelMain);
            core.Finish(status);
            return status;
        },
        script);
}

// The states a game went through at its wait points, one a change.
std::vector<std::int64_t> States(const Recording& recording) {
    std::vector<std::int64_t> states;
    for (const RecordedEntry& entry : recording.entries)
        if (entry.kind == EntryKind::Hash) states.push_back(entry.a);
    return states;
}

TEST(ResumeWholeGame, TheRecordedPartPlaysAgainAndTheGameGoesOnToItsEnd) {
    const std::string after = std::string(AfterTheCut) + QuitFromMainMenu;
    const Recording whole = RecordedGame(UpToTheCut + after);
    // The program killed there: its log stops at its last entry, with no end.
    Recording cut = RecordedGame(UpToTheCut);
    std::erase_if(cut.entries, [](const RecordedEntry& entry) {
        return entry.kind == EntryKind::Close || entry.kind == EntryKind::End;
    });
    cut.complete = false;
    ASSERT_FALSE(cut.entries.empty());
    const Recording resumed = ResumedGame(cut, "await turn:1\n" + after);
    ASSERT_TRUE(resumed.complete);
    // Up to the cut, the resumed game is the recorded one, call for call.
    std::vector<RecordedEntry> before;
    for (const RecordedEntry& entry : resumed.entries)
        if (entry.index <= cut.entries.back().index) before.push_back(entry);
    ASSERT_EQ(before.size(), cut.entries.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].index, cut.entries[i].index) << i;
        EXPECT_EQ(before[i].kind, cut.entries[i].kind) << i;
        EXPECT_EQ(before[i].a, cut.entries[i].a) << i;
    }
    // It went through the same screens as the game played at one go, and its recording replays.
    EXPECT_EQ(States(resumed), States(whole));
    ResetEverything();
    SetRecordsDigest(StateJsonDigest);
    SetTextEcho(TextEcho::Off);
    SetDosCurrentDirectory(KOVREL_GAME_DIR);
    HeadlessHost inner;
    const PlaybackReport report = RunPlayback(resumed, inner, {true, {}}, KovrelMain);
    SetTextEcho(TextEcho::Out);
    EXPECT_EQ(report.end, PlaybackEnd::AsRecorded) << PlaybackSummary(report, resumed);
}

} // namespace

} // namespace kovrel
