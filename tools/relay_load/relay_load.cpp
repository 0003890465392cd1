// kovrel-relay-load: plays many rooms at once through relay nodes. Each room is one machine replaying a
// recorded game in real time (as its player stood at each wait point), with watchers on another node;
// when a node stops, its machines come back on the next node of the list and go on. At the end it says
// what went through and how long the log took to reach the machines.
//
//   kovrel-relay-load --relay HOST:PORT[,HOST:PORT...] [--rooms N] [--watchers N] [--seconds N]
//                     [--speed X] [--games N] [--dir GAME_DIR] [--frames DIR] RECORDING...
//
// --speed X plays the recordings X times faster than their players did; --games N ends once N games
// have ended rather than after --seconds, each room playing one game; --frames DIR plays the frames
// kovrel-net-figures --frames wrote there (those of the lockstep core, one a displayed frame) rather
// than one frame a wait point.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "net/frames.h"
#include "relay_load/load_frames.h"
#include "relay_load/load_socket.h"

namespace kovrel {
namespace {

using Clock = std::chrono::steady_clock;

struct Relay {
    std::string host;
    unsigned short port = 0;
};

struct Options {
    std::vector<Relay> relays;
    int rooms = 10;
    int watchers = 1;
    double seconds = 10;
    double speed = 1;
    long games = 0; // stop once this many games have ended (0: at the time given)
    std::string dir = KOVREL_GAME_DIR;
    std::vector<std::string> recordings;
    std::string framesDir; // RECORDING's frames as the lockstep core sends them, from DIR/NAME.frames
};

struct Game {
    std::string header; // the open message's body
    std::vector<TimedFrame> frames;
    bool ends = false; // the game ends by itself (rather than by its window's close button)
};

std::string FileText(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string text;
    if (file != nullptr) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// What every room adds up.
struct Tally {
    std::vector<double> echo;     // a frame sent, to its log item back at the speaker
    std::vector<double> watcher;  // the same log item at a watcher on another node, beyond the speaker
    std::vector<double> comeback; // the speaker's connection lost, to its next frame in the log
    long frames = 0, entries = 0, items = 0, games = 0, refusals = 0, differs = 0, lost = 0;
    std::vector<std::string> notes;
};

class Room {
  public:
    Room(boost::asio::io_context& io, const Options& options, const Game& game, std::size_t index,
         Tally& tally)
        : io_(io), options_(options), game_(game), index_(index), relay_(index), tally_(tally), timer_(io) {}

    void Start() { Connect("open 1 desktop Charge\n" + game_.header); }
    bool Over() const { return over_; }

  private:
    struct Mark {
        Clock::time_point sent, speaker, watcher;
        bool echoed = false, watched = false, counted = false;
    };

    void Connect(std::string first) {
        const Relay& relay = options_.relays[relay_ % options_.relays.size()];
        speaker_ = std::make_unique<LoadSocket>(
            io_, relay.host, relay.port,
            LoadSocket::Events{[this](std::string& message) { FromRelay(message); },
                               [this](const std::string& why) { Dropped(why); }},
            Source());
        speaker_->Start(std::move(first));
    }

    // Each room's machines come from an address of its own on the loopback network (127.1.0.1 on), as
    // people's machines would: the relay's limits for one address hold for each.
    std::string Source() const {
        if (options_.relays.front().host.rfind("127.", 0) != 0) return {};
        return "127.1." + std::to_string(index_ / 250) + "." + std::to_string(1 + index_ % 250);
    }

    void FromRelay(const std::string& message) {
        if (std::getenv("KOVREL_LOAD_TRACE")) std::fprintf(stderr, "<< %s\n", message.substr(0, 80).c_str());
        const MessageHead head = ReadHead(message);
        if (head.words.empty()) return;
        if (head.words[0] == "welcome" && head.words.size() == 5) return Welcomed(head);
        if (head.words[0] == "log") return Logged(message, true);
        if (head.words[0] == "differs") ++tally_.differs;
        if (head.words[0] == "bye") {
            ++tally_.refusals;
            tally_.notes.push_back(std::string(head.rest.empty() ? message : head.rest));
        }
    }

    void Welcomed(const MessageHead& head) {
        const bool again = !code_.empty();
        welcomed_ = true;
        code_ = head.words[2];
        token_ = head.words[4];
        if (again) { // back after a node stopped: the frames the room did not keep go again
            next_ = 0;
            while (next_ < game_.frames.size() && marks_[game_.frames[next_].mark].echoed) ++next_;
            return Send();
        }
        start_ = Clock::now();
        for (int i = 0; i < options_.watchers; ++i) Watch();
        Send();
    }

    void Watch() {
        const Relay& relay = options_.relays[(relay_ + 1) % options_.relays.size()];
        auto watcher = std::make_unique<LoadSocket>(io_, relay.host, relay.port,
                                                    LoadSocket::Events{[this](std::string& message) {
                                                                           if (message.starts_with("log"))
                                                                               Logged(message, false);
                                                                       },
                                                                       [](const std::string&) {}},
                                                    Source());
        watcher->Start("watch 1 " + code_ + " desktop Regard");
        watchers_.push_back(std::move(watcher));
        watchStart_ = Clock::now();
    }

    // The log's frames up to their marks came to the speaker or to a watcher.
    void Logged(const std::string& message, bool speaker) {
        std::uint64_t position = 0;
        std::vector<LogItem> items;
        std::string error;
        if (!ReadLogMessage(message, position, items, error)) return;
        const Clock::time_point now = Clock::now();
        if (speaker) {
            tally_.items +=
                static_cast<long>(std::max<std::uint64_t>(have_, position + items.size()) - have_);
            have_ = std::max<std::uint64_t>(have_, position + items.size());
        }
        bool ended = false;
        for (const LogItem& item : items) {
            if (!item.frame) continue;
            for (auto it = marks_.begin(); it != marks_.end() && it->first <= item.frame->mark; ++it)
                Reached(it->second, speaker, now);
            for (const RecordedEntry& entry : item.frame->entries)
                ended = ended || entry.kind == EntryKind::End;
        }
        // Over when the game ended, or when the recording had nothing more (its window was closed).
        const bool allBack = !game_.ends && !game_.frames.empty() && marks_[game_.frames.back().mark].echoed;
        if (speaker && (ended || allBack)) End(ended);
    }

    void Reached(Mark& mark, bool speaker, Clock::time_point now) {
        if (mark.sent == Clock::time_point{}) return;
        if (speaker && !mark.echoed) {
            mark.echoed = true;
            mark.speaker = now;
            tally_.echo.push_back(Ms(now - mark.sent));
            if (!live_) { // for tests that act in the middle of a game
                live_ = true;
                std::fprintf(stderr, "room %s: live\n", code_.c_str());
            }
            if (comebackFrom_) {
                tally_.comeback.push_back(Ms(now - *comebackFrom_));
                comebackFrom_.reset();
            }
        } else if (!speaker && !mark.watched && mark.sent > watchStart_) {
            mark.watched = true;
            mark.watcher = now;
        }
        if (mark.echoed && mark.watched && !mark.counted) {
            mark.counted = true;
            tally_.watcher.push_back(Ms(mark.watcher - mark.speaker));
        }
    }

    // Frames go only on a welcomed connection: a relay that is still finding the room of a machine come
    // back (taking it over from Redis) refuses one that sends on without waiting for its welcome.
    void Send() {
        if (!welcomed_) return;
        const double elapsed = Ms(Clock::now() - start_) * options_.speed;
        while (next_ < game_.frames.size() && static_cast<double>(game_.frames[next_].dueMs) <= elapsed) {
            const TimedFrame& frame = game_.frames[next_++];
            Mark& mark = marks_[frame.mark];
            if (mark.sent == Clock::time_point{}) {
                ++tally_.frames;
                mark.sent = Clock::now();
                tally_.entries +=
                    static_cast<long>(std::count(frame.text.begin(), frame.text.end(), '\n')) - 2;
            }
            speaker_->Send(frame.text);
        }
        if (next_ >= game_.frames.size()) return;
        const double wait = (static_cast<double>(game_.frames[next_].dueMs) - elapsed) / options_.speed;
        timer_.expires_after(std::chrono::microseconds(static_cast<long>(std::max(wait, 5.0) * 1000)));
        timer_.async_wait([this](boost::system::error_code ec) {
            if (!ec) Send();
        });
    }

    void Dropped(const std::string& why) {
        if (over_) return;
        // A frame's time that came with the connection's end still runs Send from the queue: cancel
        // stops only a timer that has not fired yet.
        timer_.cancel();
        welcomed_ = false;
        if (code_.empty() || token_ == "-") {
            tally_.notes.push_back("a room could not open: " + why);
            over_ = true;
            return;
        }
        ++tally_.lost;
        if (std::getenv("KOVREL_LOAD_TRACE"))
            std::fprintf(stderr, "room %s: lost: %s\n", code_.c_str(), why.c_str());
        comebackFrom_ = Clock::now();
        ++relay_; // the next node of the list
        Connect("back 1 " + code_ + " " + token_ + " " + std::to_string(have_));
    }

    void End(bool gameOver) {
        if (over_) return;
        over_ = true;
        if (gameOver) ++tally_.games;
        std::fprintf(stderr, "room %s: %s\n", code_.c_str(),
                     gameOver ? "its game is over" : "all its frames are back");
        timer_.cancel();
        speaker_->Send("bye\n");
        for (auto& watcher : watchers_) watcher->Close();
    }

    boost::asio::io_context& io_;
    const Options& options_;
    const Game& game_;
    std::size_t index_; // the room's number, from 0
    std::size_t relay_;
    Tally& tally_;
    boost::asio::steady_timer timer_;
    std::unique_ptr<LoadSocket> speaker_;
    std::vector<std::unique_ptr<LoadSocket>> watchers_;
    std::string code_, token_;
    Clock::time_point start_, watchStart_;
    std::size_t next_ = 0;
    std::uint64_t have_ = 0;
    std::map<std::uint64_t, Mark> marks_;
    std::optional<Clock::time_point> comebackFrom_;
    bool over_ = false;
    bool live_ = false;
    bool welcomed_ = false; // on the speaker's present connection
};

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

void Say(const char* what, const std::vector<double>& values) {
    if (values.empty()) return std::printf("%s: none\n", what), void();
    std::printf("%s: median %.3f ms, 99%% %.3f ms, most %.3f ms (%zu)\n", what, Percentile(values, 0.5),
                Percentile(values, 0.99), Percentile(values, 1.0), values.size());
}

bool ReadOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--relay" && more) {
            const std::string list = argv[++i];
            for (std::size_t pos = 0; pos <= list.size();) {
                const std::size_t end = std::min(list.find(',', pos), list.size());
                const std::string one = list.substr(pos, end - pos);
                const std::size_t colon = one.rfind(':');
                if (colon == std::string::npos) return false;
                options.relays.push_back(
                    {one.substr(0, colon), static_cast<unsigned short>(std::stoi(one.substr(colon + 1)))});
                pos = end + 1;
            }
        } else if (arg == "--rooms" && more) {
            options.rooms = std::stoi(argv[++i]);
        } else if (arg == "--watchers" && more) {
            options.watchers = std::stoi(argv[++i]);
        } else if (arg == "--seconds" && more) {
            options.seconds = std::stod(argv[++i]);
        } else if (arg == "--games" && more) {
            options.games = std::stol(argv[++i]);
        } else if (arg == "--speed" && more) {
            options.speed = std::stod(argv[++i]);
        } else if (arg == "--dir" && more) {
            options.dir = argv[++i];
        } else if (arg == "--frames" && more) {
            options.framesDir = argv[++i];
        } else if (!arg.starts_with("--")) {
            options.recordings.push_back(arg);
        } else {
            return false;
        }
    }
    return !options.relays.empty() && !options.recordings.empty() && options.rooms > 0 && options.speed > 0;
}

int Run(int argc, char** argv) {
    Options options;
    if (!ReadOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: kovrel-relay-load --relay HOST:PORT[,HOST:PORT...] [--rooms N] [--watchers N] "
                     "[--seconds N] [--speed X] [--games N] [--dir GAME_DIR] [--frames DIR] RECORDING...\n");
        return 2;
    }
    const BuildIdentity here = ThisBuild(options.dir);
    std::vector<Game> games;
    for (const std::string& path : options.recordings) {
        Recording recording;
        std::string error;
        if (!ReadRecording(FileText(path), recording, error)) {
            std::fprintf(stderr, "kovrel-relay-load: %s: %s\n", path.c_str(), error.c_str());
            return 2;
        }
        const bool closed =
            std::any_of(recording.entries.begin(), recording.entries.end(),
                        [](const RecordedEntry& entry) { return entry.kind == EntryKind::Close; });
        std::vector<TimedFrame> frames;
        if (options.framesDir.empty()) {
            frames = SpeakerFrames(recording);
        } else {
            const std::string name = options.framesDir + "/" + path.substr(path.rfind('/') + 1) + ".frames";
            if (!ReadTimedFrames(FileText(name), frames) || frames.empty()) {
                std::fprintf(stderr, "kovrel-relay-load: %s: no frames\n", name.c_str());
                return 2;
            }
        }
        games.push_back({HeaderText(HeaderHere(recording.header, here)), std::move(frames),
                         recording.complete && !closed});
    }

    boost::asio::io_context io;
    Tally tally;
    std::vector<std::unique_ptr<Room>> rooms;
    std::size_t started = 0;
    const auto begin = Clock::now();
    const auto deadline = begin + std::chrono::milliseconds(static_cast<long>(options.seconds * 1000));
    // Rooms begin spread over the first second, and each that ends is followed by another.
    const auto StartRoom = [&](std::size_t slot) {
        rooms[slot] = std::make_unique<Room>(io, options, games[started % games.size()], started, tally);
        ++started;
        rooms[slot]->Start();
    };
    rooms.resize(static_cast<std::size_t>(options.rooms));
    for (std::size_t slot = 0; slot < rooms.size(); ++slot) {
        io.restart();
        io.run_for(std::chrono::milliseconds(1000 / options.rooms));
        StartRoom(slot);
    }
    while (Clock::now() < deadline && (options.games == 0 || tally.games < options.games)) {
        io.restart();
        io.run_for(std::chrono::milliseconds(20));
        for (std::size_t slot = 0; slot < rooms.size(); ++slot)
            if (rooms[slot]->Over() && Clock::now() < deadline && options.games == 0) StartRoom(slot);
    }
    const double seconds = Ms(Clock::now() - begin) / 1000;
    std::printf("rooms at once: %d, rooms played: %zu, games ended: %ld, over %.1f s\n", options.rooms,
                started, tally.games, seconds);
    std::printf("frames sent: %ld (%.0f a second), entries: %ld (%.0f a second), log items back: %ld\n",
                tally.frames, static_cast<double>(tally.frames) / seconds, tally.entries,
                static_cast<double>(tally.entries) / seconds, tally.items);
    Say("frame to the speaker's log", tally.echo);
    Say("log at a watcher on another node, beyond the speaker", tally.watcher);
    if (tally.lost > 0) Say("speaker's connection lost, to its next frame in the log", tally.comeback);
    std::printf("connections lost: %ld, refused: %ld, differs: %ld\n", tally.lost, tally.refusals,
                tally.differs);
    for (std::size_t i = 0; i < std::min<std::size_t>(tally.notes.size(), 5); ++i)
        std::printf("  %s\n", tally.notes[i].c_str());
    const bool clean = tally.differs == 0 && tally.notes.empty() &&
                       tally.comeback.size() == static_cast<std::size_t>(tally.lost);
    return clean ? 0 : 1;
}

} // namespace
} // namespace kovrel

int main(int argc, char** argv) {
    try {
        return kovrel::Run(argc, argv);
    } catch (const std::exception& error) { // a number that is not one, on the command line
        std::fprintf(stderr, "kovrel-relay-load: %s\n", error.what());
        return 2;
    }
}
