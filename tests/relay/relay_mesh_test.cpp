// Relay nodes passing connections' messages to one another through Redis, and hearing of a node's end.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "relay/relay_mesh.h"
#include "support/case_name.h"
#include "support/event_loop.h"
#include "support/redis_server.h"

namespace kovrel {
namespace {

// Runs two meshes in one process on a single event loop, joined only by a Redis server started
// afresh for each test. Callbacks append what each mesh hears to its node's vectors, and the tests
// drive the loop with RunUntil until those vectors hold what they expect.
constexpr MeshTimes Times{300, 100};

struct Heard {
    std::string node;
    std::uint64_t connection;
    MeshKind kind;
    std::string data;
    bool operator==(const Heard&) const = default;
};

// A node's mesh, with what it heard.
struct MeshNode {
    std::vector<Heard> heard;
    std::vector<std::string> gone;
    // Declared after the vectors its callbacks fill, so they exist before it and outlive it. The
    // callbacks capture this, so a MeshNode must stay at one address.
    RelayMesh mesh;
    MeshNode(boost::asio::io_context& io, const RedisSettings& settings, const std::string& id)
        : mesh(io, settings, id,
               {[this](const std::string& node, std::uint64_t connection, MeshKind kind,
                       const std::string& data) {
                    heard.push_back({node, connection, kind, data});
                },
                [this](const std::string& node) { gone.push_back(node); }},
               Times) {
        mesh.Start();
    }
};

class RelayMeshTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        a = std::make_unique<MeshNode>(io, server.Settings(), "node-a");
        b = std::make_unique<MeshNode>(io, server.Settings(), "node-b");
        ASSERT_TRUE(RunUntil(io, [&] { return a->mesh.Up() && b->mesh.Up(); }));
    }

    // Destruction runs in reverse: the nodes go first, then the loop they use, then the server.
    RedisServer server;
    boost::asio::io_context io;
    std::unique_ptr<MeshNode> a, b;
};

TEST_F(RelayMeshTest, MessagesReachTheOtherNodeInOrderAndAreReadOnce) {
    const std::string frame("g 0 0\n3 h 0ef7ed51\n. 3\n\0\xff", 24);
    a->mesh.Send("node-b", MeshKind::Open, 7, "127.0.0.1");
    a->mesh.Send("node-b", MeshKind::Message, 7, frame);
    a->mesh.Send("node-b", MeshKind::Close, 7, "");
    b->mesh.Send("node-a", MeshKind::Message, 7, "welcome");
    // The two directions are waited for together, since neither is ordered against the other.
    ASSERT_TRUE(RunUntil(io, [&] { return b->heard.size() == 3 && a->heard.size() == 1; }));
    EXPECT_EQ(b->heard, (std::vector<Heard>{{"node-a", 7, MeshKind::Open, "127.0.0.1"},
                                            {"node-a", 7, MeshKind::Message, frame},
                                            {"node-a", 7, MeshKind::Close, ""}}));
    EXPECT_EQ(a->heard, (std::vector<Heard>{{"node-b", 7, MeshKind::Message, "welcome"}}));

    RedisClient raw(io, server.Settings());
    raw.Start();
    // -1 means no reply yet, so the wait below cannot pass before Redis has answered.
    std::int64_t left = -1;
    // Each poll asks for the length again and tests the last answer received, so entries may be
    // removed some time after delivery. One may remain: of the three sent, at least two must go.
    ASSERT_TRUE(RunUntil(io, [&] {
        if (raw.Up())
            raw.Send({"XLEN", NodeInboxKey("node-b")},
                     [&](const RedisReply& reply) { left = reply.integer; });
        return left >= 0 && left <= 1;
    }));
}

enum class End { Left, Vanished, RedisCut };
struct EndCase {
    const char* name;
    End end;
};

class RelayMeshEnd : public RelayMeshTest, public testing::WithParamInterface<EndCase> {};

TEST_P(RelayMeshEnd, AWatchedNodeThatEndsIsHeardOfOnce) {
    a->mesh.Watch("node-b");
    a->mesh.Watch("node-c"); // never alive
    // Comparing the whole list also proves that node-b, watched first, has not been reported while
    // alive.
    ASSERT_TRUE(RunUntil(io, [&] { return a->gone == std::vector<std::string>{"node-c"}; }));
    switch (GetParam().end) {
    case End::Left: {
        bool left = false;
        b->mesh.Leave([&] { left = true; });
        ASSERT_TRUE(RunUntil(io, [&] { return left; }));
        break;
    }
    // Destroyed without Leave, so node-b announces nothing itself.
    case End::Vanished: b.reset(); break;
    // Here node-b still runs, yet losing Redis must count as its end.
    case End::RedisCut: server.Stop(); break;
    }
    ASSERT_TRUE(RunUntil(io, [&] { return a->gone.size() == 2; }));
    EXPECT_EQ(a->gone.back(), "node-b");
    // The predicate never holds, so the loop runs for the full three renewal periods, giving a
    // second report time to appear.
    RunUntil(
        io, [] { return false; }, 3 * Times.renewMs);
    EXPECT_EQ(a->gone.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RelayMeshEnd,
                         testing::Values(EndCase{"Left", End::Left}, EndCase{"Vanished", End::Vanished},
                                         EndCase{"RedisCut", End::RedisCut}),
                         CaseName);

} // namespace
} // namespace kovrel
