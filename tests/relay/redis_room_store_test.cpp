// Rooms shared by relay nodes through Redis: written behind, held by one node at a time, taken over
// from their logs, and written again after Redis went away.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include "redis/redis_streams.h"
#include "relay/redis_room_store.h"
#include "support/case_name.h"
#include "support/event_loop.h"
#include "support/redis_server.h"

namespace kovrel {
namespace {

// Short holds, so that a node that stops without letting go loses its rooms soon.
constexpr RedisRoomTimes Times{300, 100, 60000, 0};

// A relay node's store, with what it said and the rooms it lost.
struct Node {
    std::vector<std::string> said, lost;
    RedisRoomStore store;
    Node(boost::asio::io_context& io, const RedisSettings& settings, RedisRoomTimes times = Times)
        : store(io, settings,
                {[this](const std::string& line) { said.push_back(line); },
                 [this](const std::string& code) { lost.push_back(code); }},
                times) {
        store.Start();
    }
};

class RedisRoomStoreTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        raw = std::make_unique<RedisClient>(io, server.Settings());
        first = std::make_unique<Node>(io, server.Settings());
        second = std::make_unique<Node>(io, server.Settings());
        raw->Start();
        ASSERT_TRUE(RunUntil(io, [&] { return raw->Up() && first->store.Up() && second->store.Up(); }));
    }

    RedisReply Call(const std::vector<std::string>& command) {
        RedisReply got;
        bool came = false;
        raw->Send(command, [&](RedisReply reply) { got = std::move(reply), came = true; });
        EXPECT_TRUE(RunUntil(io, [&] { return came; }));
        return got;
    }

    // The items of a room's log as Redis has them.
    std::vector<std::string> Stored(const std::string& code) {
        std::vector<StreamEntry> entries;
        EXPECT_TRUE(ReadStreamEntries(Call({"XRANGE", RoomLogKey(code), "-", "+"}), entries));
        std::vector<std::string> items;
        items.reserve(entries.size());
        for (const StreamEntry& entry : entries) items.push_back(*StreamField(entry, "i"));
        return items;
    }

    RedisRoomStore::Adoption Adopt(Node& node, const std::string& code) {
        std::optional<RedisRoomStore::Adoption> result;
        node.store.Adopt(code, [&](RedisRoomStore::Adoption adoption) { result = adoption; });
        EXPECT_TRUE(RunUntil(io, [&] { return result.has_value(); }));
        return result.value_or(RedisRoomStore::Adoption::Down);
    }

    void Written(Node& node) {
        ASSERT_TRUE(RunUntil(io, [&] { return node.store.Up() && node.store.Pending() == 0; }));
        Call({"PING"});
    }

    RedisServer server;
    boost::asio::io_context io;
    std::unique_ptr<RedisClient> raw; // to look at what Redis holds
    std::unique_ptr<Node> first, second;
};

using Adoption = RedisRoomStore::Adoption;
const std::vector<std::string> Items{"g 0 0\n3 h 0ef7ed51\n. 3\n", "m 2 browser Émilie\n",
                                     std::string("x\0y", 3)};

TEST_F(RedisRoomStoreTest, ARoomLetGoIsTakenOverWithItsWholeLog) {
    ASSERT_TRUE(first->store.Create("K7QX", "kovrel-recording 1\ninputs\n"));
    EXPECT_FALSE(first->store.Create("K7QX", "again"));
    for (std::size_t i = 0; i < Items.size(); ++i) EXPECT_EQ(first->store.Append("K7QX", Items[i]), i);
    Written(*first);
    EXPECT_EQ(Stored("K7QX"), Items);
    EXPECT_EQ(Adopt(*second, "K7QX"), Adoption::HeldElsewhere);
    EXPECT_EQ(Adopt(*second, "NONE"), Adoption::Unknown);

    bool released = false;
    first->store.Release([&] { released = true; });
    ASSERT_TRUE(RunUntil(io, [&] { return released; }));
    ASSERT_EQ(Adopt(*second, "K7QX"), Adoption::Taken);
    EXPECT_EQ(second->store.Header("K7QX"), "kovrel-recording 1\ninputs\n");
    EXPECT_EQ(second->store.Read("K7QX", 0, 100), Items);
    EXPECT_EQ(second->store.Append("K7QX", "after"), Items.size());
    Written(*second);
    EXPECT_EQ(Stored("K7QX").back(), "after");
    EXPECT_EQ(Call({"GET", RoomHolderKey("K7QX")}).text, second->store.Node());
    EXPECT_TRUE(first->lost.empty());

    second->store.Remove("K7QX");
    Call({"PING"});
    RunUntil(io, [&] { return Call({"EXISTS", RoomLogKey("K7QX"), RoomHeaderKey("K7QX")}).integer == 0; });
    EXPECT_EQ(Adopt(*first, "K7QX"), Adoption::Unknown);
}

TEST_F(RedisRoomStoreTest, ANodeGoneWithoutLettingGoLosesItsRoomsWhenTheirHoldEnds) {
    ASSERT_TRUE(first->store.Create("GONE", "header"));
    first->store.Append("GONE", "one");
    Written(*first);
    first.reset(); // stopped without a word, as a killed process would
    std::optional<Adoption> result;
    ASSERT_TRUE(RunUntil(io, [&] {
        if (!result || *result == Adoption::HeldElsewhere) result = Adopt(*second, "GONE");
        return *result != Adoption::HeldElsewhere;
    }));
    EXPECT_EQ(*result, Adoption::Taken);
    EXPECT_EQ(second->store.Read("GONE", 0, 10), std::vector<std::string>{"one"});
}

TEST_F(RedisRoomStoreTest, ANodeStoppedWhenItsRenewalIsDueIsNotTouchedAgain) {
    // Stopped by a handler that the loop runs just before the renewal's, both due at once: the
    // renewal's wait has ended already, and destroying its timer cannot take it back.
    boost::asio::steady_timer stop(io);
    stop.expires_after(std::chrono::milliseconds(0));
    auto node = std::make_unique<Node>(io, server.Settings(), RedisRoomTimes{300, 1, 60000, 0});
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(2));
    stop.async_wait([&](boost::system::error_code) { node.reset(); });
    ASSERT_TRUE(RunUntil(io, [&] { return node == nullptr; }));
    io.poll(); // the renewal's handler, and whatever else was due
}

TEST_F(RedisRoomStoreTest, ANodeWhoseRoomWasTakenOverLetsItGo) {
    ASSERT_TRUE(first->store.Create("TAKE", "header"));
    first->store.Append("TAKE", "one");
    Written(*first);
    // As if its hold had ended while it could not reach Redis.
    Call({"DEL", RoomHolderKey("TAKE")});
    ASSERT_EQ(Adopt(*second, "TAKE"), Adoption::Taken);
    second->store.Append("TAKE", "two by the second");
    first->store.Append("TAKE", "two by the first");
    ASSERT_TRUE(RunUntil(io, [&] { return !first->lost.empty(); }));
    EXPECT_EQ(first->lost, std::vector<std::string>{"TAKE"});
    EXPECT_EQ(first->store.Length("TAKE"), 0u);
    Written(*second);
    EXPECT_EQ(Stored("TAKE"), (std::vector<std::string>{"one", "two by the second"}));
}

struct OutageCase {
    const char* name;
    bool restart; // the server restarts empty; else only the node's connection is cut
};

class RedisRoomStoreOutage : public RedisRoomStoreTest, public testing::WithParamInterface<OutageCase> {};

TEST_P(RedisRoomStoreOutage, LosesNoItem) {
    ASSERT_TRUE(first->store.Create("OUT1", "header"));
    first->store.Append("OUT1", Items[0]);
    first->store.Append("OUT1", Items[1]);
    Written(*first);
    if (GetParam().restart) {
        server.Stop();
    } else {
        Call({"CLIENT", "KILL", "TYPE", "normal", "SKIPME", "yes"});
    }
    ASSERT_TRUE(RunUntil(io, [&] { return !first->store.Up(); }));
    EXPECT_TRUE(first->store.Create("OUT2", "opened meanwhile"));
    EXPECT_EQ(first->store.Append("OUT1", Items[2]), 2u);
    EXPECT_EQ(first->store.Append("OUT1", "last"), 3u);
    if (GetParam().restart) {
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
    }
    Written(*first);
    const std::vector<std::string> all{Items[0], Items[1], Items[2], "last"};
    EXPECT_EQ(Stored("OUT1"), all);
    EXPECT_EQ(Call({"GET", RoomHeaderKey("OUT1")}).text, "header");
    EXPECT_EQ(Call({"GET", RoomHolderKey("OUT1")}).text, first->store.Node());
    EXPECT_EQ(Call({"GET", RoomHeaderKey("OUT2")}).text, "opened meanwhile");
    EXPECT_TRUE(first->lost.empty());
    // Redis reached at the start, lost, and reached again: one line each.
    ASSERT_EQ(first->said.size(), 3u);
    EXPECT_NE(first->said[0].find(": up, rooms taken"), std::string::npos) << first->said[0];
    EXPECT_NE(first->said[1].find("new rooms refused"), std::string::npos) << first->said[1];
}

// A node stopped the moment Redis is back lets go of its rooms only once Redis has all of them.
TEST_P(RedisRoomStoreOutage, ARoomLetGoOfRightAfterwardsIsWholeForTheNextNode) {
    ASSERT_TRUE(first->store.Create("OUT1", "header"));
    first->store.Append("OUT1", Items[0]);
    Written(*first);
    if (GetParam().restart) {
        server.Stop();
    } else {
        Call({"CLIENT", "KILL", "TYPE", "normal", "SKIPME", "yes"});
    }
    ASSERT_TRUE(RunUntil(io, [&] { return !first->store.Up(); }));
    first->store.Append("OUT1", Items[1]);
    if (GetParam().restart) {
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
    }
    ASSERT_TRUE(RunUntil(io, [&] { return first->store.Up(); }));
    bool released = false;
    first->store.Release([&] { released = true; });
    ASSERT_TRUE(RunUntil(io, [&] { return released; }));
    ASSERT_EQ(Adopt(*second, "OUT1"), Adoption::Taken);
    EXPECT_EQ(second->store.Read("OUT1", 0, 10), (std::vector<std::string>{Items[0], Items[1]}));
}

INSTANTIATE_TEST_SUITE_P(Cases, RedisRoomStoreOutage,
                         testing::Values(OutageCase{"ServerRestartsEmpty", true},
                                         OutageCase{"ConnectionCut", false}),
                         CaseName);

} // namespace
} // namespace kovrel
