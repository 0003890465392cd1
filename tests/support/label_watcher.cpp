/*
 * Puts the label watcher inside the replay program, around KovrelMain, so it wraps whatever host
 * is current there.
 */
#include "support/label_watcher.h"

#include "game/startup.h"

namespace kovrel {

WatchedGame RunWatchedGame(std::string_view script, const LabelHook& onLabel, const ReplayOptions& options) {
    WatchedGame run;
    run.status = RunReplayProgram(
        script, [&] { return WatchLabels(run.labels, onLabel, KovrelMain); }, options);
    return run;
}

} // namespace kovrel
