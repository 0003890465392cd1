// Relay nodes sharing rooms through Redis, with the rooms' referees played by the test: a machine may
// reach any node, a room outlives the node it began on, and a node without Redis serves nothing it
// cannot vouch for.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/record/recorder.h"
#include "net/frames.h"
#include "relay/shared_relay.h"
#include "support/event_loop.h"
#include "support/redis_server.h"

namespace kovrel {
namespace {

constexpr SharedRelayTimes Times{{300, 100, 60000, 1000}, {300, 100}};

// A node's server as the relay sees it: what each connection was sent, and the referees' messages.
struct FakeServer final : RelayWorld {
    std::map<ConnectionId, std::vector<std::string>> sent;
    std::set<ConnectionId> closed;
    std::map<std::string, std::vector<std::string>> referees; // code: what its referee was told
    std::vector<std::string> notes;

    void Send(ConnectionId connection, std::string message) override { sent[connection].push_back(message); }
    void Close(ConnectionId connection) override { closed.insert(connection); }
    std::size_t Queued(ConnectionId) override { return 0; }
    bool StartReferee(const std::string& code, const std::string&) override {
        referees[code];
        return true;
    }
    void ToReferee(const std::string& code, std::string message) override {
        referees[code].push_back(message);
    }
    void StopReferee(const std::string& code) override { referees.erase(code); }
    void Note(const std::string& line) override { notes.push_back(line); }
};

struct Node {
    FakeServer server;
    SharedRelay relay;
    Node(boost::asio::io_context& io, const RedisSettings& redis)
        : relay(io, redis, server, Settings(), Times) {
        relay.Start();
    }
    static RelaySettings Settings() {
        RelaySettings settings;
        settings.build = ThisBuild(KOVREL_GAME_DIR);
        return settings;
    }
    void Say(ConnectionId id, const std::string& message) { relay.Received(id, message, RelayClock::now()); }
    void Connect(ConnectionId id, const std::string& first) {
        relay.Opened(id, "127.0.0.1", RelayClock::now());
        Say(id, first);
    }
    // The referee writes a game frame into the log.
    void Log(const std::string& code, const std::string& frame) {
        relay.FromReferee(code, "log\n" + frame, RelayClock::now());
    }
    const std::vector<std::string>& To(ConnectionId id) { return server.sent[id]; }
};

std::string Frame(std::uint64_t base, std::uint64_t mark, std::int64_t key) {
    GameFrame frame;
    frame.base = base;
    frame.mark = mark;
    frame.entries.push_back({mark, 0, EntryKind::Character, key, 0});
    return FrameText(frame);
}

std::string OpenMessage() {
    RecordingHeader header = NewRecordingHeader(KOVREL_GAME_DIR, 7);
    header.date.clear();
    return "open 1 desktop Alice\n" + HeaderText(header);
}

// The words of a welcome: welcome 1 CODE MACHINE TOKEN.
std::vector<std::string> Welcome(const std::vector<std::string>& messages) {
    for (const std::string& message : messages)
        if (message.starts_with("welcome ")) {
            const MessageHead head = ReadHead(message);
            return {head.words.begin(), head.words.end()};
        }
    return {};
}

bool Holds(const std::vector<std::string>& messages, const std::string& text) {
    for (const std::string& message : messages)
        if (message.find(text) != std::string::npos) return true;
    return false;
}

class SharedRelayTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        first = std::make_unique<Node>(io, server.Settings());
        second = std::make_unique<Node>(io, server.Settings());
        ASSERT_TRUE(RunUntil(io, [&] { return first->relay.Up() && second->relay.Up(); }));
    }

    // Opens a room on the first node through connection 1: its code and the opener's token.
    std::pair<std::string, std::string> Open() {
        first->Connect(1, OpenMessage());
        const std::vector<std::string> welcome = Welcome(first->To(1));
        EXPECT_EQ(welcome.size(), 5u);
        return welcome.size() == 5 ? std::pair{welcome[2], welcome[4]} : std::pair{"", ""};
    }

    RedisServer server;
    boost::asio::io_context io;
    std::unique_ptr<Node> first, second;
};

TEST_F(SharedRelayTest, AMachineOnAnotherNodePlaysInTheRoomAndTheRoomOutlivesItsNode) {
    const auto [opened, token] = Open();
    const std::string code = opened; // lambdas below take it by reference
    first->Log(code, Frame(0, 3, 'a'));

    // A player and a watcher reach the second node: their messages go to the first, which holds it.
    second->Connect(7, "join 1 " + code + " browser Bruno");
    second->Connect(8, "watch 1 " + code + " browser Chloé");
    ASSERT_TRUE(
        RunUntil(io, [&] { return !Welcome(second->To(7)).empty() && !Welcome(second->To(8)).empty(); }));
    const std::vector<std::string> bruno = Welcome(second->To(7));
    EXPECT_EQ(bruno[3], "2");
    EXPECT_TRUE(Holds(second->To(7), Frame(0, 3, 'a'))); // the log so far came with the welcome
    EXPECT_EQ(Welcome(second->To(8))[4], "-");
    second->Say(7, Frame(3, 5, 'b'));
    ASSERT_TRUE(
        RunUntil(io, [&] { return Holds(first->server.referees[code], "from 2\n" + Frame(3, 5, 'b')); }));
    first->Log(code, Frame(3, 5, 'b'));
    ASSERT_TRUE(RunUntil(io, [&] { return Holds(second->To(8), Frame(3, 5, 'b')); }));
    EXPECT_TRUE(Holds(first->To(1), Frame(3, 5, 'b')));
    EXPECT_TRUE(second->server.referees.empty()); // one referee, on the room's node

    // The first node stops: it lets go of the room and every connection to it ends. A machine that
    // comes back to it meanwhile, or plays on, is not served there: the room would go on without Redis.
    bool stopped = false;
    first->relay.Stop([&] { stopped = true; });
    first->Connect(11, "back 1 " + code + " " + token + " 2");
    first->Say(1, Frame(5, 6, 'x'));
    ASSERT_TRUE(RunUntil(io, [&] { return stopped && second->server.closed.contains(7); }));
    EXPECT_TRUE(first->server.closed.contains(1));
    EXPECT_TRUE(first->server.closed.contains(11));
    EXPECT_TRUE(Welcome(first->To(11)).empty());
    EXPECT_FALSE(Holds(first->server.referees[code], Frame(5, 6, 'x')));
    ASSERT_TRUE(RunUntil(io, [&] { return second->server.closed.contains(8); }));
    first.reset();

    // Its players come back to the second node, which takes the room over from its log.
    second->Connect(9, "back 1 " + code + " " + token + " 2");
    second->Connect(10, "back 1 " + code + " " + bruno[4] + " 0");
    ASSERT_TRUE(
        RunUntil(io, [&] { return !Welcome(second->To(9)).empty() && !Welcome(second->To(10)).empty(); }));
    EXPECT_EQ(Welcome(second->To(9))[3], "1");
    EXPECT_EQ(Welcome(second->To(10))[3], "2");
    EXPECT_TRUE(Holds(second->To(10), Frame(0, 3, 'a')));
    EXPECT_FALSE(Holds(second->To(9), Frame(0, 3, 'a'))); // it had the first two items
    EXPECT_TRUE(Holds(second->To(9), Frame(3, 5, 'b')));
    const std::vector<std::string>& referee = second->server.referees[code];
    ASSERT_GE(referee.size(), 5u);
    EXPECT_EQ(referee[0], "resume");
    EXPECT_EQ(std::vector<std::string>(referee.begin() + 1, referee.begin() + 4),
              (std::vector<std::string>{"resumed 1 player", "resumed 2 player", "resumed 3 watcher"}));
    EXPECT_EQ(referee[4], "replay\n" + Frame(0, 3, 'a') + Frame(3, 5, 'b'));
    EXPECT_TRUE(Holds(referee, "here 1"));
    EXPECT_TRUE(Holds(referee, "here 2"));

    // And the game goes on there.
    second->Log(code, Frame(5, 8, 'c'));
    EXPECT_TRUE(Holds(second->To(9), Frame(5, 8, 'c')));
    EXPECT_TRUE(Holds(second->To(10), Frame(5, 8, 'c')));
}

TEST_F(SharedRelayTest, WithoutRedisANodeRefusesWhatItCannotVouchForAndItsOwnRoomsGoOn) {
    const auto [opened, token] = Open();
    const std::string code = opened; // lambdas below take it by reference
    second->Connect(7, "watch 1 " + code + " browser Bruno");
    ASSERT_TRUE(RunUntil(io, [&] { return !Welcome(second->To(7)).empty(); }));

    server.Stop();
    ASSERT_TRUE(RunUntil(
        io, [&] { return !first->relay.Up() && !second->relay.Up() && second->server.closed.contains(7); }));
    first->Connect(2, OpenMessage());
    second->Connect(8, "watch 1 " + code + " browser Chloé");
    EXPECT_TRUE(first->server.closed.contains(2));
    EXPECT_TRUE(Holds(first->To(2), "bye "));
    EXPECT_TRUE(second->server.closed.contains(8));
    EXPECT_TRUE(Welcome(second->To(8)).empty());
    first->Log(code, Frame(0, 3, 'a'));
    EXPECT_TRUE(Holds(first->To(1), Frame(0, 3, 'a')));

    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    ASSERT_TRUE(RunUntil(io, [&] { return first->relay.Up() && second->relay.Up(); }));
    second->Connect(9, "watch 1 " + code + " browser Chloé");
    // Served again, the frame played meanwhile included.
    ASSERT_TRUE(RunUntil(io, [&] { return Holds(second->To(9), Frame(0, 3, 'a')); }));
    EXPECT_EQ(Welcome(second->To(9))[3], "3");
    first->Connect(3, OpenMessage());
    EXPECT_FALSE(Welcome(first->To(3)).empty());
}

} // namespace
} // namespace kovrel
