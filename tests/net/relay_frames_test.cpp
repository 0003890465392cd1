// What kovrel-relay does with messages no honest machine sends, over real WebSockets on 127.0.0.1: each
// is dropped with one line on the relay's standard error, its connection is closed where the rule says
// so, and a machine in another room sees nothing of it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hosts/record/recorder.h"
#include "net/frames.h"
#include "netplay/websocket_link.h"
#include "support/case_name.h"
#include "support/temp_folder.h"

namespace kovrel {

namespace {

using namespace std::chrono_literals;

// kovrel-relay on 127.0.0.1 and a free port, for one case.
class RelayProcess {
  public:
    explicit RelayProcess(const ScratchFolder& folder) : notes_(folder.path / "relay.err") {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        const std::string program = std::string(KOVREL_GAME_DIR) + "/kovrel-relay";
        std::vector<std::string> words = {program,     "--dir",        KOVREL_GAME_DIR,
                                          "--address", "127.0.0.1",    "--port",
                                          "0",         "--recordings", folder.path.string()};
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, notes_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        for (char c = 0; ::read(out[0], &c, 1) == 1 && c != '\n';) line += c;
        ::close(out[0]);
        port_ = static_cast<unsigned short>(std::stoi(line.substr(line.rfind(':') + 1)));
    }
    ~RelayProcess() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    RelayProcess(const RelayProcess&) = delete;
    RelayProcess& operator=(const RelayProcess&) = delete;

    unsigned short Port() const { return port_; }
    std::string Notes() const { return FileText(notes_); }
    // Waits (ten seconds at most) for a line of the relay's that holds text.
    bool Noted(const std::string& text) const {
        for (int i = 0; i < 1000; ++i) {
            if (Notes().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

  private:
    std::filesystem::path notes_;
    pid_t pid_ = 0;
    unsigned short port_ = 0;
};

// A machine's end of a WebSocket, the protocol's messages as they come.
class Client {
  public:
    Client(const RelayProcess& relay, const std::string& first)
        : link_(std::vector<RelayAddress>{{"127.0.0.1", relay.Port()}}) {
        std::string reason;
        connected_ = link_.Connect(first, 5000, reason);
    }
    bool Connected() const { return connected_ && link_.Connected(); }
    void Send(std::string message) { link_.Send(std::move(message)); }
    // The next message (five seconds at most), or nothing.
    std::optional<std::string> Next() {
        for (int i = 0; i < 50; ++i) {
            if (auto message = link_.Take()) return message;
            link_.Wait(100);
        }
        return std::nullopt;
    }
    // The messages that come within a moment.
    std::vector<std::string> Drain() {
        std::vector<std::string> messages;
        for (int i = 0; i < 5; ++i) {
            while (auto message = link_.Take()) messages.push_back(*message);
            link_.Wait(50);
        }
        return messages;
    }
    // Waits (five seconds at most) for the relay to close the connection.
    bool Closed() {
        for (int i = 0; i < 500 && link_.Connected(); ++i) std::this_thread::sleep_for(10ms);
        return !link_.Connected();
    }

  private:
    WebSocketLink link_;
    bool connected_ = false;
};

std::string OpenMessage(const std::string& name = "Alice") {
    RecordingHeader header = NewRecordingHeader(KOVREL_GAME_DIR, 1);
    return "open 1 desktop " + name + "\n" + HeaderText(header);
}

// Opens a room; its code.
std::string OpenRoom(Client& opener) {
    const std::string welcome = opener.Next().value_or("");
    EXPECT_TRUE(welcome.starts_with("welcome 1 "));
    const MessageHead head = ReadHead(welcome);
    return head.words.size() == 5 ? std::string(head.words[2]) : std::string();
}

struct BadCase {
    const char* name;
    bool inRoom; // sent by a machine that joined a room as a player, else as a first message
    int copies;  // how many times it is sent
    std::string (*message)(const std::string& code, int copy);
    const char* noted; // what the relay's line says
    bool closes;       // the connection is closed for it
};

const BadCase BadCases[] = {
    {"NotTheProtocol", false, 1, [](const std::string&, int) { return std::string("GET / HTTP/1.1\n"); },
     "a first message that is not open, join, watch or back", true},
    {"AnotherVersion", false, 1,
     [](const std::string&, int) { return std::string("join 9 ABCDEFGHJK desktop Bob"); },
     "refused: protocol 9", true},
    {"NoSuchRoom", false, 1,
     [](const std::string&, int) { return std::string("join 1 ABCDEFGHJK desktop Bob"); },
     "refused: no room ABCDEFGHJK", true},
    {"AControlCharacterInTheName", false, 1,
     [](const std::string& code, int) { return "join 1 " + code + " desktop Bo\tb"; },
     "a join without its room, kind and name", true},
    {"AHeaderOfAnotherBuild", false, 1,
     [](const std::string&, int) {
         std::string open = OpenMessage();
         return open.replace(open.find("build ") + 6, 16, "0000000000000000");
     },
     "another build", true},
    {"ABackWithAForgedToken", false, 1,
     [](const std::string& code, int) { return "back 1 " + code + " 0123456789abcdef0123456789abcdef 0"; },
     "a back that names no machine", true},
    {"Oversized", true, 1,
     [](const std::string&, int) { return "r 0 0\n" + std::string(70 * 1024, 'x') + "\n. 0\n"; },
     "larger than 64 KiB", true},
    {"Malformed", true, 1,
     [](const std::string&, int) { return std::string("g 0 0\nthis is no entry\n. 0\n"); },
     "dropped: not an entry", false},
    {"AHashThatIsNotAHash", true, 1,
     [](const std::string&, int) { return std::string("r 0 0\n1 h 12zz56aa\n. 1\n"); }, "is not a number",
     false},
    {"InputForASeatNotHeld", true, 1,
     [](const std::string&, int) { return std::string("g 0 0\n1 k 13\n. 1\n"); },
     "input for a seat it does not hold", false},
    {"AfterTheLogsEnd", true, 1,
     [](const std::string&, int) { return std::string("g 500 0\n1 k 13\n. 501\n"); },
     "a frame after call 500", false},
    {"HashesOutOfOrder", true, 2,
     [](const std::string&, int copy) { return "r 0 0\n. " + std::to_string(900 - 100 * copy) + "\n"; },
     "hashes out of order", false},
    {"TooManyMessagesASecond", true, 260, [](const std::string&, int) { return std::string("r 0 0\n. 0\n"); },
     "too many messages a second", true},
};

class RelayRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(RelayRefuses, DropsItNotesItAndKeepsOtherRoomsAsTheyWere) {
    const BadCase& c = GetParam();
    const ScratchFolder folder(std::string("relay-frames-") + c.name);
    const RelayProcess relay(folder);
    Client other(relay, OpenMessage("Odile"));
    OpenRoom(other);
    // Its referee has given the opener its seats (slowly, in a sanitizer's build): what the other room's
    // machine hears from now on is not its own room's.
    for (std::optional<std::string> message; !(message && message->find(" s 1 1\n") != std::string::npos);)
        ASSERT_TRUE(message = other.Next()) << relay.Notes();
    Client opener(relay, OpenMessage());
    const std::string code = OpenRoom(opener);
    other.Drain();
    std::unique_ptr<Client> bad;
    if (c.inRoom) {
        bad = std::make_unique<Client>(relay, "join 1 " + code + " desktop Bob");
        const std::string welcome = bad->Next().value_or("");
        ASSERT_TRUE(welcome.starts_with("welcome 1 " + code + " 2 ")) << welcome << relay.Notes();
        bad->Drain();
        for (int i = 0; i < c.copies; ++i) bad->Send(c.message(code, i));
    } else {
        bad = std::make_unique<Client>(relay, c.message(code, 0));
    }
    EXPECT_TRUE(relay.Noted(c.noted)) << relay.Notes();
    if (c.closes) {
        EXPECT_TRUE(bad->Closed()) << relay.Notes();
    } else { // it still hears its room: of the next machine that comes in
        const Client newcomer(relay, "watch 1 " + code + " desktop Nora");
        bool heard = false;
        while (!heard) {
            const std::optional<std::string> message = bad->Next();
            if (!message) break;
            heard = message->starts_with("who\n") && message->find("Nora") != std::string::npos;
        }
        EXPECT_TRUE(heard) << relay.Notes();
    }
    // The machine of the other room heard nothing of it, and is still in its room.
    const std::vector<std::string> heard = other.Drain();
    EXPECT_TRUE(heard.empty()) << heard.front();
    EXPECT_TRUE(other.Connected());
}

INSTANTIATE_TEST_SUITE_P(Relay, RelayRefuses, ::testing::ValuesIn(BadCases), CaseName);

// An address that opens one room too many, or connects once too often, is refused that one.
TEST(RelayLimits, RoomsAndConnectionsFromOneAddress) {
    const ScratchFolder folder("relay-limits");
    const RelayProcess relay(folder);
    std::vector<std::unique_ptr<Client>> rooms;
    std::string code;
    for (int i = 0; i < 8; ++i) {
        rooms.push_back(std::make_unique<Client>(relay, OpenMessage()));
        code = OpenRoom(*rooms.back());
        ASSERT_FALSE(code.empty()) << i;
    }
    Client ninth(relay, OpenMessage());
    EXPECT_EQ(ninth.Next().value_or(""), "bye trop de salles ouvertes depuis cette adresse");
    EXPECT_TRUE(relay.Noted("too many rooms opened from one address"));
    EXPECT_TRUE(ninth.Closed());
    // Eight openers and 24 watchers make 32 connections: the next one is closed, and it alone.
    std::vector<std::unique_ptr<Client>> watchers;
    for (int i = 0; i < 24; ++i) {
        watchers.push_back(std::make_unique<Client>(relay, "watch 1 " + code + " desktop W"));
        ASSERT_TRUE(watchers.back()->Next().value_or("").starts_with("welcome")) << i;
    }
    Client oneTooMany(relay, "watch 1 " + code + " desktop W");
    EXPECT_TRUE(relay.Noted("too many connections from one address")) << relay.Notes();
    EXPECT_TRUE(oneTooMany.Closed());
    EXPECT_TRUE(rooms.front()->Connected());
    EXPECT_TRUE(watchers.back()->Connected());
}

// Rooms cannot be found by trying codes: an address that names ten rooms that are not there in a
// minute is refused the next one, even a room that is there; opening rooms it may still.
TEST(RelayLimits, AnAddressThatTriesCodesWaits) {
    const ScratchFolder folder("relay-misses");
    const RelayProcess relay(folder);
    Client opener(relay, OpenMessage());
    const std::string code = OpenRoom(opener);
    for (int i = 0; i < 10; ++i) {
        Client guess(relay, "join 1 ABCDEFGHJ" + std::string(1, "23456789AB"[i]) + " desktop Eve");
        EXPECT_TRUE(guess.Next().value_or("").starts_with("bye il n'y a pas de salle")) << i;
    }
    Client right(relay, "join 1 " + code + " desktop Eve");
    EXPECT_EQ(right.Next().value_or(""), "bye trop d'essais depuis cette adresse : attendez une minute");
    EXPECT_TRUE(relay.Noted("too many rooms tried from one address"));
    Client another(relay, OpenMessage("Eve"));
    EXPECT_FALSE(OpenRoom(another).empty());
}

} // namespace

} // namespace kovrel
