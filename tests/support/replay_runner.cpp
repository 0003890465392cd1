#include "support/replay_runner.h"

#include "game/startup.h"
#include "game/state_json.h"
#include "hosts/script/script_host.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/random.h"
#include "records/records.h"
#include "ui/menus.h"
#include "ui/mouse.h"

namespace kovrel {

void ResetEverything() {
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
    SetTextEcho(options.echo);
    SetFixedSeed(true, options.seed);
    SetDosRoot(options.root);
    SetDosCurrentDirectory(options.dir.empty() ? std::filesystem::path(KOVREL_GAME_DIR) : options.dir);
    SetStateWriter(stateText);
    const int status = run();
    SetTextEcho(true);
    return status;
}

} // namespace

int RunReplayProgram(std::string_view script, const std::function<int()>& program,
                     const ReplayOptions& options) {
    return OnCleanMachine(options, StateJson, [&] { return RunScriptText(script, program, {options.out}); });
}

int RunReadReplay(const Script& script, const std::function<int()>& program, const ReplayOptions& options,
                  const StateText& stateText) {
    return OnCleanMachine(options, stateText, [&] { return RunScript(script, program, {options.out}); });
}

int RunReplay(std::string_view script, const ReplayOptions& options) {
    return RunReplayProgram(script, KovrelMain, options);
}

} // namespace kovrel
