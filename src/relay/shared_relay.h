// A relay node that shares its rooms with other nodes through Redis (kovrel-relay --redis). It stands
// between the server and the relay's rooms: a machine's connection goes to this node's rooms when the
// room is held here (or nobody holds it any more: then this node takes it over from its log), and is
// passed on to the node that holds it otherwise. The rooms' logs are written behind into Redis.
//
// When Redis is down the rooms held here go on for the machines connected here; new rooms are refused,
// and so are machines for rooms held elsewhere, rather than served what may be stale.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "relay/redis_room_store.h"
#include "relay/relay.h"
#include "relay/relay_mesh.h"

namespace kovrel {

struct SharedRelayTimes {
    RedisRoomTimes rooms;
    MeshTimes mesh;
};

class SharedRelay final : private RelayWorld {
  public:
    // server: the node's own server, for its connections, referees and lines.
    SharedRelay(boost::asio::io_context& io, const RedisSettings& redis, RelayWorld& server,
                RelaySettings settings, SharedRelayTimes times = {});
    ~SharedRelay() override;
    SharedRelay(const SharedRelay&) = delete;
    SharedRelay& operator=(const SharedRelay&) = delete;

    void Start();
    bool Up() const { return store_.Up() && mesh_.Up(); }

    // What the server hears, as the relay's rooms take it.
    void Opened(ConnectionId connection, const std::string& address, RelayClock::time_point now);
    void Received(ConnectionId id, std::string_view message, RelayClock::time_point now);
    void Closed(ConnectionId id, RelayClock::time_point now);
    void FromReferee(const std::string& code, std::string_view message, RelayClock::time_point now);
    void RefereeEnded(const std::string& code, RelayClock::time_point now);
    void Tick(RelayClock::time_point now);
    std::optional<RelayClock::time_point> NextTick() const;

    // Stops the node without losing its rooms: writes them out, lets go of them so that other nodes may
    // take them over at once, and ends every connection so that each machine goes to another node.
    void Stop(const std::function<void()>& done);

    std::size_t Rooms() const { return relay_.Rooms(); }

  private:
    enum class Route {
        Undecided, // its first message has not come
        Waiting,   // looking for its room's node
        Here,      // in this node's rooms
        Passed,    // passed on to the room's node
        Ended      // refused or ended here: what it sends goes nowhere
    };
    struct Local {
        std::string address;
        Route route = Route::Undecided;
        std::string node;                // Passed: the room's node
        std::deque<std::string> waiting; // Waiting: its messages so far
    };
    using Remote = std::pair<std::string, ConnectionId>; // an edge node and its connection

    // The relay's world: this node's server, or the edge a passed connection came from.
    void Send(ConnectionId connection, std::string message) override;
    void Close(ConnectionId connection) override;
    std::size_t Queued(ConnectionId connection) override;
    bool StartReferee(const std::string& code, const std::string& header) override;
    void ToReferee(const std::string& code, std::string message) override;
    void StopReferee(const std::string& code) override;
    void Note(const std::string& line) override;

    void First(ConnectionId id, Local& local, std::string_view message, RelayClock::time_point now);
    void Find(const std::string& code);
    void FindLater(const std::string& code);
    void RouteHere(const std::string& code);
    void RouteTo(const std::string& code, const std::string& node);
    void RouteHere(ConnectionId id, Local& local);
    void Refuse(ConnectionId id, const std::string& why, const std::string& reason);
    void Heard(const std::string& node, ConnectionId connection, MeshKind kind, const std::string& data);
    void NodeGone(const std::string& node);
    void Lost(const std::string& code);

    boost::asio::io_context& io_;
    RelayWorld& server_;
    RedisRoomStore store_;
    RelayMesh mesh_;
    Relay relay_;
    std::map<ConnectionId, Local> locals_;
    std::map<std::string, std::vector<ConnectionId>> finding_; // rooms looked for: the connections waiting
    std::map<Remote, ConnectionId> remotes_;                   // connections passed here from edges
    std::map<ConnectionId, Remote> remoteIds_;
    ConnectionId nextRemote_ = ConnectionId{1} << 62;            // above any number the server gives
    bool stopping_ = false;                                      // Stop was called: nothing more is served
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // timers find it gone with the node
};

} // namespace kovrel
