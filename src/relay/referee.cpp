#include "relay/referee.h"

#include <algorithm>

#include "platform/at.h"
#include "platform/cp437.h"

namespace kovrel {

namespace {

// Room for the relay's own line before a machine's message.
constexpr std::size_t MaxChannelMessage = MaxMessageBytes + 64;
// What a machine may have reported ahead of the referee's game before its reports are refused.
constexpr std::size_t MaxReportsWaiting = 4096;

std::string Number(std::uint64_t n) {
    return std::to_string(n);
}

} // namespace

std::string ChannelMessage(std::string_view message) {
    const auto size = static_cast<std::uint32_t>(message.size());
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char>(size >> (24 - 8 * i) & 0xFF);
    return out + std::string(message);
}

std::optional<std::string> TakeChannelMessage(std::string& buffer, bool& broken) {
    if (buffer.size() < 4) return std::nullopt;
    std::size_t size = 0;
    for (std::size_t i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(buffer[i]);
    if (size > MaxChannelMessage) {
        broken = true;
        return std::nullopt;
    }
    if (buffer.size() < 4 + size) return std::nullopt;
    std::string message = buffer.substr(4, size);
    buffer.erase(0, 4 + size);
    return message;
}

Referee::Referee(RefereeChannel channel, std::function<std::vector<int>()> humanSeats)
    : channel_(std::move(channel)), humanSeats_(std::move(humanSeats)) {}

int Referee::Run(Host& inner, const std::function<void(std::string_view lines)>& recording,
                 const std::function<int()>& program) {
    LockstepHooks hooks;
    hooks.recording = recording;
    hooks.seatAllowed = [this](const SeatChange& change, int machine) {
        return SeatAllowed(change, machine);
    };
    hooks.frontier = [this] { Act(); };
    hooks.refused = [this](int machine, std::string_view reason) {
        channel_.send("refused " + Number(static_cast<std::uint64_t>(machine)) + " " + std::string(reason));
    };
    LockstepHost core(inner, *this, LockstepHost::Role::Referee, 0, std::move(hooks));
    core_ = &core;
    // A new room's opener holds the room's screens and the first player; a room taken over from its
    // log (the relay's first message says so) has its seats in the log.
    std::optional<std::string> first;
    while (!(first = channel_.take())) channel_.wait(1000);
    if (*first != "resume") {
        State(1).here = State(1).player = true;
        core.WriteSeat(OpenerSeat, 1);
        core.WriteSeat(1, 1);
        Control(*first);
    }
    int status = 0;
    try {
        status = RunOnHost(core, program);
    } catch (...) {
        core_ = nullptr;
        throw;
    }
    core.Finish(status);
    Compare();
    core_ = nullptr;
    return status;
}

// ---- The core's link ----

void Referee::Send(std::string message) {
    channel_.send("log\n" + message);
    Compare();
}

std::optional<std::string> Referee::Take() {
    while (forCore_.empty()) {
        std::optional<std::string> message = channel_.take();
        if (!message) return std::nullopt;
        if (!Control(*message)) continue;
    }
    std::string next = std::move(forCore_.front());
    forCore_.pop_front();
    return next;
}

// The core waits between two calls, where the log ends: the referee's own seat changes go in here.
void Referee::Wait(unsigned milliseconds) {
    if (channel_.open && !channel_.open()) throw NetClosed{"the relay has gone"};
    Act();
    if (forCore_.empty()) channel_.wait(milliseconds);
}

// ---- The relay's messages ----

bool Referee::Control(const std::string& message) {
    const MessageHead head = ReadHead(message);
    if (head.words.size() == 1 && head.words[0] == "replay") {
        Replay(head.body);
        return true;
    }
    const auto machine = head.words.size() == 2 || (head.words.size() == 3 && head.words[0] == "resumed")
                             ? ReadWhole(head.words[1], 1, MaxMachines)
                             : std::nullopt;
    if (!machine) return false;
    const int m = static_cast<int>(*machine);
    const std::string_view verb = head.words[0];
    if (verb == "from") {
        FromMachine(m, head.body);
    } else if (verb == "join") {
        State(m).here = State(m).player = true;
        joins_.push_back(m);
    } else if (verb == "watch") {
        State(m).here = true;
    } else if (verb == "back") {
        State(m).here = true;
        backs_.push_back(m);
    } else if (verb == "here" || verb == "away") {
        State(m).here = verb == "here";
    } else if (verb == "resumed") {
        State(m).player = head.words.size() == 3 && head.words[2] == "player";
        State(m).resumed = true;
    } else if (verb == "gone") {
        State(m).here = false;
        releases_.push_back(m);
    }
    return true;
}

// The log of a room taken over: its frames go to the core to be played again, not written again.
void Referee::Replay(std::string_view items) {
    for (std::size_t pos = 0; pos < items.size();) {
        const std::size_t start = pos;
        GameFrame frame;
        std::string error;
        if (!ReadFrame(items, pos, frame, error)) return;
        forCore_.push_back("replay\n" + std::string(items.substr(start, pos - start)));
    }
}

void Referee::FromMachine(int machine, std::string_view message) {
    Machine& state = State(machine);
    if (message == "again\n" || message == "again") {
        state.reports.clear();
        state.matched = 0;
        state.through = 0;
        state.differs = false;
        return;
    }
    GameFrame frame;
    std::size_t pos = 0;
    std::string error;
    if (!ReadFrame(message, pos, frame, error) || pos != message.size()) {
        channel_.send("refused " + Number(static_cast<std::uint64_t>(machine)) + " " +
                      (error.empty() ? "more than a frame" : error));
        return;
    }
    if (frame.kind == FrameKind::Stream)
        forCore_.push_back("from " + Number(static_cast<std::uint64_t>(machine)) + "\n" +
                           std::string(message));
    if (state.differs) return;
    // A machine whose connection came back sends again what the log did not hold when it left: what
    // the referee has already compared, or holds to compare, is not compared twice.
    const bool compared = frame.mark <= state.through;
    const bool waiting = !state.reports.empty() && frame.mark == state.reports.back().mark &&
                         frame.base == state.reports.back().base;
    if (compared || waiting) return;
    if (state.reports.size() >= MaxReportsWaiting ||
        (!state.reports.empty() && frame.mark < state.reports.back().mark)) {
        channel_.send("refused " + Number(static_cast<std::uint64_t>(machine)) + " hashes out of order");
        return;
    }
    Report report;
    report.base = frame.base;
    report.mark = frame.mark;
    for (const RecordedEntry& entry : frame.entries)
        if (entry.kind == EntryKind::Hash) report.hashes.push_back(entry);
    state.reports.push_back(std::move(report));
}

// ---- Seats ----

// A seat for machine: written by the speaker in its stream when it is connected (no machine may have
// played past where it writes), by the referee itself when the speaker is away.
void Referee::Grant(int seat, int machine) {
    if (At(core_->CurrentSeats().holder, seat) == machine) return;
    const int speaker = core_->Speaker();
    if (speaker != 0 && State(speaker).here) {
        asked_.emplace_back(seat, machine);
        channel_.send("grant " + Number(static_cast<std::uint64_t>(seat)) + " " +
                      Number(static_cast<std::uint64_t>(machine)));
    } else {
        core_->WriteSeat(seat, machine);
    }
}

// A machine's seats go back to nobody (the opener plays them); the opener's seat to the next machine.
void Referee::Release(int machine) {
    Machine& state = State(machine);
    state.lastSeats = core_->CurrentSeats().HeldBy(machine);
    std::erase_if(asked_, [machine](const std::pair<int, int>& grant) { return grant.second == machine; });
    for (const int seat : state.lastSeats)
        core_->WriteSeat(seat, seat == OpenerSeat ? NextOpener(machine) : 0);
}

// The next connected player after the one leaving, in the order of their numbers, or else a watcher.
int Referee::NextOpener(int leaving) const {
    int first = 0, after = 0, watcher = 0;
    for (const auto& [number, state] : machines_) {
        if (!state.here || number == leaving) continue;
        if (!state.player) {
            if (watcher == 0) watcher = number;
            continue;
        }
        if (first == 0) first = number;
        if (number > leaving && after == 0) after = number;
    }
    return after != 0 ? after : first != 0 ? first : watcher;
}

void Referee::Act() {
    // What a machine sent before it left is played before its seats go: the game it played to its
    // last key is the room's.
    std::vector<int> leaving;
    for (const int machine : std::exchange(releases_, {})) {
        if (core_->FramesWaitingFrom(machine))
            releases_.push_back(machine);
        else
            leaving.push_back(machine);
    }
    for (const int machine : leaving) Release(machine);
    for (const int machine : std::exchange(joins_, {})) {
        for (const int seat : humanSeats_()) {
            const bool asked =
                std::any_of(asked_.begin(), asked_.end(),
                            [seat](const std::pair<int, int>& grant) { return grant.first == seat; });
            if (At(core_->CurrentSeats().holder, seat) != 0 || asked) continue;
            Grant(seat, machine);
            break;
        }
    }
    for (const int machine : std::exchange(backs_, {}))
        for (const int seat : State(machine).lastSeats)
            if (At(core_->CurrentSeats().holder, seat) == 0) Grant(seat, machine);
    // The speaker that was asked went away: nobody can have played past the log's end.
    const int speaker = core_->Speaker();
    if (!asked_.empty() && (speaker == 0 || (!State(speaker).here && !core_->FramesWaitingFrom(speaker))))
        for (const auto& [seat, machine] : std::exchange(asked_, {})) core_->WriteSeat(seat, machine);
}

bool Referee::SeatAllowed(const SeatChange& change, int) {
    const auto asked =
        std::find(asked_.begin(), asked_.end(), std::pair<int, int>{change.seat, change.machine});
    if (asked == asked_.end()) return false;
    asked_.erase(asked);
    return true;
}

// ---- Hashes ----

void Referee::Compare() {
    if (core_ == nullptr) return;
    for (auto& [machine, state] : machines_) CompareOne(machine, state);
}

// A machine reports its hash where it changes, and how far it has played: between two of its
// reports, its changes must be the referee's, call for call.
void Referee::CompareOne(int machine, Machine& state) {
    const std::vector<HashChange>& own = core_->Hashes();
    while (!state.differs && !state.reports.empty() && state.reports.front().mark <= core_->Position()) {
        const Report report = std::move(state.reports.front());
        state.reports.pop_front();
        if (state.resumed) { // the room was taken over: compared from its first report to this referee
            state.resumed = false;
            const std::uint64_t from = report.hashes.empty() ? report.mark + 1 : report.hashes.front().index;
            state.matched =
                static_cast<std::size_t>(std::lower_bound(own.begin(), own.end(), from,
                                                          [](const HashChange& change, std::uint64_t index) {
                                                              return change.index < index;
                                                          }) -
                                         own.begin());
            state.through = report.base;
        }
        // Reports lost on a connection that dropped: the comparison takes up after what they covered.
        if (report.base != state.through)
            while (state.matched < own.size() && own[state.matched].index <= report.base) ++state.matched;
        state.through = report.mark;
        for (const RecordedEntry& entry : report.hashes) {
            const bool missed = state.matched < own.size() && own[state.matched].index < entry.index;
            const bool same = state.matched < own.size() && own[state.matched].index == entry.index &&
                              own[state.matched].hash == static_cast<std::uint32_t>(entry.a);
            if (missed) return Differs(machine, state, own[state.matched].index);
            if (!same) return Differs(machine, state, entry.index);
            ++state.matched;
        }
        if (state.matched < own.size() && own[state.matched].index <= report.mark)
            return Differs(machine, state, own[state.matched].index);
    }
}

void Referee::Differs(int machine, Machine& state, std::uint64_t index) {
    state.differs = true;
    state.reports.clear();
    const std::vector<HashChange>& own = core_->Hashes();
    std::string label;
    for (const HashChange& change : own)
        if (change.index <= index) label = change.label;
    channel_.send("differs " + Number(static_cast<std::uint64_t>(machine)) + " " + Number(index) + " " +
                  Utf8FromCp437(label));
}

} // namespace kovrel
