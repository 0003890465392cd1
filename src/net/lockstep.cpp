#include "net/lockstep.h"

#include <algorithm>

#include "hosts/record/call_input.h"
#include "platform/at.h"
#include "platform/dos.h"

namespace kovrel {

namespace {

// A listener with more marks than this past the call it plays has fallen behind: it plays without
// pacing until it has caught up.
constexpr std::size_t FramesBehindLimit = 3;
// In a flight or a delay a speaker sends at most one frame in so many milliseconds; a long stretch of
// calls without either is marked all the same.
constexpr std::uint32_t SendInterval = 8;
// A delay this long is told at its start whenever the last frame went: with the frame before it, that
// is still at most two frames in so many milliseconds.
constexpr unsigned LongDelay = 2 * SendInterval;
constexpr std::uint64_t CallsPerMark = 4096;
// A listener that catches up sends its hashes at most once in so many milliseconds, or once it has so
// many: the relay takes 200 messages a second from a machine, and a late joiner plays thousands of
// times faster than the game was played.
constexpr std::uint32_t CatchUpReportInterval = 20;
constexpr std::size_t ReportBatch = 512;
// How long one wait for the network lasts before the machine looks again.
constexpr unsigned WaitSpell = 100;

bool SameEntry(const RecordedEntry& a, const RecordedEntry& b) {
    return a.index == b.index && a.kind == b.kind && a.a == b.a && a.b == b.b;
}

RoomMachine::State StateNamed(std::string_view word) {
    if (word == "away") return RoomMachine::State::Away;
    if (word == "gone") return RoomMachine::State::Gone;
    return RoomMachine::State::Here;
}

} // namespace

LockstepHost::LockstepHost(Host& inner, Link& link, Role role, int machine, LockstepHooks hooks)
    : inner_(inner), link_(link), role_(role), machine_(machine), hooks_(std::move(hooks)),
      machines_(MaxMachines + 1) {
    out_.kind = role == Role::Referee ? FrameKind::Stream : FrameKind::Report;
}

// ---- Who speaks ----

void LockstepHost::Begin() {
    Receive();
    while (speaking_ && !link_.Connected()) WaitForLog(); // what it plays now could not reach the room
    if (speaking_) WriteGrants(false);
    if (speaking_ && calls_ - spokeUntil_ >= CallsPerMark) Send(calls_);
    const std::uint64_t call = calls_ + 1;
    for (;;) {
        SeatsUpTo(call);
        const bool mine = role_ == Role::Machine && machine_ != 0 && Speaker() == machine_;
        if (speaking_ && mine) break;
        if (speaking_) { // a seat change from the log took the seat from under it (it came back too late)
            Send(calls_);
            speaking_ = false;
            StartFrame(FrameKind::Report, calls_);
        }
        // The log says what this call brings (a machine that comes back plays even its own past from
        // it); a machine speaks only where the log ends.
        if (Covered(call)) break;
        if (mine && covered_ >= calls_) {
            TakeOver();
            break;
        }
        WaitForLog();
    }
    calls_ = call;
    while (!marks_.empty() && marks_.front() < call) marks_.pop_front();
}

void LockstepHost::TakeOver() {
    if (!out_.entries.empty()) Send(calls_); // the hashes it reported as a listener
    speaking_ = true;
    clockOffset_ = clock_ - static_cast<std::int64_t>(Now());
    StartFrame(FrameKind::Stream, calls_);
    lastSend_ = Now();
    if (hooks_.changed) hooks_.changed();
}

bool LockstepHost::Covered(std::uint64_t call) {
    if (role_ == Role::Machine) return covered_ >= call;
    for (;;) {
        if (author_ != 0 && covered_ >= call) {
            if (author_ == Speaker() || replaying_) return true;
            DropCandidate("the seat is not its own from call " + std::to_string(call));
        }
        if (!TakeCandidate()) return false;
    }
}

// Why the referee does not take a frame, or nothing when it does.
std::string LockstepHost::Refusal(const Candidate& next) {
    const GameFrame& frame = next.frame;
    if (frame.base != position_)
        return "a frame after call " + std::to_string(frame.base) + ", the log is at " +
               std::to_string(position_);
    if (next.author != Speaker())
        return "input for a seat it does not hold (seat " + std::to_string(seat_) + ", machine " +
               std::to_string(Speaker()) + " speaks after call " + std::to_string(position_) + ")";
    for (const SeatChange& change : frame.seats)
        if (!(hooks_.seatAllowed && hooks_.seatAllowed(change, next.author)))
            return "a seat change the relay did not ask for";
    return {};
}

// The referee plays the next frame that continues the log from the machine that speaks there.
bool LockstepHost::TakeCandidate() {
    if (hooks_.frontier) hooks_.frontier();
    while (!candidates_.empty()) {
        Candidate next = std::move(candidates_.front());
        candidates_.pop_front();
        const GameFrame& frame = next.frame;
        // A frame the log already covers, sent again by a machine whose connection came back: it is
        // not a fault of that machine's.
        if (!next.replayed && frame.base < position_ && frame.mark <= position_) continue;
        std::string reason;
        if (!next.replayed) reason = Refusal(next);
        if (!reason.empty()) {
            if (hooks_.refused) hooks_.refused(next.author, reason);
            continue;
        }
        author_ = next.replayed ? -1 : next.author;
        replaying_ = next.replayed;
        stream_.assign(frame.entries.begin(), frame.entries.end());
        for (const SeatChange& change : frame.seats) AddSeatChange(change, false);
        covered_ = frame.mark;
        if (covered_ > position_) return true;
        SeatsUpTo(position_ + 1); // no call to play: seat changes for the next one, or a mark alone
        author_ = 0;
        Send(position_);
        replaying_ = false;
    }
    return false;
}

bool LockstepHost::FramesWaitingFrom(int machine) const {
    return (author_ == machine && covered_ > position_) ||
           std::any_of(candidates_.begin(), candidates_.end(), [machine](const Candidate& candidate) {
               return !candidate.replayed && candidate.author == machine;
           });
}

void LockstepHost::DropCandidate(std::string_view reason) {
    if (hooks_.refused) hooks_.refused(author_, reason);
    stream_.clear();
    std::erase_if(seatLog_, [this](const OwnSeat& seat) { return seat.change.index >= seatsBound_; });
    author_ = 0;
    covered_ = position_ = calls_;
    Send(position_);
}

void LockstepHost::WaitForLog() {
    if (!link_.Connected() && hooks_.reconnect) hooks_.reconnect();
    if (role_ == Role::Machine && !speaking_ && !out_.entries.empty()) Send(calls_);
    const InputMark before = MarkInput();
    if (hooks_.recordingFile) hooks_.recordingFile->Waiting();
    Closable([this] { link_.Wait(WaitSpell); });
    if (hooks_.recordingFile) hooks_.recordingFile->Waited(Now());
    const bool escape = TakeBackInput(before);
    Receive();
    if (escape) AskToLeave();
}

// Esc on a machine that does not speak: the box that asks whether to leave the room.
void LockstepHost::AskToLeave() {
    if (role_ != Role::Machine || !hooks_.confirmLeave) return;
    const InputMark box = MarkInput();
    bool leave = false;
    Closable([&] { leave = hooks_.confirmLeave(); });
    TakeBackInput(box);
    if (!leave) return;
    Leave();
    throw ProgramExit{0};
}

// The real host may end the program in what it does here (the window was closed): the machine leaves
// the room, and its own recording says so.
template <typename Call> void LockstepHost::Closable(Call call) {
    try {
        call();
    } catch (const ProgramExit& exit) {
        NoteOwn(EntryKind::Close, exit.code, 0);
        if (hooks_.recordingFile) hooks_.recordingFile->Flush();
        Leave();
        throw;
    }
}

void LockstepHost::InputSeat(int seat) {
    seat_ = seat;
    if (role_ == Role::Machine && speaking_) {
        WriteGrants(true);
        SeatsUpTo(calls_ + 1);
        if (Speaker() != machine_) {
            Send(calls_);
            speaking_ = false;
            StartFrame(FrameKind::Report, calls_);
        }
    }
    if (hooks_.changed) hooks_.changed();
}

// The relay's grants, written where this machine speaks: at once for a seat the game does not read
// now, at the next seat the game names for the one it reads (the player takes it at the next turn).
void LockstepHost::WriteGrants(bool currentSeatToo) {
    std::erase_if(grants_, [&](const SeatChange& grant) {
        if (At(seats_.holder, grant.seat) == grant.machine) return true;
        if (!currentSeatToo && grant.seat == seat_) return false;
        const SeatChange change{calls_, grant.seat, grant.machine};
        AddSeatChange(change, true);
        out_.seats.push_back(change);
        return true;
    });
}

void LockstepHost::WriteSeat(int seat, int machine) {
    const SeatChange change{position_, seat, machine};
    AddSeatChange(change, false);
    SeatsUpTo(position_ + 1);
    Send(position_);
}

void LockstepHost::SetMachine(int machine, const RoomMachine& state) {
    if (machine > 0 && machine <= MaxMachines) At(machines_, machine) = state;
}

// Seat changes in the order of their calls; one that comes late (the referee wrote it while this
// machine spoke ahead) is put in its place and the seats are made again.
void LockstepHost::AddSeatChange(const SeatChange& change, bool own) {
    if (!own) {
        const auto echo = std::find_if(seatLog_.begin(), seatLog_.end(), [&](const OwnSeat& seat) {
            return seat.own && seat.change == change;
        });
        if (echo != seatLog_.end()) {
            echo->own = false;
            return;
        }
    }
    const auto at =
        std::upper_bound(seatLog_.begin(), seatLog_.end(), change.index,
                         [](std::uint64_t index, const OwnSeat& seat) { return index < seat.change.index; });
    const auto place = static_cast<std::size_t>(at - seatLog_.begin());
    seatLog_.insert(at, OwnSeat{change, own});
    if (place >= seatsApplied_) return;
    seats_ = Seats{};
    for (seatsApplied_ = 0;
         seatsApplied_ < seatLog_.size() && seatLog_[seatsApplied_].change.index < seatsBound_;
         ++seatsApplied_)
        seats_.Apply(seatLog_[seatsApplied_].change);
    if (hooks_.changed) hooks_.changed();
}

void LockstepHost::SeatsUpTo(std::uint64_t call) {
    bool moved = false;
    seatsBound_ = std::max(seatsBound_, call);
    for (; seatsApplied_ < seatLog_.size() && seatLog_[seatsApplied_].change.index < seatsBound_;
         ++seatsApplied_) {
        const SeatChange& change = seatLog_[seatsApplied_].change;
        seats_.Apply(change);
        if (role_ == Role::Referee) out_.seats.push_back(change);
        moved = true;
    }
    if (moved && hooks_.changed) hooks_.changed();
}

// ---- Messages ----

void LockstepHost::Receive() {
    while (std::optional<std::string> message = link_.Take()) Handle(*message);
}

void LockstepHost::Handle(const std::string& message) {
    const MessageHead head = ReadHead(message);
    if (head.words.empty()) return;
    const std::string_view verb = head.words[0];
    if (role_ == Role::Referee) {
        const auto author = verb == "from" && head.words.size() == 2
                                ? ReadWhole(head.words[1], 1, MaxMachines)
                                : std::nullopt;
        GameFrame frame;
        std::size_t pos = 0;
        std::string error;
        if (author && ReadFrame(head.body, pos, frame, error) && frame.kind == FrameKind::Stream)
            candidates_.push_back({static_cast<int>(*author), std::move(frame)});
        if (verb == "replay" && ReadFrame(head.body, pos, frame, error))
            candidates_.push_back({0, std::move(frame), true});
        return;
    }
    if (verb == "log") {
        std::uint64_t position = 0;
        std::vector<LogItem> items;
        std::string error;
        if (!ReadLogMessage(message, position, items, error)) throw NetClosed{"journal illisible : " + error};
        if (position > logItems_) throw NetClosed{"le journal de la salle a un trou"};
        for (auto i = static_cast<std::size_t>(logItems_ - position); i < items.size(); ++i, ++logItems_) {
            if (items[i].frame) AddLogFrame(*items[i].frame);
            if (const auto& member = items[i].member) {
                RoomMachine& room = At(machines_, member->machine);
                room.known = true;
                room.browser = member->browser;
                room.name = member->name;
            }
        }
    } else if (verb == "who") {
        NoteMachine(message);
    } else if (verb == "grant" && head.words.size() == 3) {
        const auto seat = ReadWhole(head.words[1], 0, SeatCount - 1);
        const auto machine = ReadWhole(head.words[2], 1, MaxMachines);
        if (seat && machine) grants_.push_back({0, static_cast<int>(*seat), static_cast<int>(*machine)});
    } else if (verb == "differs" && head.words.size() >= 2) {
        if (ReadWhole(head.words[1], 1, MaxMachines) == static_cast<std::uint64_t>(machine_))
            throw NetRestart{};
    } else if (verb == "welcome") { // connected again: what the room may not have got goes again
        const auto machine = head.words.size() == 5 ? ReadWhole(head.words[3], 1, MaxMachines) : std::nullopt;
        if (machine && !speaking_) machine_ = static_cast<int>(*machine); // a watcher comes back as another
        for (const auto& [mark, frame] : unacked_) link_.Send(frame);
    } else if (verb == "bye") {
        throw NetClosed{std::string(ReadHead(message, 1).rest)};
    }
}

void LockstepHost::NoteMachine(const std::string& message) {
    const MessageHead head = ReadHead(message);
    for (std::size_t pos = 0; pos < head.body.size();) {
        const std::size_t end = std::min(head.body.find('\n', pos), head.body.size());
        const MessageHead line = ReadHead(head.body.substr(pos, end - pos), 3);
        pos = end + 1;
        const auto machine = line.words.size() == 4 ? ReadWhole(line.words[0], 1, MaxMachines) : std::nullopt;
        if (!machine) continue;
        RoomMachine& room = At(machines_, static_cast<int>(*machine));
        room.known = true;
        room.browser = line.words[1] == "browser";
        room.state = StateNamed(line.words[2]);
        room.name = std::string(line.rest);
    }
    if (hooks_.changed) hooks_.changed();
}

// The log's frame: what this machine spoke comes back as it sent it, the rest is played at its calls.
void LockstepHost::AddLogFrame(const GameFrame& frame) {
    for (const RecordedEntry& entry : frame.entries) {
        if (entry.index > spokeUntil_)
            stream_.push_back(entry);
        else if (entry.kind != EntryKind::Hash)
            CheckEcho(entry);
    }
    for (const SeatChange& change : frame.seats) AddSeatChange(change, false);
    const std::uint64_t echoed = std::min(frame.mark, spokeUntil_);
    const bool lost = (!unechoed_.empty() && unechoed_.front().index <= echoed) ||
                      std::any_of(seatLog_.begin(), seatLog_.end(), [&](const OwnSeat& seat) {
                          return seat.own && seat.change.index <= echoed;
                      });
    if (lost) throw NetRestart{}; // the room did not take what this machine played: it plays the log's
    while (!unacked_.empty() && unacked_.front().first <= frame.mark) unacked_.pop_front();
    if (frame.mark > covered_) {
        covered_ = frame.mark;
        marks_.push_back(frame.mark);
    }
}

void LockstepHost::CheckEcho(const RecordedEntry& entry) {
    if (unechoed_.empty() || !SameEntry(unechoed_.front(), entry)) throw NetRestart{};
    unechoed_.pop_front();
}

// ---- The calls ----

template <typename Call> void LockstepHost::Forward(Call call) {
    const InputMark before = MarkInput();
    Closable(call);
    if (!speaking_) {
        Listen(before);
        return;
    }
    NoteInputSince(before, [this](EntryKind kind, std::int64_t a, std::int64_t b) { NoteOwn(kind, a, b); });
}

// What the desktop gave a listener goes back out, and the log's input for this call goes in; Esc
// opens the box that asks whether to leave.
void LockstepHost::Listen(const InputMark& before) {
    if (TakeBackInput(before)) AskToLeave();
    ApplyStream();
}

void LockstepHost::ApplyStream() {
    while (!stream_.empty() && stream_.front().index <= calls_) {
        const RecordedEntry entry = stream_.front();
        stream_.pop_front();
        standing_ += entry.standing;
        if (entry.index < calls_) continue; // this game made another call there: its hashes will say so
        if (IsInput(entry.kind)) {
            ApplyInput(entry);
            Note(entry);
        }
        if (entry.kind == EntryKind::Hash) logHashHere_ = true;
    }
    if (role_ == Role::Referee && author_ != 0 && calls_ == covered_) { // the frame is played
        author_ = 0;
        position_ = calls_;
        SeatsUpTo(calls_ + 1);
        Send(position_);
        replaying_ = false;
    }
}

// An entry of this machine's own game: to its recording, and to the room where it goes there.
void LockstepHost::Note(const RecordedEntry& entry) {
    RecordedEntry own = entry;
    own.standing = standing_;
    standing_ = 0;
    const std::string line = EntryLine(own, recordIndex_, recordClock_);
    if (hooks_.recording) hooks_.recording(line);
    if (hooks_.recordingFile) hooks_.recordingFile->Add(line, IsInput(own.kind));
    recordIndex_ = own.index;
    if (own.kind == EntryKind::Clock) recordClock_ = own.a;
    if (own.kind == EntryKind::Close) return;
    if (role_ == Role::Referee || speaking_) {
        out_.entries.push_back(own);
        if (speaking_ && own.kind != EntryKind::Hash) unechoed_.push_back(own);
    } else if (own.kind == EntryKind::Hash) {
        own.standing = 0;
        out_.entries.push_back(own);
    }
}

void LockstepHost::NoteOwn(EntryKind kind, std::int64_t a, std::int64_t b) {
    Note(RecordedEntry{calls_, 0, kind, a, b});
}

void LockstepHost::NoteHash(std::string_view label) {
    const std::uint32_t hash = StateHash(label);
    if (!hashed_ || hash != lastHash_) {
        NoteOwn(EntryKind::Hash, hash, 0);
        if (role_ == Role::Referee) hashes_.push_back({calls_, hash, std::string(label)});
        reportDue_ = true;
    }
    lastHash_ = hash;
    hashed_ = true;
}

// The machine's own time, for how often it sends and how long it stands (the game's own clock reads
// go through the host as calls of the game).
std::uint32_t LockstepHost::Now() {
    return hooks_.clock ? hooks_.clock() : inner_.Milliseconds();
}

bool LockstepHost::Fast() const {
    return role_ == Role::Referee || (!speaking_ && marks_.size() > FramesBehindLimit);
}

void LockstepHost::Send(std::uint64_t mark) {
    out_.mark = mark;
    if (!replaying_) {
        std::string text = FrameText(out_);
        if (role_ == Role::Machine && out_.kind == FrameKind::Stream) unacked_.emplace_back(mark, text);
        link_.Send(std::move(text));
    }
    if (speaking_) spokeUntil_ = mark;
    std::int64_t clock = out_.clock;
    for (const RecordedEntry& entry : out_.entries)
        if (entry.kind == EntryKind::Clock) clock = entry.a;
    out_ = GameFrame{out_.kind, mark, clock, {}, {}, mark};
    if (role_ == Role::Machine) lastSend_ = Now();
}

void LockstepHost::StartFrame(FrameKind kind, std::uint64_t base) {
    out_ = GameFrame{kind, base, clock_, {}, {}, base};
}

void LockstepHost::SendIfDue(std::uint64_t mark, std::uint32_t interval) {
    const bool pending = !out_.entries.empty() || !out_.seats.empty() || mark > spokeUntil_;
    if (mark < out_.base) return;
    if (pending && Now() - lastSend_ >= interval) Send(mark);
}

void LockstepHost::Leave() {
    if (left_) return;
    left_ = true;
    link_.Send("bye\n");
}

void LockstepHost::Poll() {
    Begin();
    Forward([this] { inner_.Poll(); });
}

void LockstepHost::WaitPoint(std::string_view label) {
    Begin();
    if (speaking_) {
        // All it has goes before the host stands here, which may be long: the others see what it sees.
        if (calls_ - 1 > spokeUntil_ && calls_ - 1 >= out_.base) Send(calls_ - 1);
        NoteHash(label);
        if (hooks_.recordingFile) hooks_.recordingFile->Waiting();
        std::uint32_t end = 0;
        Forward([this, label, &end] {
            const std::uint32_t start = Now();
            inner_.WaitPoint(label);
            end = Now();
            standing_ += end - start;
        });
        if (hooks_.recordingFile) hooks_.recordingFile->Waited(end);
        return;
    }
    NoteHash(label);
    if (hooks_.recordingFile) hooks_.recordingFile->Waiting();
    Forward([this, label] {
        if (Fast())
            inner_.Poll();
        else if (hooks_.showWaitPoint)
            hooks_.showWaitPoint(label);
        else
            inner_.WaitPoint(label);
    });
    if (hooks_.recordingFile) hooks_.recordingFile->Waited(Now());
    if (role_ == Role::Machine && (reportDue_ || logHashHere_) &&
        (!Fast() || out_.entries.size() >= ReportBatch || Now() - lastSend_ >= CatchUpReportInterval))
        Send(calls_);
    reportDue_ = logHashHere_ = false;
}

void LockstepHost::Delay(unsigned milliseconds) {
    const std::uint32_t start = Now();
    Begin();
    // The listeners' delays begin at once. A long one goes out even just after a frame: told only
    // once it is over, it would be paused again after it; being long, it keeps the frames few.
    if (speaking_) SendIfDue(calls_ - 1, milliseconds >= LongDelay ? 0 : SendInterval);
    // The speaker marks a delay's call once it is over: a listener that waited for that mark has
    // spent the delay waiting, and goes on as the speaker does.
    const std::uint32_t waited = speaking_ ? 0 : Now() - start;
    Forward([this, milliseconds, waited] {
        if (Fast() || waited >= milliseconds)
            inner_.Poll();
        else
            inner_.Delay(milliseconds - waited);
    });
}

void LockstepHost::FlightStep() {
    Begin();
    Forward([this] {
        if (Fast())
            inner_.Poll();
        else
            inner_.FlightStep();
    });
    if (speaking_ && ++flightSteps_ % FlightStepsPerFrame == 0) SendIfDue(calls_, SendInterval);
}

std::uint32_t LockstepHost::Milliseconds() {
    Begin();
    if (speaking_) {
        clock_ = static_cast<std::uint32_t>(static_cast<std::int64_t>(inner_.Milliseconds()) + clockOffset_);
        NoteOwn(EntryKind::Clock, clock_, 0);
        return static_cast<std::uint32_t>(clock_);
    }
    if (!stream_.empty() && stream_.front().index == calls_ && stream_.front().kind == EntryKind::Clock) {
        const RecordedEntry entry = stream_.front();
        stream_.pop_front();
        standing_ += entry.standing;
        clock_ = entry.a;
        Note(entry);
    }
    ApplyStream();
    return static_cast<std::uint32_t>(clock_);
}

void LockstepHost::KeyWanted() {
    Begin();
    Forward([this] {
        if (speaking_) inner_.KeyWanted();
    });
}

void LockstepHost::MouseRead() {
    Begin();
    Forward([this] {
        if (speaking_) inner_.MouseRead();
    });
}

// A listener's pointer is its own: the game does not pull it about.
void LockstepHost::MouseWarped(int x, int y) {
    Begin();
    Forward([this, x, y] {
        if (speaking_) inner_.MouseWarped(x, y);
    });
}

void LockstepHost::SpeakerChanged(unsigned frequency) {
    Begin();
    Forward([this, frequency] { inner_.SpeakerChanged(frequency); });
}

void LockstepHost::VideoModeChanged() {
    Begin();
    Forward([this] { inner_.VideoModeChanged(); });
}

void LockstepHost::Finish(int status) {
    if (left_ || ended_) return;
    ended_ = true;
    Receive();
    NoteOwn(EntryKind::End, status, 0);
    if (hooks_.recordingFile) hooks_.recordingFile->Flush();
    if (role_ == Role::Referee) position_ = calls_;
    Send(calls_);
}

} // namespace kovrel
