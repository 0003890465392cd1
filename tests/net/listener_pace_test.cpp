// A listener's pace: the game's pauses last on a listener as long as on the machine that speaks, and
// no longer once the log has kept it waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "net/frames.h"
#include "net/lockstep.h"
#include "platform/dos.h"
#include "platform/host.h"

namespace kovrel {

namespace {

// The desktop, on a clock of its own: the real pauses it is asked for.
class PausingHost final : public Host {
  public:
    void Poll() override {}
    void WaitPoint(std::string_view) override {}
    void Delay(unsigned milliseconds) override {
        paused += milliseconds;
        clock += milliseconds;
    }
    void FlightStep() override {}
    std::uint32_t Milliseconds() override { return clock; }

    std::uint32_t clock = 0;
    unsigned paused = 0;
};

// The room's log: what has come, then each frame after the speaker's time has passed on the clock.
class LateLog final : public Link {
  public:
    LateLog(std::uint32_t& clock, std::deque<std::pair<std::uint32_t, std::string>> later)
        : clock_(clock), later_(std::move(later)) {}
    void Send(std::string) override {}
    std::optional<std::string> Take() override {
        if (later_.empty() || later_.front().first > clock_) return std::nullopt;
        std::string next = std::move(later_.front().second);
        later_.pop_front();
        return next;
    }
    void Wait(unsigned milliseconds) override {
        if (later_.empty()) throw ProgramExit{0};
        clock_ = std::min(clock_ + milliseconds, std::max(clock_, later_.front().first));
    }

  private:
    std::uint32_t& clock_;
    std::deque<std::pair<std::uint32_t, std::string>> later_;
};

std::string Frame(std::uint64_t base, std::uint64_t mark) {
    return FrameText(GameFrame{FrameKind::Stream, base, 0, {}, {}, mark});
}

// The speaker stands at a wait point (call 1), pauses 50 ms (call 2) and stands again (call 3); it
// marks the pause's call once the pause is over. The listener, which waited those 50 ms for the
// mark, does not pause again.
TEST(ListenerPace, APauseTheLogKeptItWaitingForIsOverWhenTheLogComes) {
    PausingHost desktop;
    LateLog log(desktop.clock, {{0, "log 0\ng 0 0\n0 s 0 1\n. 0\n"},
                                {0, LogMessage(1, Frame(0, 1))},
                                {50, LogMessage(2, Frame(1, 3))}});
    LockstepHost core(desktop, log, LockstepHost::Role::Machine, 2);
    RunOnHost(core, [] {
        WaitPoint("before");
        CurrentHost().Delay(50);
        WaitPoint("after");
        return 0;
    });
    EXPECT_EQ(desktop.paused, 0U);
    EXPECT_EQ(desktop.clock, 50U);
}

// The speaker's side of a pause: what it sends, on its clock.
class SentLog final : public Link {
  public:
    explicit SentLog(std::uint32_t& clock) : clock_(clock) {}
    void Send(std::string text) override {
        GameFrame frame;
        std::size_t pos = 0;
        std::string error;
        if (ReadFrame(text, pos, frame, error)) marks.emplace_back(clock_, frame.mark);
    }
    std::optional<std::string> Take() override {
        if (given_) return std::nullopt;
        given_ = true;
        return "log 0\ng 0 0\n0 s 0 1\n. 0\n";
    }
    void Wait(unsigned) override { throw ProgramExit{0}; }

    std::vector<std::pair<std::uint32_t, std::uint64_t>> marks; // (clock, mark) of each frame sent

  private:
    std::uint32_t& clock_;
    bool given_ = false;
};

// A pause that begins just after a frame went (a key, then the game pauses): the calls before it still
// go out soon after it begins, not with its end, else a listener would hear of the pause only once it
// is over and pause again after it.
TEST(ListenerPace, APauseJustAfterAFrameIsToldBeforeItEnds) {
    PausingHost desktop;
    SentLog log(desktop.clock);
    LockstepHost core(desktop, log, LockstepHost::Role::Machine, 1);
    RunOnHost(core, [] {
        WaitPoint("before");
        CurrentHost().Delay(50);
        WaitPoint("after");
        return 0;
    });
    const auto told =
        std::find_if(log.marks.begin(), log.marks.end(), [](const auto& sent) { return sent.second >= 1; });
    ASSERT_NE(told, log.marks.end());
    EXPECT_EQ(told->second, 1U) << "the frame that tells of the calls before the pause covers the pause";
    EXPECT_LT(told->first, 50U);
    EXPECT_EQ(desktop.paused, 50U);
}

} // namespace

} // namespace kovrel
