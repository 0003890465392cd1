// The referee of one room: plays the room's game headless from what the relay hands it, takes a frame
// only from the machine that speaks for its calls, writes the log, compares every machine's hashes
// with its own, and moves the seats as the rules say (HACKING.md, Network play). It runs in a
// process of its own (the relay's program with --referee), so that one room's fault stays there; the
// relay talks to it over a pipe, in messages (ChannelMessage below).
//
// From the relay: "from M" and the message machine M sent; "join M", "watch M", "back M" as M enters;
// "here M", "away M" as its connection comes and goes; "gone M" when its seats go (it left, or it
// stayed away too long). A room taken over from its log (another relay played it, and stopped) begins
// with "resume", then "resumed M player" or "resumed M watcher" for each machine the log names and
// "replay" with the log's frames, which the referee plays again without writing them. To the relay:
// "log" and an item for the log; "grant SEAT M" to send to the room's machines; "differs M INDEX
// LABEL"; "refused M REASON" for a message it did not take.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/lockstep.h"

namespace kovrel {

// The pipe between the relay and a referee carries messages, each as its length (4 bytes, most
// significant first) and its bytes.
std::string ChannelMessage(std::string_view message);
// The first whole message at the start of buffer, taken out of it; nothing while it is not all there.
// A length beyond MaxMessageBytes (and a little for the relay's own line) breaks the channel: broken.
std::optional<std::string> TakeChannelMessage(std::string& buffer, bool& broken);

// The relay's side of the pipe, as the referee sees it.
struct RefereeChannel {
    std::function<std::optional<std::string>()> take; // never waits
    std::function<bool()> open;                       // false once the relay has gone
    std::function<void(unsigned milliseconds)> wait;  // for the next message
    std::function<void(std::string message)> send;
};

class Referee final : public Link {
  public:
    // humanSeats: the players (1 to 8) the game has as people now.
    Referee(RefereeChannel channel, std::function<std::vector<int>()> humanSeats);

    // Plays program (the whole game) on the referee's core over inner; the recording grows through
    // recording. Returns the program's exit status.
    int Run(Host& inner, const std::function<void(std::string_view lines)>& recording,
            const std::function<int()>& program);

    void Send(std::string message) override;
    std::optional<std::string> Take() override;
    void Wait(unsigned milliseconds) override;

  private:
    struct Report {
        std::vector<RecordedEntry> hashes;
        std::uint64_t base = 0, mark = 0;
    };
    struct Machine {
        bool here = false;
        bool player = false;
        std::vector<int> lastSeats; // the seats it held when they went
        std::deque<Report> reports;
        std::size_t matched = 0;   // the referee's hash changes it has matched
        std::uint64_t through = 0; // the call its last report went to
        bool differs = false;
        bool resumed = false; // known from the log of a room taken over, not yet reported here
    };

    // A control message from the relay; false for a machine's own, which goes on to the core.
    bool Control(const std::string& message);
    void FromMachine(int machine, std::string_view message);
    void Replay(std::string_view items);
    void Grant(int seat, int machine);
    void Release(int machine);
    int NextOpener(int leaving) const;
    void Act();
    void Compare();
    void CompareOne(int machine, Machine& state);
    void Differs(int machine, Machine& state, std::uint64_t index);
    bool SeatAllowed(const SeatChange& change, int machine);
    Machine& State(int machine) { return machines_[machine]; }

    RefereeChannel channel_;
    std::function<std::vector<int>()> humanSeats_;
    LockstepHost* core_ = nullptr;
    std::map<int, Machine> machines_;
    std::deque<std::string> forCore_;
    std::deque<std::pair<int, int>> toWrite_; // seat changes the referee writes itself, when it may
    std::vector<std::pair<int, int>> asked_;  // grants asked of the speaker, not yet written
    std::vector<int> joins_, backs_, releases_;
};

} // namespace kovrel
