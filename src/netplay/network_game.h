// A network game in the desktop's window: the machine enters a room through a relay, plays the room's
// log up to where the room is (at full speed), then plays live, speaking when it holds the seat the
// game reads; it keeps its own recording of the game, and its title says who plays.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hosts/record/recording.h"
#include "hosts/window/window_host.h"
#include "net/lockstep.h"
#include "net/welcome.h"
#include "netplay/websocket_link.h"

namespace kovrel {

struct NetworkEntry {
    enum class Way { Open, Join, Watch };
    Way way = Way::Join;
    std::vector<RelayAddress> relays;
    std::string code;       // the room, to join or watch
    std::string name;       // the person's, as the others see it
    RecordingHeader header; // the room's game, to open
    // The relay let the machine in: the room's code, to say how to join.
    std::function<void(const std::string& code)> entered;
    // What the window says of the room until someone else enters (how to join, for the opener).
    std::function<std::vector<std::string>(const std::string& code)> notice;
};

// "ADDRESS:PORT,ADDRESS:PORT...", as the command line takes them.
std::string RelayListText(const std::vector<RelayAddress>& relays);

// The name a machine goes by when none is given: the desktop's user, else "Joueur".
std::string DefaultPlayerName();

// Waits for the relay's answer to the first message: its welcome, or nothing and why (the relay's bye,
// its silence, the connection gone).
std::optional<RoomWelcome> AwaitWelcome(Link& link, std::string& reason);

// Plays the room's game in window; returns the program's exit status (1 when it cannot enter).
int PlayNetworkGame(WindowHost& window, const NetworkEntry& entry, const std::filesystem::path& dataFolder);

} // namespace kovrel
