// The program's command line: one table of options, each with its value and what it sets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kovrel {

// What the command line asks for.
struct ProgramOptions {
    bool help = false;
    bool version = false;
    bool fullscreen = false;
    bool mute = false;
    bool fresh = false; // the game's own settings, not those kept from the last game
    int scale = 0;      // the window's whole scale; 0: the largest that fits the desktop
    std::optional<std::uint32_t> seed;
    std::string dir;      // the game's folder by hand; empty: found from where the program lies
    std::string record;   // the file the game is recorded into; empty: a dated one of the recordings folder
    std::string replay;   // a recorded game to play back
    std::string language; // the language asked for; empty: the desktop's
    // Network play.
    bool host = false;                 // open a room
    std::string relay;                 // on this relay (ADDRESS[:PORT]); empty: one inside the program
    std::string listen;                // where the relay inside the program listens (ADDRESS[:PORT])
    std::optional<std::string> join;   // enter this room (ADDRESS[:PORT]/CODE); empty: asked for
    bool watch = false;                // only to watch it
    std::string name;                  // the person's name, as the room shows it
    std::optional<std::string> resume; // go on with an unfinished recording; empty: the last one
    bool referee = false;              // a room's referee, for a relay (not for people)
    std::string refereeRecording;      // where the referee keeps the room's game
};

constexpr int LargestScale = 8;

// Reads the arguments after the program's name into options; returns the reason, in one line,
// when one of them is wrong.
std::optional<std::string> ReadCommandLine(std::span<const std::string_view> arguments,
                                           ProgramOptions& options);

// The usage, one line per option (for errors and --help).
std::string UsageText();
// --help: the usage and the keys in short.
std::string HelpText();
std::string VersionText();

} // namespace kovrel
