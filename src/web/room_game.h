// The page's game in a room of the relay that served it (HACKING.md, Network play): it opens the
// room, or joins or watches one by its code, plays the room's game on the lockstep core, and keeps
// the page told (the room, the tab's title, the box that asks whether to leave, the end).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/web/web_host.h"

namespace kovrel {

// What the page asks for, from its arguments: --relay URL (once for each relay, tried in turn)
// --name NAME and --open, --join CODE or --watch CODE, with --token TOKEN when the tab was in the room
// before.
struct RoomRequest {
    enum class Action { None, Open, Join, Watch };
    Action action = Action::None;
    std::vector<std::string> relays; // ws://ADDRESS:PORT/kovrel each
    std::string code;
    std::string name; // UTF-8
    std::string token;
};

RoomRequest ReadRoomRequest(int argc, char** argv);

// How the page would begin a game of its own: the room it opens begins so.
struct RoomStart {
    std::uint32_t seed = 0;
    std::string settings; // the settings line; empty: the game's own
};

// Plays program in the room on host, as start says when it opens the room (as the room's header says
// otherwise). Returns the program's exit status; end is what the page says of an end that was not the
// game's own (the page left the room, the relay sent it away).
int RunRoomGame(WebHost& host, const RoomRequest& request, const RoomStart& start,
                const std::function<int()>& program, std::string& end);

// This machine's own recording of the room's game so far: the room's header, the log's input and
// its own hashes.
const std::string& RoomRecording();

} // namespace kovrel
