// What a machine of a network game says outside the game's screen: the room, and who plays.
#pragma once

#include <string>
#include <string_view>

namespace kovrel {

// The machine that speaks in a room (HACKING.md, Network play), as another machine sees it.
struct RoomSpeaker {
    bool self = false;  // this machine: the place is its own
    bool known = false; // the room has named it
    bool away = false;  // its connection dropped: the room waits for it
    bool browser = false;
    std::string name; // UTF-8
};

// "Kovrel — salle CODE — " and, where this machine speaks, the place and its keys as WindowTitle says
// them; where another does, "Émilie joue (navigateur)", or "en attente de Émilie" while it is away;
// while this machine's own connection is down, that it tries again.
std::string RoomTitle(std::string_view code, std::string_view label, const RoomSpeaker& speaker,
                      bool connected);

} // namespace kovrel
