// A room of one machine whose log is a recording: a game that goes on from where its recording stops
// (kovrel --resume) plays the recorded part as a late joiner plays a room's log, at full speed, and then
// speaks for every seat.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "hosts/record/recording.h"
#include "net/lockstep.h"

namespace kovrel {

// The machine that resumes a game, as the log names it.
constexpr int ResumingMachine = 1;

class LocalRoom final : public Link {
  public:
    // The recording's entries, up to where it stops (an end by the window is left out: the game goes on
    // from there).
    explicit LocalRoom(const Recording& recording);

    void Send(std::string) override {}
    std::optional<std::string> Take() override;
    void Wait(unsigned) override {}

  private:
    std::vector<std::string> log_;
    std::size_t next_ = 0;
};

} // namespace kovrel
