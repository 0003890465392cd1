// A room played in the test process: the relay's rooms here, each machine and each referee in a
// child process of its own (the game's records belong to one process), joined to the relay by
// socket pairs instead of WebSockets. Each machine plays a script on the scripted host; at the end
// the folder holds every machine's own recording and the referee's.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hosts/record/recording.h"
#include "relay/relay.h"
#include "relay/room_store.h"

namespace kovrel {

struct PipeMachine {
    std::string name;
    std::string script; // a replay script, on the scripted host
    bool watch = false;
    // The machine enters once the room's referee has played the log this far (0: at once, before the
    // opener begins).
    std::uint64_t after = 0;
};

struct PipeRoomResult {
    std::vector<Recording> machines; // each machine's own recording, in the order given
    std::vector<std::string> ends;   // how each machine's program ended ("0", "3", "restart"...)
    Recording referee;
    std::vector<std::string> notes; // the relay's lines
};

// Plays a room whose first machine opens it with seed; the others join in order. dir receives the
// recordings.
PipeRoomResult PlayPipeRoom(const std::vector<PipeMachine>& machines, std::uint32_t seed,
                            const std::filesystem::path& dir, RelaySettings settings = {});

// The state hashes of a recording, call for call.
std::vector<std::pair<std::uint64_t, std::int64_t>> HashesOf(const Recording& recording);

} // namespace kovrel
