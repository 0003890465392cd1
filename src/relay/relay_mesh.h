// Relay nodes passing messages to one another through Redis, so that a machine connected to one node
// can play in a room another node holds: the node it reached passes its messages on to the room's
// node and the answers back. Each node reads one stream, its inbox, and says it is alive under a key
// that expires unless renewed; a node watches the nodes it passes connections with, and hears when
// one is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "redis/redis_client.h"
#include "redis/redis_streams.h"

namespace kovrel {

// A connection is passed on by the node the machine reached (the edge) to the node that holds its
// room: the first three go from the edge, the last two back to it.
enum class MeshKind : char {
    Open = 'o',    // a connection begins (data: the machine's address)
    Message = 'm', // a message the machine sent
    Close = 'c',   // the machine's connection ended
    Deliver = 'd', // a message for the machine
    End = 'e'      // the room's node ends the connection
};

struct MeshTimes {
    int aliveMs = 1500; // a node's key lasts this long unless renewed
    int renewMs = 500;  // how often it is renewed, and the nodes watched are looked at
};

class RelayMesh {
  public:
    struct Events {
        // From node: about connection (a number on the node that passed it), of that kind.
        std::function<void(const std::string& node, std::uint64_t connection, MeshKind kind,
                           const std::string& data)>
            message;
        // A node watched is not alive any more.
        std::function<void(const std::string& node)> gone;
    };

    RelayMesh(boost::asio::io_context& io, const RedisSettings& settings, std::string node, Events events,
              MeshTimes times = {});
    ~RelayMesh();
    RelayMesh(const RelayMesh&) = delete;
    RelayMesh& operator=(const RelayMesh&) = delete;

    void Start();
    bool Up() const;
    const std::string& Node() const { return node_; }

    // Passes a message to node; lost while Redis is down (the connections it is about are then ended
    // by both sides, which stop hearing each other).
    void Send(const std::string& node, MeshKind kind, std::uint64_t connection, std::string_view data);
    // Hears of node's end (gone), until Unwatch.
    void Watch(const std::string& node);
    void Unwatch(const std::string& node);
    // Says this node is gone now, rather than when its key expires; done runs when Redis took it.
    void Leave(const std::function<void()>& done);

  private:
    struct Parts;
    void Renew();
    std::string node_;
    Events events_;
    MeshTimes times_;
    std::unique_ptr<Parts> parts_;
    std::set<std::string> watched_;
    // A renewal whose timer had already fired when the node left, or was destroyed, still runs from
    // the queue: it looks here first, and renews nothing once the node has left or gone.
    std::shared_ptr<bool> renewing_ = std::make_shared<bool>(true);
};

std::string NodeAliveKey(std::string_view node);
std::string NodeInboxKey(std::string_view node);

} // namespace kovrel
