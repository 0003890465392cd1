// The relay's answer to a machine's first message, read the same way on the desktop and in the page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hosts/record/recording.h"

namespace kovrel {

// What the relay says to a machine it lets in: the room, the machine's place in it, its seat token ("-"
// for a watcher) and the room's game.
struct RoomWelcome {
    std::string code, token;
    int machine = 0;
    Recording header;
};

// The relay's welcome, or nothing and why, for people: the relay's bye, or an answer outside the
// protocol.
std::optional<RoomWelcome> ReadWelcome(std::string_view message, std::string& reason);

} // namespace kovrel
