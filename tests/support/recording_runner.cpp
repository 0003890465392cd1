/*
 * Makes a recording from a script and plays recordings back, so tests can compare the two runs by
 * their final state. RecordScript writes the log into a string and stores settings and language in
 * its header; PlayLogText sets both from there before playing. WithLine and FindEntryLine let a
 * test alter a chosen line in between.
 */
#include "support/recording_runner.h"

#include <vector>

#include "game/startup.h"
#include "game/state_json.h"
#include "hosts/record/recorder.h"
#include "lang/language.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "settings/settings.h"
#include "support/temp_folder.h"

namespace kovrel {

RecordedRun RecordScript(std::string_view script, const ReplayOptions& options,
                         const std::function<bool(int write)>& lost, const std::string& settings) {
    RecordedRun run;
    std::string error;
    if (!StartWithSettingsText(settings, error)) {
        run.status = -1;
        run.log = error;
        return run;
    }
    int writes = 0;
    const LogWriter write = [&](std::string_view text) {
        // Writes count from 0. A lost one returns false to the recorder and leaves no text in the
        // log.
        if (lost && lost(writes++)) return false;
        run.log += text;
        return true;
    };
    SetRecordsDigest(StateJsonDigest);
    RecordingHeader header = NewRecordingHeader(KOVREL_GAME_DIR, options.seed);
    header.settings = settings;
    header.language = options.language;
    run.status = RunReplayProgram(
        script, [&] { return RunRecorded(CurrentHost(), write, header, KovrelMain); }, options);
    // Taken before the settings go back to their defaults for the next run.
    run.finalState = StateJson("");
    SetSettingsAtStart({});
    return run;
}

PlayedRun PlayLogText(const std::string& log, bool check, Host* inner) {
    PlayedRun run;
    Recording recording;
    std::string error;
    if (!ReadRecording(log, recording, error)) {
        run.summary = "unreadable: " + error;
        return run;
    }
    // Playback must not start from what an earlier run in this process left behind.
    ResetEverything();
    if (!StartWithSettingsText(recording.header.settings, error)) {
        run.summary = "unreadable settings: " + error;
        return run;
    }
    SetTextEcho(TextEcho::Off);
    SetDosRoot("/");
    SetDosCurrentDirectory(KOVREL_GAME_DIR);
    // As kovrel-replay --play does: the recorded game's language, or no replay.
    if (!SetLanguage(recording.header.language, error)) {
        run.summary = "refused: " + error;
        return run;
    }
    SetRecordsDigest(StateJsonDigest);
    HeadlessHost headless;
    run.report = RunPlayback(recording, inner != nullptr ? *inner : headless, {check, {}}, KovrelMain);
    run.summary = PlaybackSummary(run.report, recording);
    run.finalState = StateJson("");
    SetTextEcho(TextEcho::Out);
    SetSettingsAtStart({});
    return run;
}

std::string WithLine(const std::string& log, int number, const std::string& line) {
    std::vector<std::string> lines = Lines(log);
    // Lines count from 1; a number outside the log makes at throw.
    lines.at(static_cast<std::size_t>(number - 1)) = line;
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// The kind is the character after a line's first space: "7 K 30" is of kind K. Only lines after
// "inputs" count, so header lines cannot match. Line numbers start at 1, as in WithLine, which
// leaves 0 for not found.
int FindEntryLine(const std::string& log, char kind, int from) {
    const std::vector<std::string> lines = Lines(log);
    bool body = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t space = line.find(' ');
        const bool ofKind =
            body && space != std::string::npos && space + 1 < line.size() && line[space + 1] == kind;
        if (ofKind && static_cast<int>(i) + 1 >= from) return static_cast<int>(i) + 1;
        body = body || line == "inputs";
    }
    return 0;
}

} // namespace kovrel
