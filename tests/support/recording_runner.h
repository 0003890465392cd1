// Recorded games in the test process: a script's run recorded as a log (the recorder over the
// scripted host), and a log replayed on the headless host.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "hosts/record/playback.h"
#include "support/replay_runner.h"

namespace kovrel {

struct RecordedRun {
    int status = 0;
    std::string log;
    std::string finalState; // the records as the program left them
};

// Runs the whole program under the script, recording it; the header is this build's with the seed of
// options and the data files of the game folder. The writes that lost turns down (by their number,
// from 0) fail, as on a full disk. The game starts with the settings line given (empty: the game's
// defaults), which the header notes.
RecordedRun RecordScript(std::string_view script, const ReplayOptions& options = {},
                         const std::function<bool(int write)>& lost = {}, const std::string& settings = {});

struct PlayedRun {
    PlaybackReport report;
    std::string summary;
    std::string finalState;
};

// Replays a log from a clean machine in the game folder, with the settings its header notes, checking
// every wait point when asked, over the host given (the headless one when none is).
PlayedRun PlayLogText(const std::string& log, bool check = true, Host* inner = nullptr);

// The log with its line number (counted from 1) replaced.
std::string WithLine(const std::string& log, int number, const std::string& line);
// The number of the first entry line of that kind at or after line from; 0 for none.
int FindEntryLine(const std::string& log, char kind, int from = 1);

} // namespace kovrel
