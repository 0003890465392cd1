/*
 * Carries messages between relay nodes as entries of Redis streams, one inbox for each node, and
 * tells when a watched node has gone. A sender adds to the other node's inbox; the tail there
 * hands over entries in batches, the well-formed ones go to events_.message, and the batch is then
 * trimmed away. Renew, repeated by a timer while the client is up, refreshes this node's key and
 * asks whether the keys of the watched nodes still exist. A missing key and a lost Redis
 * connection both end in events_.gone, and the node is watched no more.
 */
#include "relay/relay_mesh.h"

#include <charconv>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace kovrel {

// The braces are a Redis Cluster hash tag: both keys of a node fall in the same slot, which the
// DEL of the two together in Leave needs on a cluster.
std::string NodeAliveKey(std::string_view node) {
    return "kovrel:node:{" + std::string(node) + "}:alive";
}
std::string NodeInboxKey(std::string_view node) {
    return "kovrel:node:{" + std::string(node) + "}:inbox";
}

namespace {

// An inbox nobody reads any more goes after this long.
constexpr int InboxKeptMs = 60 * 1000;

// The cast would take any character, so the letter is looked up among the five of MeshKind before
// the kind is returned.
std::optional<MeshKind> ReadKind(const std::string* text) {
    if (text == nullptr || text->size() != 1) return std::nullopt;
    const auto kind = static_cast<MeshKind>(text->front());
    if (std::string_view("omcde").find(text->front()) == std::string_view::npos) return std::nullopt;
    return kind;
}

// The whole text must be a decimal number that fits 64 bits: "42" gives 42, while "", "-1" and
// "42x" give nothing.
std::optional<std::uint64_t> ReadNumber(const std::string* text) {
    std::uint64_t value = 0;
    if (text == nullptr) return std::nullopt;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

} // namespace

struct RelayMesh::Parts {
    RedisClient client;
    RedisStreamTail tail;
    boost::asio::steady_timer renewal;
    Parts(boost::asio::io_context& io, const RedisSettings& settings, RedisStreamTail::Entries entries)
        : client(io, settings), tail(io, settings, client, std::move(entries)), renewal(io) {}
};

RelayMesh::RelayMesh(boost::asio::io_context& io, const RedisSettings& settings, std::string node,
                     Events events, MeshTimes times)
    : node_(std::move(node)), events_(std::move(events)), times_(times) {
    parts_ = std::make_unique<Parts>(
        io, settings, [this](const std::string& key, std::vector<StreamEntry>& entries) {
            for (StreamEntry& entry : entries) {
                const std::string* from = StreamField(entry, "n");
                const std::optional<MeshKind> kind = ReadKind(StreamField(entry, "k"));
                const std::optional<std::uint64_t> connection = ReadNumber(StreamField(entry, "c"));
                const std::string* data = StreamField(entry, "d");
                // A malformed entry is skipped alone, and still trimmed with its batch.
                if (from == nullptr || !kind || !connection || data == nullptr) continue;
                events_.message(*from, *connection, *kind, *data);
            }
            // What was read is not read again: the inbox keeps only what is on its way.
            if (!entries.empty()) parts_->client.Send({"XTRIM", key, "MINID", entries.back().id});
        });
    // Down: nothing is heard from the nodes watched, so they are as good as gone.
    parts_->client.OnDown([this](const std::string&) {
        // Emptied before the events run: a handler may call Watch or Unwatch, which would change
        // the set being walked.
        const std::set<std::string> lost = std::move(watched_);
        watched_.clear();
        for (const std::string& other : lost) events_.gone(other);
    });
    // Starts the timer's chain again, since Renew returns without setting the timer while the
    // client is down.
    parts_->client.OnUp([this] { Renew(); });
}

RelayMesh::~RelayMesh() {
    *renewing_ = false;
}

void RelayMesh::Start() {
    parts_->client.Start();
    parts_->tail.Start();
    // From 0-0, so that entries added before the tail started are read too.
    parts_->tail.Follow(NodeInboxKey(node_), "0-0");
}

bool RelayMesh::Up() const {
    return parts_->client.Up() && parts_->tail.Up();
}

void RelayMesh::Send(const std::string& node, MeshKind kind, std::uint64_t connection,
                     std::string_view data) {
    parts_->client.Send({"XADD", NodeInboxKey(node), "*", "n", node_, "k",
                         std::string(1, static_cast<char>(kind)), "c", std::to_string(connection), "d",
                         std::string(data)});
}

void RelayMesh::Watch(const std::string& node) {
    watched_.insert(node);
}

void RelayMesh::Unwatch(const std::string& node) {
    watched_.erase(node);
}

void RelayMesh::Renew() {
    parts_->renewal.cancel();
    if (!*renewing_ || !parts_->client.Up()) return;
    // With the default times the key lasts 1500 ms and is set every 500 ms, so one late renewal
    // does not end the node.
    parts_->client.Send({"SET", NodeAliveKey(node_), "1", "PX", std::to_string(times_.aliveMs)});
    parts_->client.Send({"PEXPIRE", NodeInboxKey(node_), std::to_string(InboxKeptMs)});
    for (const std::string& other : watched_)
        parts_->client.Send({"EXISTS", NodeAliveKey(other)}, [this, other](const RedisReply& reply) {
            // The node may have been unwatched while the question was on its way: erase finds that
            // out, and lets gone run once.
            if (reply.type != RedisType::Integer || reply.integer != 0 || watched_.erase(other) == 0) return;
            events_.gone(other);
        });
    parts_->renewal.expires_after(std::chrono::milliseconds(times_.renewMs));
    parts_->renewal.async_wait([this, renewing = renewing_](boost::system::error_code ec) {
        if (!ec && *renewing) Renew();
    });
}

void RelayMesh::Leave(const std::function<void()>& done) {
    *renewing_ = false;
    parts_->renewal.cancel();
    // Nothing can be deleted while Redis is down: done runs at once, and the key goes when it
    // expires.
    if (!parts_->client.Up()) return done();
    parts_->client.Send({"DEL", NodeAliveKey(node_), NodeInboxKey(node_)},
                        [done](const RedisReply&) { done(); });
}

} // namespace kovrel
