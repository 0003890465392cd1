// Kovrel in a window on the desktop. Every game is recorded (see HACKING.md); --replay plays a
// recorded one back. Here we depart from the game as it was made, which wrote no files and kept
// nothing between runs: the recordings are how its games are replayed, shared and tested.
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "game/startup.h"
#include "game/state_json.h"
#include "hosts/record/session.h"
#include "hosts/window/window_host.h"
#include "platform/dos.h"
#include "platform/host.h"

namespace {

struct GameCommand {
    std::string record; // empty: a dated file in the recordings folder
    std::string replay;
};

const char* ReadCommand(int argc, char** argv, GameCommand& command) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option != "--record" && option != "--replay") return "unexpected argument";
        if (++i == argc) return "an option lacks its value";
        (option == "--record" ? command.record : command.replay) = argv[i];
    }
    if (!command.record.empty() && !command.replay.empty()) return "--record and --replay go apart";
    return nullptr;
}

int ReplayInWindow(Host& host, const Recording& recording) {
    const PlaybackReport report = RunPlayback(recording, host, {true, {}}, KovrelMain);
    std::printf("kovrel: %s\n", PlaybackSummary(report, recording).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    GameCommand command;
    if (const char* reason = ReadCommand(argc, argv, command)) {
        std::fprintf(stderr, "kovrel: %s\nusage: kovrel [--record FILE | --replay FILE]\n", reason);
        return 2;
    }
    Recording recording;
    if (!command.replay.empty() &&
        LoadRecording(command.replay, HostPath(""), false, "kovrel", recording) != LogLoaded::Ready)
        return 2;
    WindowHost host;
    if (!host.Open()) return 1;
    SetRecordsText(StateJson);
    const int code = command.replay.empty() ? RunRecordedGame(host, command.record, HostPath(""),
                                                              std::random_device{}(), KovrelMain)
                                            : ReplayInWindow(host, recording);
    SetHost(nullptr);
    host.Close();
    return code;
}
