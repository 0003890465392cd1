/*
 * Plays a networked room with real processes: the relay runs here in a poll loop, and machines and
 * referee are forked children on socket pairs. A machine's message is read by ReadPeer and given
 * to the relay, which answers through PipeWorld, writing to machines or to the referee, or
 * starting and stopping the referee. The opener's messages are held back until the players and
 * watchers due at the start are in. The children leave their recordings as files, which are read
 * only after the children have been waited for.
 */
#include "support/pipe_room.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "game/startup.h"
#include "game/state_json.h"
#include "hosts/record/playback.h"
#include "hosts/record/recorder.h"
#include "net/lockstep.h"
#include "netplay/fd_channel.h"
#include "netplay/human_seats.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/random.h"
#include "platform/screen_output.h"
#include "relay/referee.h"
#include "support/replay_runner.h"
#include "support/temp_folder.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

// Longer than any room of the tests takes: past it the children are stopped and the room fails.
constexpr auto RoomLimit = std::chrono::seconds(120);

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

Recording ReadLog(const fs::path& path) {
    Recording recording;
    std::string error;
    ReadRecording(FileText(path), recording, error);
    return recording;
}

// The header the opener's game begins with.
std::string OpenerHeader(std::uint32_t seed) {
    // The date is emptied so that the header does not vary with the day of the run.
    RecordingHeader header = NewRecordingHeader(KOVREL_GAME_DIR, seed);
    header.date.clear();
    return HeaderText(header);
}

// ---- The children ----

[[noreturn]] void MachineChild(int fd, const std::string& first, const std::string& script,
                               const fs::path& out) {
    FdChannel channel(fd, fd);
    FdLink link(channel);
    channel.Send(first);
    // Stays as it is when no usable welcome comes; the game is then not started and the recording
    // stays empty.
    std::string end = "closed";
    std::string recording;
    const std::optional<std::string> welcome = channel.Next();
    const MessageHead head = welcome ? ReadHead(*welcome) : MessageHead{};
    Recording header;
    std::string error;
    // A welcome is five words in the head, the fourth being the machine's number, and a recording
    // header in the body. The seed for the replay comes from that header, not from the parent's
    // arguments.
    if (head.words.size() == 5 && head.words[0] == "welcome" && ReadRecording(head.body, header, error)) {
        const int machine = static_cast<int>(ReadWhole(head.words[3], 1, MaxMachines).value_or(0));
        recording = HeaderText(header.header);
        LockstepHooks hooks;
        // Collected outside the try block, so that the lines recorded before a NetRestart or
        // NetClosed are still written below.
        hooks.recording = [&recording](std::string_view lines) { recording += lines; };
        ReplayOptions options;
        options.seed = header.header.seed;
        try {
            const int status = RunReplayProgram(
                script,
                [&] {
                    SetRecordsDigest(StateJsonDigest);
                    // CurrentHost is asked inside the body, so the lockstep host wraps the host
                    // current during the replay, and the script drives the machine through it.
                    LockstepHost core(CurrentHost(), link, LockstepHost::Role::Machine, machine, hooks);
                    const int program = RunOnHost(core, KovrelMain);
                    core.Finish(program);
                    return program;
                },
                options);
            end = std::to_string(status);
        } catch (const NetRestart&) {
            end = "restart";
        } catch (const NetClosed& closed) {
            end = "closed: " + closed.reason;
        }
    }
    // Both files must be complete before _exit, which runs no destructors of this function;
    // WriteFile's stream is a temporary and has closed by the time it returns. The parent reads
    // them once this process has ended.
    WriteFile(out.string() + ".kovrec", recording);
    WriteFile(out.string() + ".end", end);
    ::_exit(0);
}

[[noreturn]] void RefereeChild(int fd, const std::string& headerText, const fs::path& out) {
    FdChannel channel(fd, fd);
    Recording header;
    std::string error;
    ReadRecording(headerText, header, error);
    // The fork copied the parent's globals, with whatever earlier tests left in them, so the
    // game's state is reset before the seed, folder and digest are set.
    ResetEverything();
    SetTextEcho(TextEcho::Off);
    SetFixedSeed(true, header.header.seed);
    SetDosCurrentDirectory(KOVREL_GAME_DIR);
    SetRecordsDigest(StateJsonDigest);
    // The referee reaches its channel only through these four functions: take a message, ask
    // whether it is open, wait, and send.
    Referee referee({[&] { return channel.Take(); }, [&] { return channel.Open(); },
                     [&](unsigned ms) { channel.Wait(ms); },
                     [&](const std::string& message) { channel.Send(message); }},
                    HumanSeats);
    // Written as it goes: a room that does not end in time keeps what its referee played.
    std::ofstream recording(out, std::ios::binary);
    // _exit skips the stream's destructor, so text still in its buffer would be lost; hence the
    // flush here and after each piece of the log.
    recording << HeaderText(header.header) << std::flush;
    HeadlessHost inner;
    try {
        referee.Run(
            inner, [&recording](std::string_view lines) { recording << lines << std::flush; }, KovrelMain);
    } catch (const NetClosed&) { // the relay has gone: the game so far is the room's
    }
    ::_exit(0);
}

// ---- The relay's world: the children's ends of the socket pairs ----

struct Peer {
    // The parent's end of the socket pair; the child holds the other.
    int fd = -1;
    pid_t pid = 0;
    // Bytes read but not yet taken as whole messages; a message may arrive in several reads.
    std::string buffer;
    bool open = true;
    // Set once the relay has been told of the closing, so that it is told a single time whichever
    // side closed first.
    bool closedTold = false;
    // While set, messages for this machine gather in heldBack instead of being written.
    bool held = false;
    std::vector<std::string> heldBack;
    bool welcomed = false;
};

// A write may take only part of the bytes, so it goes on with the rest. On an error it gives up
// without a word: the loss of a peer is noticed when its socket is read.
void WriteAll(int fd, std::string_view bytes) {
    for (std::string_view left = bytes; !left.empty();) {
        const ssize_t n = ::write(fd, left.data(), left.size());
        if (n <= 0) return;
        left.remove_prefix(static_cast<std::size_t>(n));
    }
}

void WriteFramed(int fd, std::string_view message) {
    WriteAll(fd, ChannelMessage(message));
}

class PipeWorld final : public RelayWorld {
  public:
    explicit PipeWorld(fs::path dir) : dir_(std::move(dir)) {}

    void Send(ConnectionId connection, std::string message) override {
        Peer& peer = machines[connection];
        if (!peer.open) return;
        // Noted when the relay sends it, even if the message is then held back.
        peer.welcomed = peer.welcomed || message.starts_with("welcome");
        if (message.starts_with("grant ")) grantsQueued.push_back(message);
        if (peer.held)
            peer.heldBack.push_back(std::move(message));
        else
            WriteFramed(peer.fd, message);
    }
    // Shutdown rather than close, because children forked later hold copies of this descriptor
    // that would keep the connection up. The relay hears of the closing from the main loop or the
    // peer's handler, not from inside this call.
    void Close(ConnectionId connection) override {
        Peer& peer = machines[connection];
        if (peer.open) ::shutdown(peer.fd, SHUT_RDWR);
        peer.open = false;
    }
    // Writes block until the socket has taken the bytes, so no backlog is reported.
    std::size_t Queued(ConnectionId) override { return 0; }
    bool StartReferee(const std::string& room, const std::string& header) override {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return false;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
            // Does not return, so the child never runs on into the parent's code below.
            RefereeChild(ends[1], header, dir_ / "referee.kovrec");
        }
        ::close(ends[1]);
        Peer& peer = referees[room];
        peer.fd = ends[0];
        peer.pid = pid;
        // The machines after the opener need this code in their first message; until it is set
        // none of them enters.
        code = room;
        return true;
    }
    void ToReferee(const std::string& room, std::string message) override {
        // The contains check comes first because operator[] would add an empty Peer for an unknown
        // room.
        if (referees.contains(room) && referees[room].open) WriteFramed(referees[room].fd, message);
    }
    void StopReferee(const std::string& room) override {
        // The peer stays open here; the main loop reads the end of its stream and then reports
        // RefereeEnded.
        if (referees.contains(room) && referees[room].open) ::kill(referees[room].pid, SIGTERM);
    }
    void Note(const std::string& line) override { notes.push_back(line); }

    std::map<ConnectionId, Peer> machines;
    std::map<std::string, Peer> referees;
    std::vector<std::string> notes;
    std::vector<std::string> grantsQueued; // sent to any machine: every one hears of each grant
    std::string code;
    std::uint64_t logMark = 0; // how far the log goes

  private:
    fs::path dir_;
};

// Reads what came on peer, and hands each whole message to take; false once it has closed.
bool ReadPeer(Peer& peer, const std::function<void(const std::string&)>& take) {
    // One read for each time poll reports the socket, so a talkative peer cannot keep the others
    // waiting. The read may complete several messages or none; a rest stays in the buffer.
    char bytes[64 * 1024];
    const ssize_t n = ::read(peer.fd, bytes, sizeof bytes);
    if (n <= 0) return false;
    peer.buffer.append(bytes, static_cast<std::size_t>(n));
    bool broken = false;
    while (std::optional<std::string> message = TakeChannelMessage(peer.buffer, broken)) take(*message);
    // A stream marked broken is treated like a closed one, after the messages before the break
    // have been handed on.
    return !broken;
}

} // namespace

PipeRoomResult PlayPipeRoom(const std::vector<PipeMachine>& machines, std::uint32_t seed, const fs::path& dir,
                            RelaySettings settings) {
    std::fflush(nullptr); // the children must not write the parent's buffers again
    // A machine that has gone while a message was on its way to it is no signal to stop.
    const auto previousPipe = ::signal(SIGPIPE, SIG_IGN);
    settings.build = ThisBuild(KOVREL_GAME_DIR);
    // The scripted host's clock is virtual: its machines send as fast as the processor lets them.
    settings.messagesPerSecond = 1 << 30;
    MemoryRoomStore store;
    PipeWorld world(dir);
    Relay relay(store, world, settings);
    const auto start = RelayClock::now();

    std::size_t entered = 0;
    const auto enter = [&](std::size_t i) {
        const PipeMachine& machine = machines[i];
        // The first machine opens the room and sends the game's header with it; a later one named
        // Ann sends "join 1 CODE desktop Ann", or "watch" in place of "join", with the room's code
        // for CODE.
        const std::string first = i == 0 ? "open 1 desktop " + machine.name + "\n" + OpenerHeader(seed)
                                         : std::string(machine.watch ? "watch" : "join") + " 1 " +
                                               world.code + " desktop " + machine.name;
        int ends[2];
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
            MachineChild(ends[1], first, machine.script, dir / ("machine-" + std::to_string(i + 1)));
        }
        ::close(ends[1]);
        // Connections count from 1 like the output files: the opener is connection 1 and writes
        // machine-1.
        const auto id = static_cast<ConnectionId>(i + 1);
        Peer& peer = world.machines[id];
        peer.fd = ends[0];
        peer.pid = pid;
        peer.held = i == 0; // the opener waits for those who join before it begins
        relay.Opened(id, "127.0.0.1", RelayClock::now());
        ++entered;
    };
    enter(0);

    for (;;) {
        // Machines enter strictly in the order given: one with after 0 listed behind one with
        // after 500 waits for mark 500 too.
        while (entered < machines.size() && !world.code.empty() &&
               (machines[entered].after == 0 || world.logMark >= machines[entered].after))
            enter(entered);
        // Those who join at once are in, and the players among them have been given their seats (which
        // the opener writes once it plays): the opener begins, and the game reaches their screens only
        // when they hold them.
        bool joinersIn = true;
        for (std::size_t i = 1; i < entered; ++i) {
            // A grant is recognised by its ending, " 2\n" for the second machine; the leading
            // space keeps machine 12 from matching.
            const std::string machine = " " + std::to_string(i + 1) + "\n";
            const bool seated =
                machines[i].watch || std::any_of(world.grantsQueued.begin(), world.grantsQueued.end(),
                                                 [&](const std::string& g) { return g.ends_with(machine); });
            // Machines that enter later do not count, and a watcher needs only its welcome, as it
            // gets no seat.
            joinersIn = joinersIn && (machines[i].after != 0 || (world.machines[i + 1].welcomed && seated));
        }
        Peer& opener = world.machines[1];
        // Joiners being in is not enough: the next machine, if there is one, must also be a late
        // one. With after values 0, 0 and 500 the opener is released once the second machine is
        // seated, without waiting for the third.
        if (opener.held && joinersIn && entered > 0 &&
            (entered == machines.size() || machines[entered].after != 0)) {
            // In one write, so that the opener has it all when its welcome comes.
            opener.held = false;
            std::string framed;
            for (const std::string& message : opener.heldBack) framed += ChannelMessage(message);
            opener.heldBack.clear();
            WriteAll(opener.fd, framed);
        }

        // The two lists run in parallel: handlers[i] serves the socket in ready[i]. Both are built
        // anew on each pass, as peers come and go.
        std::vector<pollfd> ready;
        std::vector<std::function<void()>> handlers;
        for (auto& [id, peer] : world.machines) {
            if (!peer.open && !peer.closedTold) {
                // Here the relay learns of connections it closed itself through PipeWorld::Close.
                peer.closedTold = true;
                relay.Closed(id, RelayClock::now());
            }
            if (!peer.open) continue;
            ready.push_back({peer.fd, POLLIN, 0});
            // The reference to peer stays good while handlers run, even if one of them starts a
            // referee: a std::map does not move its elements.
            handlers.emplace_back([&relay, id = id, &peer = peer] {
                if (!ReadPeer(peer, [&](const std::string& message) {
                        relay.Received(id, message, RelayClock::now());
                    })) {
                    peer.open = false;
                    if (!peer.closedTold) relay.Closed(id, RelayClock::now());
                    peer.closedTold = true;
                    ::close(peer.fd);
                }
            });
        }
        for (auto& [code, peer] : world.referees) {
            if (!peer.open) continue;
            ready.push_back({peer.fd, POLLIN, 0});
            handlers.emplace_back([&relay, &world, code = code, &peer = peer] {
                const auto take = [&](const std::string& message) {
                    // The frame starts after the four characters of "log\n". Its mark only ever
                    // raises logMark, which lets the late machines in; the message itself still
                    // goes to the relay.
                    if (message.starts_with("log\n")) {
                        GameFrame frame;
                        std::size_t pos = 4;
                        std::string error;
                        if (ReadFrame(message, pos, frame, error))
                            world.logMark = std::max(world.logMark, frame.mark);
                    }
                    relay.FromReferee(code, message, RelayClock::now());
                };
                if (!ReadPeer(peer, take)) {
                    peer.open = false;
                    relay.RefereeEnded(code, RelayClock::now());
                }
            });
        }
        // Nobody is left to listen to and nobody is still to enter. The poll below waits at most
        // 20 ms, so that ticks, late entries and the time limit are seen to even when the sockets
        // are silent.
        if (ready.empty() && entered == machines.size()) break;
        ::poll(ready.data(), ready.size(), 20);
        // Hang-ups and errors go to the handler as well, where the read finds the end of the
        // stream.
        for (std::size_t i = 0; i < ready.size(); ++i)
            if ((ready[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) handlers[i]();
        relay.Tick(RelayClock::now());
        if (RelayClock::now() - start > RoomLimit) {
            // No child is waited for before the loop ends, so a pid here cannot have passed to
            // another process, even if its child has already exited.
            for (auto& [id, peer] : world.machines) ::kill(peer.pid, SIGKILL);
            for (auto& [code, peer] : world.referees) ::kill(peer.pid, SIGKILL);
            world.notes.push_back("the room did not end in time");
            break;
        }
    }
    // This must come before the files are read, since the machines write them just before they
    // exit.
    for (auto& [id, peer] : world.machines) ::waitpid(peer.pid, nullptr, 0);
    for (auto& [code, peer] : world.referees) ::waitpid(peer.pid, nullptr, 0);
    ::signal(SIGPIPE, previousPipe);

    PipeRoomResult result;
    for (std::size_t i = 0; i < machines.size(); ++i) {
        const fs::path base = dir / ("machine-" + std::to_string(i + 1));
        result.machines.push_back(ReadLog(base.string() + ".kovrec"));
        result.ends.push_back(FileText(base.string() + ".end"));
    }
    result.referee = ReadLog(dir / "referee.kovrec");
    result.notes = world.notes;
    return result;
}

// Pairs each hash entry's index with its value, in recording order, so two recordings can be
// compared directly.
std::vector<std::pair<std::uint64_t, std::int64_t>> HashesOf(const Recording& recording) {
    std::vector<std::pair<std::uint64_t, std::int64_t>> hashes;
    for (const RecordedEntry& entry : recording.entries)
        if (entry.kind == EntryKind::Hash) hashes.emplace_back(entry.index, entry.a);
    return hashes;
}

} // namespace kovrel
