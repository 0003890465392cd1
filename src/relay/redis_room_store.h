// Rooms shared by several relay nodes through Redis. Each node keeps the rooms it holds in its memory,
// as MemoryRoomStore does, and writes them behind into Redis: the header under a key, the log as a
// stream whose entry ids are the items' positions (0-1 for the first), so that an append sent twice is
// refused by Redis rather than stored twice, and a node that lost a room learns it at its next append.
// A room is held by one node at a time: its key in the registry names that node and expires unless the
// node renews it, so when a node stops another may take the room over from its log (Adopt).
//
// While Redis is down the rooms held here go on in memory, and once Redis is back every room held here
// is written again from where Redis stands (it may have come back empty).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "redis/redis_client.h"
#include "relay/room_store.h"

namespace kovrel {

struct RedisRoomTimes {
    int holdMs = 1500;           // a room's registry entry lasts this long unless renewed
    int renewMs = 500;           // how often the node renews the rooms it holds
    int keepMs = 15 * 60 * 1000; // a room nobody holds is forgotten after this long
    // A Redis that came back empty less than this long ago may hold rooms whose nodes are still on
    // their way back to say so: nobody takes a room over meanwhile.
    int comebackMs = 3000;
};

class RedisRoomStore final : public RoomStore {
  public:
    struct Events {
        std::function<void(const std::string& line)> say;  // one line for the node's log
        std::function<void(const std::string& code)> lost; // another node holds this room now
    };

    RedisRoomStore(boost::asio::io_context& io, const RedisSettings& settings, Events events,
                   RedisRoomTimes times = {});
    ~RedisRoomStore() override;
    RedisRoomStore(const RedisRoomStore&) = delete;
    RedisRoomStore& operator=(const RedisRoomStore&) = delete;

    void Start();
    bool Up() const;
    const std::string& Node() const { return node_; }

    // A room opened while Redis is down is written once it is back (the relay refuses to open rooms
    // meanwhile; the store does not, as false would say the code is taken).
    bool Create(std::string_view code, std::string_view header) override;
    std::optional<std::string> Header(std::string_view code) override;
    std::uint64_t Append(std::string_view code, std::string_view item) override;
    std::vector<std::string> Read(std::string_view code, std::uint64_t from, std::size_t count) override;
    std::uint64_t Length(std::string_view code) override;
    void Remove(std::string_view code) override;

    enum class Adoption {
        Taken,         // the room is held here now, its header and log read from Redis
        HeldElsewhere, // a live node holds it
        Unknown,       // no such room in Redis
        Down,          // Redis cannot be reached
        Later          // Redis came back a moment ago: the room's node may be on its way; ask again
    };
    // Takes over a room that no live node holds. The room is held here from the moment done gets Taken.
    void Adopt(const std::string& code, std::function<void(Adoption)> done);

    // The node that holds the room (empty: none, or no such room), or nothing when Redis is down.
    void Holder(const std::string& code, std::function<void(std::optional<std::string>)> done);

    // Writes out everything still pending, then lets go of every room so that another node may take
    // each over at once; done runs when that is done or Redis is down.
    void Release(const std::function<void()>& done);

    // Appends sent to Redis and not yet confirmed, over all rooms (0: every room is written out).
    std::uint64_t Pending();

  private:
    struct Room;
    struct Adopting;
    void Hold(const std::shared_ptr<Adopting>& adopting);
    void ReadLog(const std::shared_ptr<Adopting>& adopting, const std::string& from);
    void Renew();
    void Resync(const std::string& code);
    void Flush(const std::string& code);
    void Lose(const std::string& code);
    Room* Held(std::string_view code);

    RedisClient client_;
    Events events_;
    RedisRoomTimes times_;
    std::string node_;
    bool wasDown_ = false; // Redis went away since the node started: its return is said
    MemoryRoomStore memory_;
    std::map<std::string, std::unique_ptr<Room>, std::less<>> rooms_;
    struct Timer;
    std::unique_ptr<Timer> renewal_;
    // A wait that has ended is not taken back by destroying its timer: its handler finds the store
    // gone by this.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The Redis keys of a room, for tests and tools that look at them.
std::string RoomHeaderKey(std::string_view code);
std::string RoomLogKey(std::string_view code);
std::string RoomHolderKey(std::string_view code);

} // namespace kovrel
