/*
 * Keeps rooms in a map from code to header and items, where an item's position in the log is its
 * index in a vector. The other methods look the code up first, and an unknown code changes
 * nothing.
 */
#include "relay/room_store.h"

#include <algorithm>

namespace kovrel {

MemoryRoomStore::Room* MemoryRoomStore::Find(std::string_view code) {
    const auto found = rooms_.find(code);
    return found == rooms_.end() ? nullptr : &found->second;
}

// try_emplace leaves a room already under the code as it was, header and items included.
bool MemoryRoomStore::Create(std::string_view code, std::string_view header) {
    return rooms_.try_emplace(std::string(code), Room{std::string(header), {}}).second;
}

std::optional<std::string> MemoryRoomStore::Header(std::string_view code) {
    if (const Room* room = Find(code)) return room->header;
    return std::nullopt;
}

std::uint64_t MemoryRoomStore::Append(std::string_view code, std::string_view item) {
    Room* room = Find(code);
    if (room == nullptr) return 0;
    room->items.emplace_back(item);
    return room->items.size() - 1;
}

// The range is cut to what the log holds: of 5 items, from 3 with count 10 gives items 3 and 4,
// and from 5 gives none.
std::vector<std::string> MemoryRoomStore::Read(std::string_view code, std::uint64_t from, std::size_t count) {
    const Room* room = Find(code);
    if (room == nullptr || from >= room->items.size()) return {};
    const std::size_t end = std::min<std::size_t>(room->items.size(), from + count);
    return {room->items.begin() + static_cast<std::ptrdiff_t>(from),
            room->items.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::uint64_t MemoryRoomStore::Length(std::string_view code) {
    const Room* room = Find(code);
    return room == nullptr ? 0 : room->items.size();
}

void MemoryRoomStore::Remove(std::string_view code) {
    if (const auto found = rooms_.find(code); found != rooms_.end()) rooms_.erase(found);
}

} // namespace kovrel
