// kovrel-net-figures: what network play costs, from recorded games played through the lockstep core
// with no network between: the bytes a speaker sends and a listener gets and sends for a minute of
// play, how many times faster than the game's own time a machine that arrives late catches up, and
// the processor time a room's referee takes for a minute of play (tools/network_figures.sh).
//
//   kovrel-net-figures [--dir GAME_DIR] [--frames DIR] RECORDING...
//
// --frames DIR writes there, for each RECORDING, NAME.frames: the frames the speaker sent, with the
// game's time of each (kovrel-relay-load --frames plays them).
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "game/startup.h"
#include "game/state_json.h"
#include "hosts/record/playback.h"
#include "net/frames.h"
#include "net/lockstep.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/random.h"
#include "records/records.h"
#include "relay/referee.h"
#include "relay_load/load_frames.h"
#include "ui/menus.h"
#include "ui/mouse.h"

namespace kovrel {

namespace {

using Clock = std::chrono::steady_clock;

// The log has been played to its end.
struct CaughtUp {};

// The network as one machine alone sees it: what comes is given first, what goes is counted.
class CountingLink final : public Link {
  public:
    explicit CountingLink(std::deque<std::string> coming) : coming_(std::move(coming)) {}
    void Send(std::string message) override {
        bytes += message.size();
        ++messages;
        sentAt.push_back(clock ? clock() : 0);
        sent.push_back(std::move(message));
    }
    std::optional<std::string> Take() override {
        if (coming_.empty()) return std::nullopt;
        std::string next = std::move(coming_.front());
        coming_.pop_front();
        return next;
    }
    void Wait(unsigned) override {
        if (coming_.empty()) throw CaughtUp{};
    }

    std::size_t bytes = 0, messages = 0;
    std::vector<std::string> sent;
    std::vector<std::uint32_t> sentAt; // on clock, when it is given
    std::function<std::uint32_t()> clock;

  private:
    std::deque<std::string> coming_;
};

void FreshMachine(const Recording& recording, const std::string& dir) {
    ResetAllRecords();
    ResetMachine();
    ResetMouseWords();
    SetTextEcho(TextEcho::Off);
    SetDosCurrentDirectory(dir);
    SetRecordsDigest(StateJsonDigest);
    SetSoundAtStart(!recording.header.soundOff);
    SetFixedSeed(true, recording.header.seed);
}

constexpr const char* OpenerSeats = "log 0\ng 0 0\n0 s 0 1\n. 0\n";

struct Spoken {
    std::vector<std::string> frames;
    std::vector<TimedFrame> timed; // with the time of the game each was sent at
    std::size_t bytes = 0;
    double minutes = 0; // of the game as it was played
};

// The recorded game played by its speaker: the recording's input as the player's, its stands as the
// player stood, on a virtual clock.
Spoken Speak(const Recording& recording, const std::string& dir) {
    FreshMachine(recording, dir);
    HeadlessHost headless;
    PlaybackHost player(recording, headless);
    CountingLink link({OpenerSeats});
    LockstepHooks hooks;
    hooks.clock = [&headless] { return headless.Milliseconds(); };
    link.clock = hooks.clock;
    LockstepHost core(player, link, LockstepHost::Role::Machine, 1, hooks);
    const int status = RunOnHost(core, KovrelMain);
    core.Finish(status);
    Spoken spoken{{}, {}, link.bytes, static_cast<double>(headless.Milliseconds()) / 60000.0};
    for (std::size_t i = 0; i < link.sent.size(); ++i) {
        const std::string& message = link.sent[i];
        GameFrame frame;
        std::size_t pos = 0;
        std::string error;
        if (!message.starts_with("g ") || !ReadFrame(message, pos, frame, error))
            continue; // the "bye" of a game its window ended goes to no log
        spoken.frames.push_back(message);
        spoken.timed.push_back({link.sentAt[i], frame.mark, message});
    }
    return spoken;
}

// The speaker's frames as the room's log: one log message each, after the opener's seats.
std::deque<std::string> AsLog(const std::vector<std::string>& frames) {
    std::deque<std::string> log = {OpenerSeats};
    for (std::size_t i = 0; i < frames.size(); ++i) log.push_back(LogMessage(i + 1, frames[i]));
    return log;
}

struct Listened {
    std::size_t reportBytes = 0, logBytes = 0;
    std::size_t hashes = 0; // the hash changes it reports
    double seconds = 0;
};

// A machine that arrives once the game is over: it plays the whole log at once.
Listened Listen(const Recording& recording, const std::string& dir, const std::vector<std::string>& frames) {
    FreshMachine(recording, dir);
    HeadlessHost headless;
    const std::deque<std::string> log = AsLog(frames);
    Listened listened;
    for (const std::string& message : log) listened.logBytes += message.size();
    CountingLink link(log);
    LockstepHooks hooks; // its own clock is the real one: it plays as fast as it can
    const auto start = Clock::now();
    hooks.clock = [start] {
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };
    LockstepHost core(headless, link, LockstepHost::Role::Machine, 2, hooks);
    try {
        core.Finish(RunOnHost(core, KovrelMain));
    } catch (const CaughtUp&) {
    }
    listened.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Live, a listener sends a report at each wait point where its hash changes: one hash a report.
    for (const std::string& frame : frames) {
        GameFrame read;
        std::size_t pos = 0;
        std::string error;
        if (!ReadFrame(frame, pos, read, error)) continue;
        for (const RecordedEntry& entry : read.entries) {
            if (entry.kind != EntryKind::Hash) continue;
            ++listened.hashes;
            const GameFrame report{
                FrameKind::Report, entry.index, 0, {{entry.index, 0, entry.kind, entry.a, 0}}, {},
                entry.index};
            listened.reportBytes += FrameText(report).size();
        }
    }
    return listened;
}

// The room's referee, given every frame of the speaker's: its processor time.
double RefereeSeconds(const Recording& recording, const std::string& dir,
                      const std::vector<std::string>& frames) {
    FreshMachine(recording, dir);
    std::deque<std::string> coming = {"here 1"};
    for (const std::string& frame : frames) coming.push_back("from 1\n" + frame);
    Referee referee({[&]() -> std::optional<std::string> {
                         if (coming.empty()) return std::nullopt;
                         std::string next = std::move(coming.front());
                         coming.pop_front();
                         return next;
                     },
                     [] { return true; },
                     [&](unsigned) {
                         if (coming.empty()) throw CaughtUp{};
                     },
                     [](const std::string&) {}},
                    [] {
                        return std::vector<int>{1, 2};
                    });
    HeadlessHost headless;
    const std::clock_t start = std::clock();
    try {
        referee.Run(headless, {}, KovrelMain);
    } catch (const CaughtUp&) {
    }
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

} // namespace

} // namespace kovrel

using namespace kovrel;

int main(int argc, char** argv) {
    std::string dir = KOVREL_GAME_DIR;
    std::string framesDir; // where each game's frames go, for kovrel-relay-load --frames
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (argument == "--frames" && i + 1 < argc)
            framesDir = argv[++i];
        else
            files.push_back(argument);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: kovrel-net-figures [--dir GAME_DIR] [--frames DIR] RECORDING...\n");
        return 2;
    }
    std::printf("%-16s %7s %13s %10s %13s %9s %11s %13s\n", "game", "minutes", "speaker B/min", "log B/min",
                "reports B/min", "catch-up", "hashes/s", "referee s/min");
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        Recording recording;
        std::string error;
        if (!ReadRecording(text, recording, error)) {
            std::fprintf(stderr, "kovrel-net-figures: %s: %s\n", file.c_str(), error.c_str());
            return 2;
        }
        Spoken spoken;
        try {
            spoken = Speak(recording, dir);
        } catch (const NetClosed& closed) {
            std::fprintf(stderr, "kovrel-net-figures: %s: %s\n", file.c_str(), closed.reason.c_str());
            return 1;
        }
        Listened listened;
        try {
            listened = Listen(recording, dir, spoken.frames);
        } catch (const NetClosed& closed) {
            std::fprintf(stderr, "kovrel-net-figures: %s: listening: %s\n", file.c_str(),
                         closed.reason.c_str());
            return 1;
        }
        if (!framesDir.empty()) {
            const std::string name = framesDir + "/" + file.substr(file.rfind('/') + 1) + ".frames";
            std::ofstream(name, std::ios::binary) << TimedFramesText(spoken.timed);
        }
        const double referee = RefereeSeconds(recording, dir, spoken.frames);
        const double minutes = spoken.minutes;
        std::printf("%-16s %7.2f %13.0f %10.0f %13.0f %8.0fx %11.0f %13.4f\n",
                    file.substr(file.rfind('/') + 1).c_str(), minutes,
                    static_cast<double>(spoken.bytes) / minutes,
                    static_cast<double>(listened.logBytes) / minutes,
                    static_cast<double>(listened.reportBytes) / minutes, minutes * 60.0 / listened.seconds,
                    static_cast<double>(listened.hashes) / listened.seconds, referee / minutes);
    }
    return 0;
}
