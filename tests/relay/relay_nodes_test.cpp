// Relay nodes sharing their rooms through one Redis, each a kovrel-relay process of its own, with a
// room played by kovrel-relay-load from a committed recording: a machine that speaks on the first node
// and one that watches on the second. The room outlives the node it began on, and Redis going away
// and coming back: its game ends as the recording did, wait point for wait point.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/pipe_room.h"
#include "support/redis_server.h"
#include "support/temp_folder.h"

namespace kovrel {
namespace {

namespace fs = std::filesystem;

const std::string Game = KOVREL_GAME_DIR;
const fs::path Committed = fs::path(KOVREL_SOURCE_DIR) / "tests/recordings/menus.kovrec";

struct Node {
    ScratchFolder recordings;
    ChildProcess process;
    std::string address; // 127.0.0.1:PORT

    Node(const std::string& name, std::uint16_t redis) : recordings(name) {
        process.Start({Game + "/kovrel-relay", "--port", "0", "--address", "127.0.0.1", "--dir", Game,
                       "--recordings", recordings.path.string(), "--redis",
                       "127.0.0.1:" + std::to_string(redis)});
        const std::string said = "listening on 127.0.0.1:";
        // A node that listens before it has reached Redis refuses new rooms until it has.
        if (!process.WaitForLine(said) || !process.WaitForLine(": up, rooms taken")) return;
        const std::string output = process.Output();
        const std::size_t at = output.find(said) + said.size();
        address = "127.0.0.1:" + output.substr(at, output.find('\n', at) - at);
    }

    // The room's game as this node's referee kept it.
    Recording Kept(const std::string& code) const {
        Recording recording;
        std::string error;
        for (const auto& file : fs::directory_iterator(recordings.path))
            if (file.path().filename().string().find(code) != std::string::npos)
                ReadRecording(FileText(file.path()), recording, error);
        return recording;
    }
};

class RelayNodesWholeGame : public testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(redis.Start(error)) << error;
        first = std::make_unique<Node>("relay-first", redis.Port());
        second = std::make_unique<Node>("relay-second", redis.Port());
        ASSERT_FALSE(first->address.empty()) << first->process.Output();
        ASSERT_FALSE(second->address.empty()) << second->process.Output();
    }

    // One room, its speaker on the first node and a watcher on the second, speed times faster than
    // the recording was played; the room's code once it is live.
    std::string Play(int speed) {
        load.Start({std::string(KOVREL_TOOLS_DIR) + "/kovrel-relay-load", "--relay",
                    first->address + "," + second->address, "--rooms", "1", "--watchers", "1", "--games", "1",
                    "--seconds", "120", "--speed", std::to_string(speed), "--dir", Game, Committed.string()});
        if (!load.WaitForLine(": live")) return {};
        const std::string output = load.Output();
        const std::size_t at = output.find("room ") + 5;
        return output.substr(at, output.find(':', at) - at);
    }

    // The load's end: its game ended as recorded (no machine differed), and its kept recording holds
    // every wait point of the committed one, with the same screen and records.
    void EndsAsRecorded(const Node& node, const std::string& code) {
        EXPECT_EQ(load.Stop(0), 0) << load.Output();
        const std::string output = load.Output();
        EXPECT_NE(output.find("games ended: 1"), std::string::npos) << output;
        EXPECT_NE(output.find("differs: 0"), std::string::npos) << output;
        Recording committed;
        std::string error;
        ASSERT_TRUE(ReadRecording(FileText(Committed), committed, error)) << error;
        const Recording kept = node.Kept(code);
        EXPECT_TRUE(kept.complete);
        EXPECT_EQ(HashesOf(kept), HashesOf(committed));
    }

    RedisServer redis;
    std::unique_ptr<Node> first, second;
    ChildProcess load;
};

TEST_F(RelayNodesWholeGame, ARoomGoesOnOnAnotherNodeWhenItsNodeStops) {
    const std::string code = Play(4);
    ASSERT_FALSE(code.empty()) << load.Output();
    EXPECT_EQ(first->process.Stop(SIGTERM), 0) << first->process.Output();
    ASSERT_TRUE(second->process.WaitForLine("room " + code + " taken over")) << second->process.Output();
    ASSERT_TRUE(load.WaitForLine("its game is over")) << load.Output() << second->process.Output();
    EndsAsRecorded(*second, code);
    // Once: the speaker comes back on the second node, which keeps it waiting until the room is taken
    // over. Another loss is the second node refusing it (its output says why), and costs two: the
    // speaker tries the stopped node next, then the second again.
    EXPECT_NE(load.Output().find("connections lost: 1,"), std::string::npos)
        << load.Output() << second->process.Output();
}

TEST_F(RelayNodesWholeGame, ARoomLosesNothingWhileRedisIsAway) {
    const std::string code = Play(1); // slow enough for the outage to fall in the game
    ASSERT_FALSE(code.empty()) << load.Output();
    redis.Stop();
    ASSERT_TRUE(first->process.WaitForLine("new rooms refused")) << first->process.Output();
    ASSERT_TRUE(second->process.WaitForLine("new rooms refused")) << second->process.Output();
    std::string error;
    ASSERT_TRUE(redis.Start(error)) << error;
    ASSERT_TRUE(first->process.WaitForLine("writing 1 rooms again")) << first->process.Output();
    // Each node finds Redis again in its own time; one that has not yet refuses whoever comes.
    ASSERT_TRUE(second->process.WaitForLine("up again")) << second->process.Output();
    // The room's node stops: the second takes the room over from what Redis has, which must be all.
    first->process.Stop(SIGTERM);
    ASSERT_TRUE(second->process.WaitForLine("room " + code + " taken over")) << second->process.Output();
    ASSERT_TRUE(load.WaitForLine("its game is over"))
        << load.Output() << first->process.Output() << second->process.Output();
    EndsAsRecorded(*second, code);
}

} // namespace
} // namespace kovrel
