// Where a relay keeps its rooms: each room's header and its log, an append-only list of items (the
// network protocol's log items, HACKING.md). In the relay's memory for one relay; a store shared by
// several relays keeps them where any of them reads them. The relay calls it from its one thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovrel {

class RoomStore {
  public:
    virtual ~RoomStore() = default;
    // A new room under code, with its header; false when the code is already taken.
    virtual bool Create(std::string_view code, std::string_view header) = 0;
    // The room's header; nothing when there is no such room.
    virtual std::optional<std::string> Header(std::string_view code) = 0;
    // Adds one item at the end of the room's log and returns its position (the first is 0).
    virtual std::uint64_t Append(std::string_view code, std::string_view item) = 0;
    // The items from position from on, at most count of them.
    virtual std::vector<std::string> Read(std::string_view code, std::uint64_t from, std::size_t count) = 0;
    virtual std::uint64_t Length(std::string_view code) = 0;
    // The room is over: its header and log go.
    virtual void Remove(std::string_view code) = 0;
};

// Rooms in this process's memory.
class MemoryRoomStore final : public RoomStore {
  public:
    bool Create(std::string_view code, std::string_view header) override;
    std::optional<std::string> Header(std::string_view code) override;
    std::uint64_t Append(std::string_view code, std::string_view item) override;
    std::vector<std::string> Read(std::string_view code, std::uint64_t from, std::size_t count) override;
    std::uint64_t Length(std::string_view code) override;
    void Remove(std::string_view code) override;

  private:
    struct Room {
        std::string header;
        std::vector<std::string> items;
    };
    Room* Find(std::string_view code);
    std::map<std::string, Room, std::less<>> rooms_;
};

} // namespace kovrel
