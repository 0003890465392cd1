// The relay's rooms (HACKING.md, Network play): who is in each, what they may send, the log kept in
// the room store and fanned out to every machine of the room, the referee of each room, the seats a
// dropped machine keeps for a while, the rooms nobody is left in. It knows neither sockets nor
// processes: the server it runs in hands it what happens (RelayWorld) and the time.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/record/recording.h"
#include "relay/room_store.h"

namespace kovrel {

using ConnectionId = std::uint64_t;
using RelayClock = std::chrono::steady_clock;

// What the relay needs of the server around it.
class RelayWorld {
  public:
    virtual ~RelayWorld() = default;
    virtual void Send(ConnectionId connection, std::string message) = 0;
    // Ends the connection once what was sent to it has gone.
    virtual void Close(ConnectionId connection) = 0;
    // Bytes sent to the connection and not yet gone.
    virtual std::size_t Queued(ConnectionId connection) = 0;
    // A referee for the room, with the room's header; false when it cannot be started.
    virtual bool StartReferee(const std::string& code, const std::string& header) = 0;
    virtual void ToReferee(const std::string& code, std::string message) = 0;
    virtual void StopReferee(const std::string& code) = 0;
    // One line on the relay's standard error.
    virtual void Note(const std::string& line) = 0;
};

struct RelaySettings {
    BuildIdentity build; // what the referee plays: a room of another program or data is refused
    std::chrono::milliseconds delay{0}; // every message to a machine waits this long (for tests)
    std::chrono::seconds seatsKept{60};
    std::chrono::seconds emptyRoomKept{300};
    std::size_t maxQueued = 1 << 20;
    int messagesPerSecond = 200;
    int roomsPerAddress = 8;
    int connectionsPerAddress = 32;
    // Rooms or seats named that are not there, from one address in a minute: past them, it waits.
    int missesPerMinute = 10;
};

// Room codes: RoomCodeLength characters of RoomCodeLetters, drawn from the system's random source.
constexpr std::string_view RoomCodeLetters = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr std::size_t RoomCodeLength = 10;
bool ValidRoomCode(std::string_view code);

class Relay {
  public:
    Relay(RoomStore& store, RelayWorld& world, RelaySettings settings);

    void Opened(ConnectionId connection, const std::string& address, RelayClock::time_point now);
    void Received(ConnectionId id, std::string_view message, RelayClock::time_point now);
    void Closed(ConnectionId id, RelayClock::time_point now);
    void FromReferee(const std::string& code, std::string_view message, RelayClock::time_point now);
    void RefereeEnded(const std::string& code, RelayClock::time_point now);
    // The time has come for what waited: delayed messages, seats kept too long, empty rooms.
    void Tick(RelayClock::time_point now);
    // When Tick is next wanted.
    std::optional<RelayClock::time_point> NextTick() const;

    std::size_t Rooms() const { return rooms_.size(); }

    // Takes over a room that the store holds and no relay plays any more (its relay stopped): its
    // machines are as if their connections had dropped, and its referee plays the log to its end
    // before it takes anything new. False when the room cannot be taken over.
    bool Resume(const std::string& code, RelayClock::time_point now);
    // Another relay plays the room now: its machines here are let go (they find it there) and its
    // referee stops; the store's copy is left alone.
    void Abandon(const std::string& code);

  private:
    enum class MemberState { Here, Away, Gone };
    struct Member {
        int machine = 0;
        bool browser = false;
        bool player = false;
        std::string name;
        std::string tokenDigest; // empty for a watcher
        MemberState state = MemberState::Here;
        bool seatsReleased = false;
        bool left = false; // said bye: its token is no longer good
        ConnectionId connection = 0;
        RelayClock::time_point awaySince;
        int differences = 0;
    };
    struct Room {
        std::string code;
        std::string openerAddress;
        std::vector<Member> members;
        bool refereeRunning = false;
        RelayClock::time_point emptySince;
    };
    struct Connection {
        std::string address;
        std::string room; // empty until its first message is taken
        int machine = 0;
        RelayClock::time_point second; // the start of the second its messages are counted in
        int messages = 0;
    };
    struct Delayed {
        RelayClock::time_point due;
        ConnectionId connection;
        std::string message;
    };

    void First(ConnectionId id, Connection& connection, std::string_view message, RelayClock::time_point now);
    void Open(ConnectionId id, Connection& connection, std::string_view message, RelayClock::time_point now);
    void Enter(ConnectionId id, Connection& connection, std::string_view message, RelayClock::time_point now);
    void Back(ConnectionId id, Connection& connection, std::string_view message, RelayClock::time_point now);
    void Welcome(ConnectionId id, Room& room, const Member& member, const std::string& token,
                 std::uint64_t have);
    Member& AddMember(Room& room, ConnectionId id, bool browser, bool player, std::string name,
                      const std::string& token);
    void FromMachine(Room& room, Member& member, std::string_view message, RelayClock::time_point now);
    void MemberLeft(Room& room, Member& member, bool forGood, RelayClock::time_point now);
    void Presence(Room& room);
    void Fan(Room& room, const std::string& message, ConnectionId except = 0);
    void SendTo(ConnectionId id, std::string message);
    void Refuse(ConnectionId id, const std::string& why, const std::string& reason);
    void Drop(ConnectionId id, const std::string& reason);
    void EndRoom(const std::string& code);
    Room* FindRoom(std::string_view code);
    Member* FindMember(Room& room, int machine);
    std::string NewCode();
    std::string NewToken();
    int ConnectionsFrom(const std::string& address) const;
    int RoomsOpenedFrom(const std::string& address) const;
    static std::string Strip(std::string_view item);

    RoomStore& store_;
    RelayWorld& world_;
    RelaySettings settings_;
    std::random_device random_;
    std::map<std::string, Room, std::less<>> rooms_;
    std::map<ConnectionId, Connection> connections_;
    struct Misses {
        RelayClock::time_point since;
        int count = 0;
    };
    std::map<std::string, Misses> misses_; // by address
    bool Missed(const std::string& address, RelayClock::time_point now, bool count);
    std::deque<Delayed> delayed_;
};

} // namespace kovrel
