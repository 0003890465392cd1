// Kovrel in a window on the desktop. Every game is recorded (see HACKING.md), so that it can be
// replayed, shared and tested; --replay plays a recorded one back. The command line
// (program/command_line.h) says how the program starts.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

#include "game/startup.h"
#include "game/state_json.h"
#include "hosts/record/session.h"
#include "hosts/window/window_host.h"
#include "lang/lang.h"
#include "lang/language.h"
#include "netplay/network_launch.h"
#include "netplay/referee_process.h"
#include "netplay/resume.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "program/command_line.h"
#include "program/game_folder.h"
#include "program/game_icon.h"
#include "program/launch.h"
#include "program/settings_file.h"
#include "titles/place_titles.h"

namespace kovrel {

namespace {

constexpr int ExitUsage = 2;
constexpr int IconScale = 2; // 64 pixels, what title bars and task lists take

int ReplayInWindow(WindowHost& host, const Recording& recording) {
    host.ShowRecordedPointer();
    host.SetTitles(ReplayTitle);
    const PlaybackReport report = RunPlayback(
        recording, host, {true, [&host](std::string_view label) { host.ShowTitle(label); }}, KovrelMain);
    std::printf("kovrel: %s\n", PlaybackSummary(report, recording).c_str());
    return 0;
}

} // namespace

} // namespace kovrel

using namespace kovrel;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    ProgramOptions options;
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    // The game's folder holds the catalogues that every message is said in, so the command line is
    // read once to find them and, if it is wrong, again to say why in the player's language.
    const bool wrong = ReadCommandLine(arguments, options).has_value();
    PrepareGame(options, ChosenGameFolder(options, ProgramFile(argv[0])));
    const auto noLanguage =
        ChooseProgramLanguage(options, [](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        });
    if (wrong || noLanguage) {
        ProgramOptions again;
        const std::string reason = wrong ? ReadCommandLine(arguments, again).value_or("") : *noLanguage;
        std::fprintf(stderr, "%s\n%s", TrUtf8("%s : %s", "kovrel", reason).c_str(), UsageText().c_str());
        return ExitUsage;
    }
    if (options.help || options.version) {
        std::fputs((options.help ? HelpText() : VersionText()).c_str(), stdout);
        return 0;
    }
    if (options.referee) return RunRefereeProcess(HostPath(""), options.refereeRecording);
    if (const auto problem = NetworkOptionsProblem(options)) {
        std::fprintf(stderr, "%s\n%s", TrUtf8("%s : %s", "kovrel", *problem).c_str(), UsageText().c_str());
        return ExitUsage;
    }
    const bool network = WantsNetworkGame(options);
    Recording recording;
    GameStart start;
    const fs::path settingsFile = SettingsFile();
    if (!options.replay.empty()) {
        if (LoadRecording(options.replay, HostPath(""), false, "kovrel", recording) != LogLoaded::Ready ||
            !StartAsRecorded(recording.header, "kovrel"))
            return ExitUsage;
    } else {
        start = {options.seed.value_or(std::random_device{}()), options.mute,
                 StartWithKeptSettings(settingsFile, options.fresh), CurrentLanguage()};
    }

    WindowHost host;
    if (!host.Open({.scale = options.scale, .fullscreen = options.fullscreen})) return 1;
    host.SetIcon(GameIconBase * IconScale, GameIconPixels(IconScale));
    SetRecordsDigest(StateJsonDigest);
    // The start-up's text screen stays off the terminal unless the game ends on it.
    SetTextEcho(TextEcho::Kept);
    if (network || options.resume) {
        host.SetTitles(WindowTitle);
        int status = 0;
        // The window closed in a box that comes before the game (the room asked for) ends the program.
        try {
            status =
                network ? PlayNetworkFromCommandLine(host, options, start, HostPath(""), ProgramFile(argv[0]))
                        : ResumeGame(host, *options.resume, HostPath(""));
        } catch (const ProgramExit& exit) {
            status = exit.code;
        }
        SetHost(nullptr);
        host.Close();
        return status;
    }
    // At each new place, the settings are kept if they changed, so that a game killed later keeps them.
    if (options.replay.empty())
        host.SetTitles([&settingsFile](std::string_view label) {
            KeepChangedSettings(settingsFile);
            return WindowTitle(label);
        });
    const int code = options.replay.empty()
                         ? RunRecordedGame(host, options.record, HostPath(""), start, KovrelMain)
                         : ReplayInWindow(host, recording);
    if (options.replay.empty()) KeepChangedSettings(settingsFile);
    // A game that ended by itself before any graphics found no driver: the text screen goes to the
    // terminal, and as a player who started it from a menu has none, the window keeps the reason until
    // a key; so does the error output. A game closed on its title, and a replay, which says how it
    // ended in its one line, leave the terminal alone.
    if (options.replay.empty() && !host.CloseRequested() && !host.ShowedGraphics()) {
        std::fputs(TakeKeptText().c_str(), stdout);
        std::fputs(DriverSearchReport().c_str(), stderr);
        host.HoldScreen(EndedLabel);
    }
    SetHost(nullptr);
    host.Close();
    return code;
}
