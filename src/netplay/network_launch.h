// kovrel --host and --join: a network game started from the command line, with a relay inside the
// program when it opens a room on no other.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hosts/record/session.h"
#include "hosts/window/window_host.h"
#include "netplay/websocket_link.h"
#include "program/command_line.h"

namespace kovrel {

// Where a room is: its relays (any of them leads to it) and its code, and whether the link says only
// to watch.
struct RoomPlace {
    std::vector<RelayAddress> relays;
    std::string code;
    bool watch = false;
};

// "ADDRESS[:PORT],ADDRESS[:PORT]...": relays that share their rooms, tried in turn; nothing when one
// of them is not an address.
std::optional<std::vector<RelayAddress>> ReadRelayList(std::string_view text);

// "ADDRESS[:PORT][,ADDRESS[:PORT]...]/CODE", or the page's link
// "http://ADDRESS[:PORT]/?salle=CODE[&regarder][&relais=LIST]"; the code is read in capitals, as it is
// shown. Nothing when it is neither.
std::optional<RoomPlace> ReadRoomPlace(std::string_view text);

// The page's link to a room, served by the first relay; it names them all when there are several.
std::string PageLink(const std::vector<RelayAddress>& relays, const std::string& code);

// The command line asks for a network game.
bool WantsNetworkGame(const ProgramOptions& options);

// What is wrong with the command line's network options (an address, a room's code), in one line.
std::optional<std::string> NetworkOptionsProblem(const ProgramOptions& options);

// Plays the network game in window; the game opened starts as start says. Returns the exit status.
int PlayNetworkFromCommandLine(WindowHost& window, const ProgramOptions& options, const GameStart& start,
                               const std::filesystem::path& dataFolder,
                               const std::filesystem::path& programFile);

// The address other machines of this network reach this one by: the first interface's that is up
// and not the loopback (IPv4), else the host's name.
std::string ThisMachinesAddress();

} // namespace kovrel
