// The lockstep core every machine of a room runs (HACKING.md, Network play): a host between the game
// and the real one. While this machine holds the seat the game reads, it speaks: the real host's input
// goes to the game and to the room. Otherwise it listens: the real host's input is kept out and the
// room's log is played at its calls, waiting for the network past the last mark. The referee runs the
// same core as a gate: it takes a frame only from the machine that speaks for its calls, and what it
// takes is the log. The core knows no sockets, files or threads: the network is a Link.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/record/recorder.h"
#include "hosts/record/recording.h"
#include "net/frames.h"
#include "net/seats.h"
#include "platform/host.h"

namespace kovrel {

// The network as the core sees it: the protocol's messages, both ways.
class Link {
  public:
    virtual ~Link() = default;
    virtual void Send(std::string message) = 0;
    // The next message that has come, if any; never waits.
    virtual std::optional<std::string> Take() = 0;
    // Waits at most milliseconds for a message, keeping the machine alive meanwhile: its screen
    // presents and the desktop's events are taken (the close button ends the program from here).
    virtual void Wait(unsigned milliseconds) = 0;
    // False while the connection is down.
    virtual bool Connected() const { return true; }
    // Connects again (to the same relay or another it knows of), with first as the first message.
    virtual void Reconnect(const std::string& /*first*/) {}
};

// What the place the machine runs in does for it.
struct LockstepHooks {
    // A listener passes a wait point: show it without standing there (the log says when to go on).
    // Unset: the real host's own wait point.
    std::function<void(std::string_view label)> showWaitPoint;
    // Esc reached a machine that does not speak: true to leave the room.
    std::function<bool()> confirmLeave;
    // The machine's own recording of the game grows by these lines (the header is the caller's), each
    // entry as it is noted.
    std::function<void(std::string_view lines)> recording;
    // Or goes to a file at the pace of the desktop's own recordings: what a machine stopped while it
    // waits leaves holds every input before that wait. The caller's, for as long as the core runs.
    PacedLog* recordingFile = nullptr;
    // Who speaks, or whom the room waits for, changed.
    std::function<void()> changed;
    // The link is down: connect again (the caller says how often it tries).
    std::function<void()> reconnect;
    // The machine's own time in milliseconds, when the real host's clock reads are the game's calls
    // (a recording's player); unset: the real host's clock.
    std::function<std::uint32_t()> clock;
    // Referee: may this machine write this seat change? (The relay asked for it.)
    std::function<bool(const SeatChange& change, int machine)> seatAllowed;
    // Referee: it stands between two calls where the log ends (its own seat changes may go in).
    std::function<void()> frontier;
    // Referee: a frame, or its rest, was not taken; why, in one line.
    std::function<void(int machine, std::string_view reason)> refused;
};

// Thrown out of the game when this machine's game has left the room's: it starts again from the log.
struct NetRestart {};
// The relay ended this machine's part in the room (the reason, for people).
struct NetClosed {
    std::string reason;
};

// A machine of the room, as the log and the relay's presence messages name it.
struct RoomMachine {
    enum class State { Here, Away, Gone };
    bool known = false;
    bool browser = false;
    std::string name;
    State state = State::Here;
};

// A change of this machine's state hash at a wait point: the referee compares the machines' with these.
struct HashChange {
    std::uint64_t index = 0;
    std::uint32_t hash = 0;
    std::string label;
};

class LockstepHost final : public Host {
  public:
    enum class Role {
        Machine, // a player's or a watcher's: speaks when it holds the seat
        Referee, // never speaks; takes frames from their senders and writes the log
    };

    // machine: this machine's number in the room (the referee's is 0).
    LockstepHost(Host& inner, Link& link, Role role, int machine, LockstepHooks hooks = {});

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
    void InputSeat(int seat) override;

    // The program ended by itself with status, or this machine left the room.
    void Finish(int status);
    bool Left() const { return left_; }

    // The machine that speaks for the next call (0: none), and whether it is this one.
    int Speaker() const { return seats_.Speaker(seat_); }
    bool Speaking() const { return speaking_; }
    const std::vector<RoomMachine>& Machines() const { return machines_; }
    const Seats& CurrentSeats() const { return seats_; }
    std::uint64_t Calls() const { return calls_; }
    // How many of the log's items this machine has.
    std::uint64_t LogItems() const { return logItems_; }

    // Referee: the hashes of its own game so far; the call it has played the log up to.
    const std::vector<HashChange>& Hashes() const { return hashes_; }
    std::uint64_t Position() const { return position_; }
    // Referee: frames from this machine that it has been given are still to be played.
    bool FramesWaitingFrom(int machine) const;
    // Referee, while it waits between calls: writes a seat change at its position.
    void WriteSeat(int seat, int machine);
    // Referee: the relay's presence of a machine, for the room's machines list.
    void SetMachine(int machine, const RoomMachine& state);

  private:
    struct Candidate {
        int author = 0;
        GameFrame frame;
        bool replayed = false; // the log's own frame, played again by a referee that took the room over
    };
    struct OwnSeat {
        SeatChange change;
        bool own = false; // written by this machine, not yet seen in the log
    };

    // Each counted call: its number, then who speaks for it.
    void Begin();
    void Receive();
    void Handle(const std::string& message);
    void AddLogFrame(const GameFrame& frame);
    void CheckEcho(const RecordedEntry& entry);
    void AddSeatChange(const SeatChange& change, bool own);
    void SeatsUpTo(std::uint64_t call);
    bool Covered(std::uint64_t call);
    bool TakeCandidate();
    std::string Refusal(const Candidate& next);
    void DropCandidate(std::string_view reason);
    void WaitForLog();
    void AskToLeave();
    template <typename Call> void Closable(Call call);
    void TakeOver();
    void WriteGrants(bool currentSeatToo);
    void NoteMachine(const std::string& message);

    // Around the real host's call: the speaker's input goes in; a listener's is kept out.
    template <typename Call> void Forward(Call call);
    void Listen(const InputMark& before);
    void ApplyStream();
    void Note(const RecordedEntry& entry);
    void NoteOwn(EntryKind kind, std::int64_t a, std::int64_t b);
    void NoteHash(std::string_view label);
    bool Fast() const;
    std::uint32_t Now();
    void StartFrame(FrameKind kind, std::uint64_t base);
    void Send(std::uint64_t mark);
    void SendIfDue(std::uint64_t mark, std::uint32_t interval);
    void Leave();

    Host& inner_;
    Link& link_;
    Role role_;
    int machine_;
    LockstepHooks hooks_;

    std::uint64_t calls_ = 0;
    int seat_ = OpenerSeat;
    bool speaking_ = false;
    bool left_ = false;
    bool ended_ = false;
    Seats seats_;
    std::vector<OwnSeat> seatLog_; // every seat change, in the order of their calls
    std::size_t seatsApplied_ = 0; // the first of them not yet in seats_
    std::uint64_t seatsBound_ = 0; // seats_ holds the changes before this call
    std::vector<RoomMachine> machines_;
    std::uint64_t logItems_ = 0;

    // The log's entries not yet played, and how far it goes.
    std::deque<RecordedEntry> stream_;
    std::uint64_t covered_ = 0;
    std::deque<std::uint64_t> marks_; // the marks past the current call
    std::deque<Candidate> candidates_;
    int author_ = 0;             // referee: the sender of the frame being played
    bool replaying_ = false;     // referee: that frame is the log's own, and is not written again
    std::uint64_t position_ = 0; // referee: the log is written up to this call

    // What this machine speaks and has not yet seen come back in the log.
    std::deque<RecordedEntry> unechoed_;
    std::uint64_t spokeUntil_ = 0;
    std::vector<SeatChange> grants_;                            // asked for by the relay, not yet written
    std::deque<std::pair<std::uint64_t, std::string>> unacked_; // frames sent, by mark, not yet in the log

    // What goes out next: the speaker's stream, a listener's report, the referee's log.
    GameFrame out_;
    std::uint32_t lastSend_ = 0;
    int flightSteps_ = 0;
    bool reportDue_ = false;
    bool logHashHere_ = false; // the log changed its hash at this wait point

    // The game's clock and the machine's own recording.
    std::int64_t clock_ = 0;
    std::int64_t clockOffset_ = 0;
    std::uint32_t standing_ = 0;
    std::uint64_t recordIndex_ = 0;
    std::int64_t recordClock_ = 0;
    std::uint32_t lastHash_ = 0;
    bool hashed_ = false;
    std::vector<HashChange> hashes_;
};

} // namespace kovrel
