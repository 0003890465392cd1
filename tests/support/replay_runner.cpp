#include "support/replay_runner.h"

#include <optional>

#include "game/startup.h"
#include "game/state_json.h"
#include <gtest/gtest.h>

#include "hosts/script/script_host.h"
#include "lang/language.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/random.h"
#include "records/records.h"
#include "ui/menus.h"
#include "ui/mouse.h"

#include "support/temp_folder.h"

namespace kovrel {

void ResetEverything() {
    std::string error; // French needs no catalogue: it cannot fail
    SetLanguage(French, error);
    ResetAllRecords();
    ResetMachine();
    ResetMouseWords();
    SetMenuLayout(100, 80, 60, 20);
    SetHost(nullptr);
}

namespace {

// A clean machine set up as kovrel-replay sets it up, for run to play on.
int OnCleanMachine(const ReplayOptions& options, const StateText& stateText,
                   const std::function<int()>& run) {
    ResetEverything();
    SetTextEcho(options.echo ? TextEcho::Out : TextEcho::Off);
    SetFixedSeed(true, options.seed);
    SetDosRoot(options.root);
    SetDosCurrentDirectory(options.dir.empty() ? std::filesystem::path(KOVREL_GAME_DIR) : options.dir);
    std::string error;
    if (!SetLanguage(options.language, error)) ADD_FAILURE() << error;
    SetStateWriter(stateText);
    const int status = run();
    SetTextEcho(TextEcho::Out);
    return status;
}

// Where a run writes its outputs: the folder given, else one that goes with the run.
struct OutFolder {
    std::optional<ScratchFolder> scratch;
    std::filesystem::path path;
    explicit OutFolder(const std::filesystem::path& given) : path(given) {
        if (path.empty()) path = scratch.emplace("replay-out").path;
    }
};

} // namespace

std::string KeyTimes(std::string_view name, int times) {
    std::string lines;
    for (int i = 0; i < times; ++i) lines += "key " + std::string(name) + "\n";
    return lines;
}

// "Joueur 1" erased, the name typed; the kind's box starts on the answer that keeps it (human).
std::string RenameFirstPlayer(std::string_view name, bool computer) {
    return "key Space\nawait menu:Menu principal\n" + KeyTimes("Down", 2) +
           "key Enter\nawait list:\nkey Enter\nawait input:\n" + KeyTimes("Backspace", 8) + "keys " +
           std::string(name) + "\nkey Enter\nawait message:\n" + (computer ? "key Left\n" : "") +
           "key Enter\n" + QuitFromMainMenu;
}

int RunReplayProgram(std::string_view script, const std::function<int()>& program,
                     const ReplayOptions& options) {
    const OutFolder out(options.out);
    return OnCleanMachine(options, StateJson, [&] { return RunScriptText(script, program, {out.path}); });
}

int RunReadReplay(const Script& script, const std::function<int()>& program, const ReplayOptions& options,
                  const StateText& stateText) {
    const OutFolder out(options.out);
    return OnCleanMachine(options, stateText, [&] { return RunScript(script, program, {out.path}); });
}

int RunReplay(std::string_view script, const ReplayOptions& options) {
    return RunReplayProgram(script, KovrelMain, options);
}

} // namespace kovrel
