// The soak runs: the whole program on a host with a virtual clock (as the replay tool's), played by
// someone who decides at every wait point what to press, with the game's records checked at every
// moment the game hands over to the host. The same seed gives the same run.
#pragma once

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "soak/record_rules.h"

namespace kovrel {

enum class SoakKind {
    RandomInput, // keys and clicks drawn at random, everywhere a person could press them
    Computers,   // every tank played by the computer, game after game; every game must end
};

struct SoakRun {
    SoakKind kind = SoakKind::RandomInput;
    std::uint32_t seed = 1;
    long passLimit = 20000; // wait-point passes of a random-input run
    int gameLimit = 10;     // games of an all-computer run

    std::mt19937 dice;
    std::uint64_t clock = 0; // virtual time in flight steps' ticks
    long passes = 0;
    int lives = 0; // starts of the program
    int games = 0; // played to the end
    long shots = 0;
    int shotsSeen = 0;             // what the records counted at the last look
    std::uint64_t gameStarted = 0; // when the game being played began
    std::uint64_t lastWaitPoint = 0;
    bool configured = false;
    bool clickDown = false;
    // The first time each rule broke, in words, with when and where; the run goes on after it.
    std::vector<RuleBreak> broken;
    std::set<std::string> brokenRules;
};

// Thrown through the game when the program stands still or a game does not end: the run has failed.
struct SoakFailure {
    RuleBreak what;
};

class SoakHost final : public Host {
  public:
    explicit SoakHost(SoakRun& run) : run_(run) {}

    void Poll() override {}
    void WaitPoint(std::string_view label) override;
    void Delay(unsigned milliseconds) override;
    void FlightStep() override;
    std::uint32_t Milliseconds() override;
    void PollPoint() override;

  private:
    void Check(const char* where);
    std::string LastWaitPoint() const;
    SoakRun& run_;
    int flightSteps_ = 0;
    std::string lastLabel_;
};

// Runs the program once under the soak; returns its exit code, or throws SoakFailure.
int RunSoak(SoakRun& run);

// One line of figures for the end of a run.
std::string SoakSummary(const SoakRun& run);

} // namespace kovrel
