/*
 * Brings each connection to its room, whichever node holds it. The first message of a connection
 * sends it to this node's Relay, or leaves it waiting while the store is asked for the room's
 * holder; it is then passed over the mesh to that node, or taken in here, if need be after
 * adopting a room nobody holds. Connections passed in by other nodes get ids of this node, so that
 * Relay plays them like the server's own, and its answers go back through the mesh. Answers from
 * the store come in callbacks, and a connection may have closed by then, so it is looked up again
 * by id.
 */
#include "relay/shared_relay.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "net/frames.h"

namespace kovrel {

namespace {

// A machine that sends this much before its room is found is not waiting for an answer.
constexpr std::size_t MaxWaitingMessages = 8;

} // namespace

// relay_ has this object as its world, so what it sends comes through Send and Close below, which
// choose between the server and the mesh. mesh_ takes its node name from store_: the holder's name
// the store gives is then also the name to send to.
SharedRelay::SharedRelay(boost::asio::io_context& io, const RedisSettings& redis, RelayWorld& server,
                         RelaySettings settings, SharedRelayTimes times)
    : io_(io), server_(server), store_(io, redis,
                                       {[this](const std::string& line) { server_.Note("relay: " + line); },
                                        [this](const std::string& code) { Lost(code); }},
                                       times.rooms),
      mesh_(io, redis, store_.Node(),
            {[this](const std::string& node, ConnectionId connection, MeshKind kind,
                    const std::string& data) { Heard(node, connection, kind, data); },
             [this](const std::string& node) { NodeGone(node); }},
            times.mesh),
      relay_(store_, *this, std::move(settings)) {}

SharedRelay::~SharedRelay() = default;

void SharedRelay::Start() {
    store_.Start();
    mesh_.Start();
}

// ---- The server's connections ----

void SharedRelay::Opened(ConnectionId connection, const std::string& address, RelayClock::time_point) {
    // The address is kept until the route is chosen, when this node's relay or the other node is
    // told of it.
    locals_[connection].address = address;
}

void SharedRelay::Received(ConnectionId id, std::string_view message, RelayClock::time_point now) {
    const auto found = locals_.find(id);
    if (found == locals_.end()) return;
    Local& local = found->second;
    if (stopping_) { // its rooms are let go of: what comes now would be played where Redis never hears it
        // A connection with a route gets no answer here: Stop closes it once the rooms are
        // released.
        if (local.route == Route::Undecided) Refuse(id, "the node is stopping", "");
        return;
    }
    switch (local.route) {
    case Route::Undecided: return First(id, local, message, now);
    case Route::Waiting:
        // The message that named the room is the first of the eight, so a ninth ends the wait.
        if (local.waiting.size() >= MaxWaitingMessages)
            return Refuse(id, "too many messages before its room", "");
        local.waiting.emplace_back(message);
        return;
    case Route::Here: return relay_.Received(id, message, now);
    case Route::Passed: return mesh_.Send(local.node, MeshKind::Message, id, message);
    case Route::Ended: return;
    }
}

void SharedRelay::Closed(ConnectionId id, RelayClock::time_point now) {
    const auto found = locals_.find(id);
    if (found == locals_.end()) return;
    // Only the routes Here and Passed have someone to tell. A connection that was still waiting
    // leaves its id in finding_, where RouteHere and RouteTo skip it because locals_ no longer has
    // it.
    const Local local = std::move(found->second);
    locals_.erase(found);
    if (local.route == Route::Here) relay_.Closed(id, now);
    if (local.route == Route::Passed) mesh_.Send(local.node, MeshKind::Close, id, "");
}

// The first message says which room: held here, held by another node, or held by none any more.
void SharedRelay::First(ConnectionId id, Local& local, std::string_view message, RelayClock::time_point now) {
    const MessageHead head = ReadHead(message);
    const std::string_view verb = head.words.empty() ? std::string_view{} : head.words[0];
    // In these three messages the code is the third word. Any other message, open included, is for
    // this node's relay to answer.
    const bool entering = (verb == "join" || verb == "watch" || verb == "back") && head.words.size() >= 3 &&
                          ValidRoomCode(head.words[2]);
    if (!Up() && (verb == "open" || entering))
        return Refuse(id, "Redis is down",
                      "le relais ne peut pas joindre ses salles : réessayez dans un moment");
    if (!entering || store_.Header(head.words[2])) {
        RouteHere(id, local);
        return relay_.Received(id, message, now);
    }
    // Route, message and id are all in place before Find is called, since its outcome is applied
    // to whatever finding_ and locals_ hold then.
    local.route = Route::Waiting;
    local.waiting.emplace_back(message);
    std::vector<ConnectionId>& waiting = finding_[std::string(head.words[2])];
    waiting.push_back(id);
    // One search serves all who wait for a room: if five machines come back together, the first
    // starts it and its outcome moves all five.
    if (waiting.size() == 1) Find(std::string(head.words[2]));
}

// Asks the store who holds the room. No answer means Redis is down and refuses those waiting;
// another node's name passes them on to it; a room whose header is already here takes them in.
// Otherwise the room is adopted, and the result may lead back to Find.
void SharedRelay::Find(const std::string& code) {
    store_.Holder(code, [this, code](const std::optional<std::string>& holder) {
        if (!holder) {
            for (const ConnectionId id : finding_[code])
                Refuse(id, "Redis is down",
                       "le relais ne peut pas joindre ses salles : réessayez dans un moment");
            finding_.erase(code);
            return;
        }
        if (!holder->empty() && *holder != store_.Node()) return RouteTo(code, *holder);
        if (store_.Header(code)) return RouteHere(code);
        store_.Adopt(code, [this, code](RedisRoomStore::Adoption adoption) {
            switch (adoption) {
            case RedisRoomStore::Adoption::Taken:
                // Resume comes before RouteHere, which plays the kept messages at once and needs
                // the room to be in relay_ by then. If it fails, the room is removed from the
                // store as well.
                if (!relay_.Resume(code, RelayClock::now())) {
                    store_.Remove(code);
                    server_.Note("relay: room " + code + " could not be taken over");
                }
                return RouteHere(code); // the room's connections, or the relay's refusal of them
            // The holder changed between the question and the adoption, so it is asked for again.
            case RedisRoomStore::Adoption::HeldElsewhere: return Find(code);
            case RedisRoomStore::Adoption::Later: return FindLater(code);
            case RedisRoomStore::Adoption::Unknown: return RouteHere(code);
            case RedisRoomStore::Adoption::Down:
                for (const ConnectionId id : finding_[code]) Refuse(id, "Redis is down", "");
                finding_.erase(code);
                return;
            }
        });
    });
}

void SharedRelay::FindLater(const std::string& code) {
    auto timer = std::make_shared<boost::asio::steady_timer>(io_, std::chrono::milliseconds(200));
    // The handler holds the timer, which would otherwise be destroyed on return and its wait
    // cancelled. The weak pointer tells it whether this object still exists before it calls Find.
    timer->async_wait([this, code, timer, alive = std::weak_ptr<bool>(alive_)](boost::system::error_code ec) {
        if (!ec && !alive.expired()) Find(code);
    });
}

// The relay hears Opened here, before any Received for the connection: callers hand over messages
// only after this.
void SharedRelay::RouteHere(ConnectionId id, Local& local) {
    local.route = Route::Here;
    relay_.Opened(id, local.address, RelayClock::now());
}

// The connections that waited for the room go to this node's rooms, with what they sent.
void SharedRelay::RouteHere(const std::string& code) {
    // Taken out first, so that a connection naming the room from now on starts a list and a search
    // of its own.
    const std::vector<ConnectionId> waiting = std::move(finding_[code]);
    finding_.erase(code);
    for (const ConnectionId id : waiting) {
        const auto found = locals_.find(id);
        if (found == locals_.end()) continue;
        // Moved out before the relay plays them, in the order they came, so that the loop does not
        // lean on the connection's entry while the relay runs.
        std::deque<std::string> messages = std::move(found->second.waiting);
        RouteHere(id, found->second);
        for (const std::string& message : messages) relay_.Received(id, message, RelayClock::now());
    }
}

// The connections that waited for the room are passed on to the node that holds it.
void SharedRelay::RouteTo(const std::string& code, const std::string& node) {
    const std::vector<ConnectionId> waiting = std::move(finding_[code]);
    finding_.erase(code);
    // Watched before anything is sent: if the node ends, NodeGone closes these connections.
    mesh_.Watch(node);
    for (const ConnectionId id : waiting) {
        const auto found = locals_.find(id);
        if (found == locals_.end()) continue;
        Local& local = found->second;
        local.route = Route::Passed;
        local.node = node;
        // Open goes first, because Heard on the other node drops messages for a connection it was
        // not told of.
        mesh_.Send(node, MeshKind::Open, id, local.address);
        for (const std::string& message : local.waiting) mesh_.Send(node, MeshKind::Message, id, message);
        local.waiting.clear();
    }
}

// With an empty reason the machine gets no bye. The entry stays in locals_ as Ended, so that what
// still arrives is dropped until the server reports the connection closed.
void SharedRelay::Refuse(ConnectionId id, const std::string& why, const std::string& reason) {
    server_.Note("relay: connection " + std::to_string(id) + " refused: " + why);
    if (!reason.empty()) server_.Send(id, "bye " + reason);
    server_.Close(id);
    if (const auto found = locals_.find(id); found != locals_.end()) found->second.route = Route::Ended;
}

// ---- Other nodes ----

void SharedRelay::Heard(const std::string& node, ConnectionId connection, MeshKind kind,
                        const std::string& data) {
    const RelayClock::time_point now = RelayClock::now();
    if (kind == MeshKind::Deliver || kind == MeshKind::End) { // for a connection of this node's server
        const auto found = locals_.find(connection);
        // Only the node a connection is passed to may answer or end it; what comes after the route
        // became Ended is dropped.
        if (found == locals_.end() || found->second.route != Route::Passed || found->second.node != node)
            return;
        if (kind == MeshKind::Deliver) return server_.Send(connection, data);
        found->second.route = Route::Ended;
        return server_.Close(connection);
    }
    // Connection numbers belong to the node that passed them, and two nodes may both use 7: the
    // pair of node and number is the key, and the relay knows the connection by an id given here.
    const Remote remote{node, connection};
    // A Close still goes through while stopping, so that the relay and the two maps keep in step.
    if (stopping_ && (kind == MeshKind::Open || kind == MeshKind::Message)) return;
    if (kind == MeshKind::Open) {
        // An Open heard twice keeps the id it has.
        if (remotes_.contains(remote)) return;
        const ConnectionId id = nextRemote_++;
        remotes_[remote] = id;
        remoteIds_[id] = remote;
        mesh_.Watch(node);
        return relay_.Opened(id, data, now);
    }
    const auto found = remotes_.find(remote);
    if (found == remotes_.end()) return;
    const ConnectionId id = found->second;
    if (kind == MeshKind::Message) return relay_.Received(id, data, now);
    // Only Close gets this far.
    remotes_.erase(found);
    remoteIds_.erase(id);
    relay_.Closed(id, now);
}

// A node is gone, or cannot be heard: the connections passed to it end (each machine comes back and
// finds its room where it is now), and so do those it passed here.
void SharedRelay::NodeGone(const std::string& node) {
    for (auto& [id, local] : locals_)
        if (local.route == Route::Passed && local.node == node) {
            local.route = Route::Ended;
            server_.Close(id);
        }
    // Collected first, because erasing from remotes_ inside a loop over it would break the loop.
    std::vector<ConnectionId> ended;
    for (const auto& [remote, id] : remotes_)
        if (remote.first == node) ended.push_back(id);
    for (const ConnectionId id : ended) {
        remotes_.erase(remoteIds_[id]);
        remoteIds_.erase(id);
        relay_.Closed(id, RelayClock::now());
    }
}

// Another node holds the room now: this node's machines in it go, to find it there.
void SharedRelay::Lost(const std::string& code) {
    relay_.Abandon(code);
}

// ---- The relay's world ----

void SharedRelay::Send(ConnectionId connection, std::string message) {
    // An id in remoteIds_ came from another node and is answered there under that node's own
    // number; any other id is the server's.
    const auto remote = remoteIds_.find(connection);
    if (remote == remoteIds_.end()) return server_.Send(connection, std::move(message));
    mesh_.Send(remote->second.first, MeshKind::Deliver, remote->second.second, message);
}

void SharedRelay::Close(ConnectionId connection) {
    const auto remote = remoteIds_.find(connection);
    if (remote == remoteIds_.end()) return server_.Close(connection);
    mesh_.Send(remote->second.first, MeshKind::End, remote->second.second, "");
    // As the server would, once the connection is gone: later, not inside the relay's own call.
    const Remote ended = remote->second;
    boost::asio::post(io_, [this, ended, connection] {
        // A Close from the other node, or NodeGone, may have removed the pair before this runs;
        // then the relay has already been told, and must not be told twice.
        if (remotes_.erase(ended) == 0) return;
        remoteIds_.erase(connection);
        relay_.Closed(connection, RelayClock::now());
    });
}

// What is sent to a passed connection waits on the node its machine reached, so here it counts as
// nothing queued.
std::size_t SharedRelay::Queued(ConnectionId connection) {
    return remoteIds_.contains(connection) ? 0 : server_.Queued(connection);
}

bool SharedRelay::StartReferee(const std::string& code, const std::string& header) {
    return server_.StartReferee(code, header);
}

void SharedRelay::ToReferee(const std::string& code, std::string message) {
    server_.ToReferee(code, std::move(message));
}

void SharedRelay::StopReferee(const std::string& code) {
    server_.StopReferee(code);
}

void SharedRelay::Note(const std::string& line) {
    server_.Note(line);
}

// ---- Referees and time ----

void SharedRelay::FromReferee(const std::string& code, std::string_view message, RelayClock::time_point now) {
    // A referee runs on the node whose relay plays the room, so its messages need no routing.
    relay_.FromReferee(code, message, now);
}

void SharedRelay::RefereeEnded(const std::string& code, RelayClock::time_point now) {
    relay_.RefereeEnded(code, now);
}

void SharedRelay::Tick(RelayClock::time_point now) {
    relay_.Tick(now);
}

std::optional<RelayClock::time_point> SharedRelay::NextTick() const {
    return relay_.NextTick();
}

// The order matters: stopping_ first holds back new messages, then the store releases the rooms,
// and only after that are connections ended, so that a machine coming back elsewhere finds its
// room let go. The End messages are sent before Leave deletes this node's keys, and done is handed
// on to Leave to run last.
void SharedRelay::Stop(const std::function<void()>& done) {
    stopping_ = true;
    store_.Release([this, done] {
        for (const auto& [id, remote] : remoteIds_)
            mesh_.Send(remote.first, MeshKind::End, remote.second, "");
        for (const auto& [id, local] : locals_) server_.Close(id);
        mesh_.Leave(done);
    });
}

} // namespace kovrel
