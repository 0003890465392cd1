// The room's referee, in the test process, given a machine's frames as the relay hands them on.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "game/startup.h"
#include "game/state_json.h"
#include "hosts/record/playback.h"
#include "net/lockstep.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/random.h"
#include "relay/referee.h"
#include "support/pipe_room.h"
#include "support/replay_runner.h"
#include "support/temp_folder.h"

namespace kovrel {

namespace {

// Nothing more will come.
struct ChannelEmpty {};

void FreshGame(std::uint32_t seed) {
    ResetEverything();
    SetTextEcho(TextEcho::Off);
    SetDosCurrentDirectory(KOVREL_GAME_DIR);
    SetRecordsDigest(StateJsonDigest);
    SetFixedSeed(true, seed);
}

// What one machine sends: it is given every seat, and sends what it plays.
class SpeakerLink final : public Link {
  public:
    void Send(std::string message) override {
        if (message.starts_with("g ")) frames.push_back(std::move(message));
    }
    std::optional<std::string> Take() override {
        if (seated_) return std::nullopt;
        seated_ = true;
        return "log 0\ng 0 0\n0 s 0 1\n. 0\n";
    }
    void Wait(unsigned) override {}

    std::vector<std::string> frames;

  private:
    bool seated_ = false;
};

// A recorded game played by machine 1 of a room, on a clock of its own: the frames it sends.
std::vector<std::string> SpokenFrames(const Recording& recording) {
    FreshGame(recording.header.seed);
    HeadlessHost headless;
    PlaybackHost player(recording, headless);
    SpeakerLink link;
    LockstepHooks hooks;
    hooks.clock = [&headless] { return headless.Milliseconds(); };
    LockstepHost core(player, link, LockstepHost::Role::Machine, 1, hooks);
    core.Finish(RunOnHost(core, KovrelMain));
    return link.frames;
}

struct Refereed {
    Recording recording;
    std::vector<std::string> said; // to the relay, but the log
};

// Among the messages: the rest comes once the referee has played all it was given and waits.
const std::string Pause;

// The referee given these messages at once, as one read of its channel brings them (up to a pause).
Refereed Referees(const Recording& game, const std::deque<std::string>& messages) {
    FreshGame(game.header.seed);
    std::deque<std::string> coming = messages;
    Refereed out;
    std::string lines = HeaderText(game.header);
    Referee referee({[&]() -> std::optional<std::string> {
                         if (coming.empty() || coming.front() == Pause) return std::nullopt;
                         std::string next = std::move(coming.front());
                         coming.pop_front();
                         return next;
                     },
                     [] { return true; },
                     [&](unsigned) {
                         if (coming.empty()) throw ChannelEmpty{};
                         if (coming.front() == Pause) coming.pop_front();
                     },
                     [&](const std::string& message) {
                         if (!message.starts_with("log\n")) out.said.push_back(message);
                     }},
                    [] {
                        return std::vector<int>{1, 2};
                    });
    HeadlessHost headless;
    try {
        referee.Run(
            headless, [&lines](std::string_view more) { lines += more; }, KovrelMain);
    } catch (const ChannelEmpty&) {
    }
    std::string error;
    ReadRecording(lines, out.recording, error);
    return out;
}

// A player who ends the game and leaves: its last frames and its going come in one read. The frames
// are played before its seats go, so that the room's game is the one it played to its end.
TEST(Referee, AMachineThatLeavesHasWhatItSentBeforePlayed) {
    Recording game;
    std::string error;
    ASSERT_TRUE(ReadRecording(FileText(KOVREL_SOURCE_DIR "/tests/recordings/menus.kovrec"), game, error))
        << error;
    const std::vector<std::string> frames = SpokenFrames(game);
    ASSERT_GT(frames.size(), 10U);
    std::deque<std::string> messages = {"here 1"};
    for (const std::string& frame : frames) messages.push_back("from 1\n" + frame);
    messages.push_back("gone 1");
    const Refereed refereed = Referees(game, messages);
    EXPECT_EQ(refereed.said, std::vector<std::string>{});
    EXPECT_TRUE(refereed.recording.complete);
    EXPECT_EQ(HashesOf(refereed.recording), HashesOf(game));
}

// A machine whose connection came back sends again the frames it had not seen in the log, some of
// which the referee had already taken and compared: they are not compared twice, and its game is
// still the room's.
TEST(Referee, FramesSentAgainAfterAConnectionCameBackAreNotComparedTwice) {
    Recording game;
    std::string error;
    ASSERT_TRUE(ReadRecording(FileText(KOVREL_SOURCE_DIR "/tests/recordings/menus.kovrec"), game, error))
        << error;
    const std::vector<std::string> frames = SpokenFrames(game);
    ASSERT_GT(frames.size(), 10U);
    const std::size_t back = frames.size() / 2;
    std::deque<std::string> messages = {"here 1"};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        messages.push_back("from 1\n" + frames[i]);
        if (i != back) continue;
        messages.insert(messages.end(), {Pause, "away 1", "here 1"});
        for (std::size_t again = back - 3; again <= back; ++again)
            messages.push_back("from 1\n" + frames[again]);
    }
    const Refereed refereed = Referees(game, messages);
    EXPECT_EQ(refereed.said, std::vector<std::string>{}); // neither "differs" nor a frame refused
    EXPECT_TRUE(refereed.recording.complete);
    EXPECT_EQ(HashesOf(refereed.recording), HashesOf(game));
}

} // namespace

} // namespace kovrel
