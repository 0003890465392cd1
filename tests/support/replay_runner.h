// Runs a replay script in the test process: the whole program on the scripted host, from a clean
// machine. The records stay as the program left them, for the test to inspect.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "hosts/script/script_host.h"

namespace kovrel {

struct ReplayOptions {
    std::uint32_t seed = 1;
    std::filesystem::path dir;        // the program's current directory; empty: the game folder
    std::filesystem::path root = "/"; // what a leading backslash names
    std::filesystem::path out{};      // where shot, dump, state and text write; empty: a scratch folder
    bool echo = false;                // text mode output to standard output
    std::string language = "fr";      // the language the program plays in (kovrel-replay --lang)
};

// A script's ending: from the main menu, Esc and "Oui" to the quit question.
inline constexpr const char* QuitFromMainMenu =
    "await menu:Menu principal\nkey Esc\nawait message:Quitter\nkey Left\nkey Enter\n";

// A script's lines for a key given times over.
std::string KeyTimes(std::string_view name, int times);

// A script from the title: the first player renamed at the main menu and, when computer, handed to
// the computer (else kept human), then the quit.
std::string RenameFirstPlayer(std::string_view name, bool computer);

// Every record and the whole machine back to their program-start values.
void ResetEverything();

// Runs KovrelMain under the script; returns the exit status as kovrel-replay would.
int RunReplay(std::string_view script, const ReplayOptions& options = {});

// The same with another program in place of the game (to test the host itself).
int RunReplayProgram(std::string_view script, const std::function<int()>& program,
                     const ReplayOptions& options = {});

// What a state command writes, given the wait label (code page 437).
using StateText = std::function<std::string(std::string_view waitLabel)>;

// RunReplayProgram on a script already read, its state commands writing what stateText gives in
// place of the records as JSON.
int RunReadReplay(const Script& script, const std::function<int()>& program, const ReplayOptions& options,
                  const StateText& stateText);

} // namespace kovrel
