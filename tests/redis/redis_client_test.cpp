// The Redis client against a redis-server of the test's own: pipelined commands, streams, the tail of
// many streams, passwords, and a server that goes away and comes back.
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "redis/redis_client.h"
#include "redis/redis_streams.h"
#include "support/event_loop.h"
#include "support/redis_server.h"

namespace kovrel {
namespace {

// One server for the suite; each test keeps to keys of its own.
class RedisClientTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The object exists before Start can fail, so TearDownTestSuite has a server to delete
        // either way. An ASSERT that fails here ends only this function, with the reason in error.
        server = new RedisServer();
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        // Start only sets the connection going; its handlers run on io, which turns only inside
        // RunUntil. The ASSERT keeps a test body from running with a client that never came up.
        client.Start();
        ASSERT_TRUE(RunUntil(io, [&] { return client.Up(); }));
    }

    // Makes an asynchronous Send look like a plain call by running io until the callback has set
    // came. The wait ends on that flag and not on what got holds, so an error or nil reply counts
    // as an answer too. Other handlers due on io run meanwhile: a tail may hand over entries
    // during a Call.
    RedisReply Call(const std::vector<std::string>& command) {
        RedisReply got;
        bool came = false;
        client.Send(command, [&](RedisReply reply) { got = std::move(reply), came = true; });
        EXPECT_TRUE(RunUntil(io, [&] { return came; }));
        return got;
    }

    static RedisServer* server;
    boost::asio::io_context io;
    // Declared after io because members are destroyed in reverse order: the client must go while
    // the io_context it refers to still lives. The settings are read anew for each test's fixture,
    // after SetUpTestSuite has set server.
    RedisClient client{io, server->Settings()};
};

RedisServer* RedisClientTest::server = nullptr;

TEST_F(RedisClientTest, PipelinedRepliesComeInOrder) {
    constexpr int count = 3000;
    std::vector<std::int64_t> seen;
    // INCR answers with the value after adding, and the key starts out absent, so the reply to
    // command i must be i + 1: 1 for the first, 3000 for the last. A lost, doubled or swapped
    // reply breaks that run of numbers. No other test may use this key.
    for (int i = 0; i < count; ++i)
        client.Send({"INCR", "pipelined"}, [&](const RedisReply& reply) { seen.push_back(reply.integer); });
    // Nothing has run io since the first Send, so not one reply can have been taken yet and the
    // count is exact.
    EXPECT_EQ(client.Outstanding(), static_cast<std::size_t>(count));
    ASSERT_TRUE(RunUntil(io, [&] { return seen.size() == count; }));
    for (int i = 0; i < count; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], i + 1) << "reply " << i;
    EXPECT_EQ(Call({"GET", "pipelined"}).text, std::to_string(count));
}

TEST_F(RedisClientTest, StreamEntriesComeBackByteForByte) {
    // Entries are the relay's binary frames: line ends, NULs and bytes above 127 included.
    const std::vector<std::string> payloads{std::string("a\r\nb\0c", 6), std::string(70000, '\xff'), ""};
    // The ids are chosen here rather than left to the server, so each reply is known beforehand:
    // 0-1, 0-2, 0-3. They start at 0-1 because Redis refuses 0-0. The first payload is built with
    // its length, 6, or the NUL would end it after four bytes.
    for (std::size_t i = 0; i < payloads.size(); ++i)
        EXPECT_EQ(Call({"XADD", "bytes", "0-" + std::to_string(i + 1), "e", payloads[i]}).text,
                  "0-" + std::to_string(i + 1));
    std::vector<StreamEntry> entries;
    ASSERT_TRUE(ReadStreamEntries(Call({"XRANGE", "bytes", "-", "+"}), entries));
    ASSERT_EQ(entries.size(), payloads.size());
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        EXPECT_EQ(entries[i].id, "0-" + std::to_string(i + 1));
        ASSERT_NE(StreamField(entries[i], "e"), nullptr);
        EXPECT_EQ(*StreamField(entries[i], "e"), payloads[i]);
    }
    // XRANGE without its two bounds is answered by an error, which must be reported as unreadable
    // and not taken for an empty stream.
    EXPECT_FALSE(ReadStreamEntries(Call({"XRANGE", "pipelined-not-a-stream"}), entries));
}

TEST_F(RedisClientTest, OneReadBringsTheTailsOfManyStreams) {
    // XREAD wants all the keys first and then one id for each, in the same order, hence two loops
    // of the same length. After 0-0 means from the first entry on, and without BLOCK the server
    // answers at once.
    std::vector<std::string> command{"XREAD", "STREAMS"};
    for (int i = 0; i < 20; ++i) command.push_back("many:" + std::to_string(i));
    for (int i = 0; i < 20; ++i) command.push_back("0-0");
    // Stream 3 gets two entries and stream 17 one. The other 18 do not exist, and Redis leaves
    // streams with nothing new out of the reply, so two batches come back, in the order the keys
    // were named.
    for (const int i : {3, 17, 3}) Call({"XADD", "many:" + std::to_string(i), "*", "e", std::to_string(i)});
    std::vector<StreamBatch> batches;
    ASSERT_TRUE(ReadStreamBatches(Call(command), batches));
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].key, "many:3");
    EXPECT_EQ(batches[0].entries.size(), 2u);
    EXPECT_EQ(batches[1].key, "many:17");
    EXPECT_EQ(batches[1].entries.size(), 1u);
}

// What a tail handed over: key -> the "e" field of each entry, in order.
using Tails = std::map<std::string, std::vector<std::string>>;

// The returned function keeps a reference, so tails must outlive the tail that calls it; the tests
// declare it first for that reason. Each entry must have an "e" field, since the pointer is used
// unchecked.
RedisStreamTail::Entries Collect(Tails& tails) {
    return [&tails](const std::string& key, std::vector<StreamEntry>& entries) {
        for (const StreamEntry& entry : entries) tails[key].push_back(*StreamField(entry, "e"));
    };
}

TEST_F(RedisClientTest, TailHandsOverEachNewEntryOnceWhileTheSetChanges) {
    Tails tails;
    // Reads that block for a minute: entries of a stream followed later come only if the read that
    // was blocked is cut short.
    RedisStreamTail tail(io, server->Settings(), client, Collect(tails), 60000);
    tail.Start();
    ASSERT_TRUE(RunUntil(io, [&] { return tail.Up(); }));
    // The id that XADD gives back serves as the starting point below, so this first entry must
    // never be handed over.
    const std::string old = Call({"XADD", "tail:old", "*", "e", "before"}).text;
    Call({"XADD", "tail:gone", "*", "e", "before"});
    tail.Follow("tail:old", old); // only what comes after
    tail.Follow("tail:gone", "0-0");
    ASSERT_TRUE(RunUntil(io, [&] { return tails["tail:gone"].size() == 1; }));

    // Forgotten with an entry on its way: the read outstanding brings it, and it must not be handed over.
    client.Send({"XADD", "tail:gone", "*", "e", "late"});
    tail.Forget("tail:gone");
    tail.Follow("tail:new", "0-0");
    // In each round the forgotten stream is written first, so its entry is already there when the
    // ones being waited for arrive.
    for (const char* value : {"1", "2", "3"}) {
        Call({"XADD", "tail:gone", "*", "e", value});
        Call({"XADD", "tail:new", "*", "e", value});
        Call({"XADD", "tail:old", "*", "e", value});
    }
    ASSERT_TRUE(RunUntil(io, [&] { return tails["tail:new"].size() == 3 && tails["tail:old"].size() == 3; }));
    Call({"PING"}); // one more round trip: nothing else was on its way
    // The whole map is compared, so a "late" under tail:gone, a "before" under tail:old or an
    // entry handed over twice fails the test just as a missing one does.
    EXPECT_EQ(
        tails,
        (Tails{{"tail:gone", {"before"}}, {"tail:new", {"1", "2", "3"}}, {"tail:old", {"1", "2", "3"}}}));
}

TEST(RedisPassword, ComesFromAFileOrTheEnvironment) {
    ScratchFolder folder("redis-password");
    const std::string file = (folder.path / "password").string();
    folder.Write("password", "s3cret\n");
    ::chmod(file.c_str(), 0640);
    RedisSettings settings;
    std::string error;
    ASSERT_TRUE(LoadRedisPassword(file, settings, error)) << error;
    // The line end that closes the file is not part of the password.
    EXPECT_EQ(settings.password, "s3cret");

    ::chmod(file.c_str(), 0644);
    // Only the read bit for others differs from the mode accepted above: 0640 against 0644.
    EXPECT_FALSE(LoadRedisPassword(file, settings, error));
    EXPECT_NE(error.find("every user"), std::string::npos) << error;
    EXPECT_FALSE(LoadRedisPassword(file + ".absent", settings, error));

    ::setenv(RedisPasswordVariable, "from-env", 1);
    // Fresh settings, so that the password read from the file above cannot pass for the one from
    // the environment.
    RedisSettings fromEnvironment;
    EXPECT_TRUE(LoadRedisPassword("", fromEnvironment, error));
    ::unsetenv(RedisPasswordVariable);
    EXPECT_EQ(fromEnvironment.password, "from-env");
}

TEST(RedisAuth, OnlyTheRightPasswordGetsIn) {
    RedisServer server("right horse");
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    boost::asio::io_context io;

    RedisClient right(io, server.Settings());
    right.Start();
    ASSERT_TRUE(RunUntil(io, [&] { return right.Up(); }));

    RedisSettings wrongSettings = server.Settings();
    wrongSettings.password = "wrong horse";
    RedisClient wrong(io, wrongSettings);
    std::vector<std::string> downs;
    // Set before Start, so that the very first refusal is recorded.
    wrong.OnDown([&](const std::string& why) { downs.push_back(why); });
    wrong.Start();
    ASSERT_TRUE(RunUntil(io, [&] { return !downs.empty(); }));
    EXPECT_NE(downs[0].find("AUTH refused"), std::string::npos) << downs[0];
    EXPECT_FALSE(wrong.Up());
    // It keeps trying, and says so only once.
    bool pinged = false;
    right.Send({"PING"}, [&](const RedisReply&) { pinged = true; });
    ASSERT_TRUE(RunUntil(io, [&] { return pinged; }));
    // The condition is never true, so this runs the loop for its whole limit and leaves time for
    // further attempts. Its result is false by design and is not checked.
    RunUntil(
        io, [] { return false; }, 300);
    EXPECT_EQ(downs.size(), 1u);
}

TEST(RedisOutage, ClientAndTailComeBackWhenTheServerDoes) {
    RedisServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    boost::asio::io_context io;
    RedisClient client(io, server.Settings());
    int ups = 0;
    std::vector<std::string> downs;
    client.OnUp([&] { ++ups; });
    client.OnDown([&](const std::string& why) { downs.push_back(why); });
    Tails tails;
    RedisStreamTail tail(io, server.Settings(), client, Collect(tails));
    tail.Start();
    client.Start();
    ASSERT_TRUE(RunUntil(io, [&] { return client.Up() && tail.Up(); }));
    tail.Follow("log", "0-0");
    // The ids are fixed so that the second entry, 0-2, sorts after this one even though the
    // restarted server knows nothing of the stream.
    client.Send({"XADD", "log", "0-1", "e", "one"});
    ASSERT_TRUE(RunUntil(io, [&] { return tails["log"].size() == 1; }));

    // A command outstanding when the server goes fails; one sent while it is away fails at once.
    client.Send({"BLPOP", "never", "0"},
                [&](const RedisReply& reply) { tails["failed"].push_back(reply.text); });
    // BLPOP with a timeout of 0 waits without end on a key nobody pushes to, so its reply is
    // surely still owed when the server stops.
    server.Stop();
    ASSERT_TRUE(RunUntil(io, [&] { return !downs.empty() && !tails["failed"].empty(); }));
    EXPECT_NE(tails["failed"][0].find("connection lost"), std::string::npos) << tails["failed"][0];
    RedisReply away;
    client.Send({"PING"}, [&](RedisReply reply) { away = std::move(reply); });
    ASSERT_TRUE(RunUntil(io, [&] { return away.IsError(); }));

    // Back, empty (it kept nothing): the tail reads on after the last entry it handed over.
    ASSERT_TRUE(server.Start(error)) << error;
    // Neither is started again by the test: both must find the server by themselves.
    ASSERT_TRUE(RunUntil(io, [&] { return client.Up() && tail.Up(); }));
    client.Send({"XADD", "log", "0-2", "e", "two"});
    ASSERT_TRUE(RunUntil(io, [&] { return tails["log"].size() == 2; }));
    EXPECT_EQ(tails["log"], (std::vector<std::string>{"one", "two"}));
    // One up for the first connection and one for the return. Attempts that failed in between add
    // no further down.
    EXPECT_EQ(ups, 2);
    EXPECT_EQ(downs.size(), 1u);
}

TEST(RedisOutage, AServerThatStopsAnsweringIsTakenForGone) {
    RedisServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    boost::asio::io_context io;
    RedisSettings settings = server.Settings();
    settings.replyDeadlineMs = 200;
    RedisClient client(io, settings);
    std::string down;
    client.OnDown([&](const std::string& why) { down = why; });
    client.Start();
    ASSERT_TRUE(RunUntil(io, [&] { return client.Up(); }));
    // Here the server is not stopped, so the client has to notice the silence through its reply
    // deadline, shortened to 200 ms above.
    server.Freeze(true);
    RedisReply reply;
    client.Send({"PING"}, [&](RedisReply r) { reply = std::move(r); });
    ASSERT_TRUE(RunUntil(io, [&] { return !down.empty(); }));
    EXPECT_NE(down.find("no reply"), std::string::npos) << down;
    // The command left waiting must get an error and not be dropped without a reply.
    EXPECT_TRUE(reply.IsError());
    server.Freeze(false);
    ASSERT_TRUE(RunUntil(io, [&] { return client.Up(); }));
}

} // namespace
} // namespace kovrel
