// The scripted host: no window, a virtual clock, and input that comes from a script. The replay tool
// and the scenario tests run the program on it; the script advances at the program's wait points.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen_output.h" // the text screen and the raw video memory, as the script writes them

namespace kovrel {

// Exit statuses of a scripted run besides the program's own 0 and 1.
constexpr int ScriptUnreadable = 2;
constexpr int ScriptRanOut = 3;
constexpr int ScriptAwaitFailed = 4;

// How long an await may go on without its wait point before the run is given up.
constexpr long AwaitPassLimit = 200000;
constexpr std::uint64_t AwaitTimeLimitMs = 10 * 60 * 1000;

enum class ScriptCommandKind {
    Await,
    Key,
    Mouse,
    Click,
    Press,
    Release,
    Wait,
    Close,
    Shot,
    Dump,
    State,
    Text
};

// A key as the BIOS buffer holds it: a code page 437 character, or 0 and a scan code.
struct ScriptKey {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
};

struct ScriptCommand {
    ScriptCommandKind kind = ScriptCommandKind::Await;
    int line = 0;
    std::string argument;        // the await prefix, or the output file name
    std::vector<ScriptKey> keys; // key and keys
    int x = 0, y = 0;            // mouse and click
    std::uint16_t buttons = 0;   // click and press
    unsigned milliseconds = 0;   // wait
};

struct Script {
    std::vector<ScriptCommand> commands;
};

struct ScriptError {
    int line = 0;
    std::string reason;
};

// The key a script names: Enter, Esc, ..., F10, or one UTF-8 character that code page 437 holds.
std::optional<ScriptKey> ScriptKeyFromName(std::string_view name);

// Reads a whole script; on failure, error tells the first faulty line and why.
bool ParseScript(std::string_view text, Script& script, ScriptError& error);

// Reads a script file whole; on failure, reason says why (a folder, a missing or unreadable file).
bool ReadScriptFile(const std::filesystem::path& path, std::string& text, std::string& reason);

// Writes the records as JSON; the host knows nothing of them. waitLabel is empty when the program
// stands at no wait point.
using StateWriter = std::function<std::string(std::string_view waitLabel)>;
void SetStateWriter(StateWriter writer);

struct ScriptRunOptions {
    std::filesystem::path outDir = "."; // where shot, dump, state and text write
};

// Runs program on the scripted host, driven by script, and returns the exit status: the program's
// own, or ScriptRanOut or ScriptAwaitFailed. The previous host is put back afterwards.
int RunScript(const Script& script, const std::function<int()>& program, const ScriptRunOptions& options);

// The same from the script's text: ScriptUnreadable (with the line and the reason on standard error)
// when it cannot be read, before the program starts.
int RunScriptText(std::string_view text, const std::function<int()>& program,
                  const ScriptRunOptions& options);

} // namespace kovrel
