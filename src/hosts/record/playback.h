// The player: a host that stands in the real host's place for input. It hands the game the input of a
// log at the host calls where it arrived, stands at the wait points as long as the recorded game
// stood there, and leaves showing, sound and pacing to the host it wraps (the window, or the headless
// host below). What that host receives from the desktop never reaches the game: Esc ends the replay.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "hosts/record/recording.h"
#include "platform/host.h"

namespace kovrel {

enum class PlaybackEnd {
    Running,
    AsRecorded, // the program ended where and as the recording did
    CutShort,   // the log ends early: the replay stopped at the first wait point after its last entry
    Differs,    // the replay left the recorded game (see difference)
    Stopped     // Esc
};

struct PlaybackReport {
    PlaybackEnd end = PlaybackEnd::Running;
    std::uint64_t index = 0; // the host call where it ended
    std::uint64_t waitPoints = 0;
    std::string label; // the last wait point met
    int status = 0;    // the program's exit status
    std::string difference;
};

struct PlaybackOptions {
    bool check = false; // compare every wait point with the log's hashes
    // Told of every wait point, before the replay stands there (for clips that start or end at one).
    std::function<void(std::string_view label)> waitPointSeen;
};

class PlaybackHost final : public Host {
  public:
    PlaybackHost(const Recording& recording, Host& inner, PlaybackOptions options = {});

    void Poll() override;
    void WaitPoint(std::string_view label) override;
    void Delay(unsigned milliseconds) override;
    void FlightStep() override;
    std::uint32_t Milliseconds() override;
    void KeyWanted() override;
    void MouseRead() override;
    void MouseWarped(int x, int y) override;
    void SpeakerChanged(unsigned frequency) override;
    void VideoModeChanged() override;

    // The program returned with status: how the replay ended.
    PlaybackReport Finish(int status);

  private:
    const RecordedEntry* Next() const;
    bool NextAt(EntryKind kind) const;
    void Begin();
    template <typename Call> void Forward(Call call);
    void KeepHostInputOut(const InputMark& before);
    void Deliver();
    void CheckState(std::string_view label);
    void Stand();
    [[noreturn]] void Stop(PlaybackEnd end, std::string difference = {}, std::uint64_t index = 0);

    const Recording& recording_;
    Host& inner_;
    PlaybackOptions options_;
    std::size_t next_ = 0; // the first entry not yet delivered
    std::size_t stoodFor_ = SIZE_MAX;
    std::uint64_t calls_ = 0;
    std::uint64_t lastIndex_ = 0; // of the last entry
    std::uint32_t expectedHash_ = 0;
    std::uint32_t lastClock_ = 0;
    PlaybackReport report_;
};

// Runs program (the whole game, from its entry) with the log's seed on a player over inner, and puts
// the host before it back afterwards.
PlaybackReport RunPlayback(const Recording& recording, Host& inner, const PlaybackOptions& options,
                           const std::function<int()>& program);

// Where a replay ended, in one line for people.
std::string PlaybackSummary(const PlaybackReport& report, const Recording& recording);

// ---- A host with nothing to show: a virtual clock, for replays without a window ----

// Virtual time counts in ticks, so that a flight step (a displayed frame is FlightStepsPerFrame of
// them, a 60th of a second) is a whole number of them.
constexpr std::uint64_t TicksPerMs = 60 * FlightStepsPerFrame;
constexpr std::uint64_t TicksPerFlightStep = 1000;

class HeadlessHost final : public Host {
  public:
    // Told each time the clock moves on, with the ticks before and after: what the screen holds
    // now is what a player would have seen from the one to the other.
    using ClockMoved = std::function<void(std::uint64_t from, std::uint64_t to)>;
    explicit HeadlessHost(ClockMoved moved = {}) : moved_(std::move(moved)) {}

    void Poll() override {}
    void WaitPoint(std::string_view) override {}
    void Delay(unsigned milliseconds) override { Pass(milliseconds * TicksPerMs); }
    void FlightStep() override { Pass(TicksPerFlightStep); }
    std::uint32_t Milliseconds() override { return static_cast<std::uint32_t>(ticks_ / TicksPerMs); }
    std::uint64_t Ticks() const { return ticks_; }

  private:
    void Pass(std::uint64_t ticks);

    ClockMoved moved_;
    std::uint64_t ticks_ = 0;
};

} // namespace kovrel
