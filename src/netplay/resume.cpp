/*
 * Picks up an unfinished recording: loads it, sets the start and the seed it names, then runs
 * KovrelMain on a LockstepHost given a LocalRoom made from it. The log goes through a PacedLog to
 * a new file. The start and the seed must be set before the game runs, and Finish comes after it
 * with its exit status.
 */
#include "netplay/resume.h"

#include <cstdio>
#include <ctime>

#include "game/startup.h"
#include "hosts/record/recorder.h"
#include "hosts/record/recordings_folder.h"
#include "hosts/record/session.h"
#include "lang/lang.h"
#include "net/local_room.h"
#include "platform/random.h"
#include "program/launch.h"

namespace kovrel {

namespace fs = std::filesystem;

fs::path LastRecording() {
    const fs::path folder = RecordingsFolder();
    if (folder.empty()) return {};
    const std::vector<fs::path> dated = DatedRecordings(folder);
    // Counts on DatedRecordings giving the oldest first.
    return dated.empty() ? fs::path() : dated.back();
}

int ResumeGame(WindowHost& window, const fs::path& file, const fs::path& dataFolder) {
    const fs::path path = file.empty() ? LastRecording() : file;
    if (path.empty()) {
        std::fprintf(stderr, "kovrel: %s\n", TrUtf8("aucune partie enregistrée à reprendre").c_str());
        return 2;
    }
    Recording recording;
    if (LoadRecording(path, dataFolder, false, "kovrel", recording) != LogLoaded::Ready) return 2;
    if (recording.complete) {
        std::fprintf(stderr, "kovrel: %s\n",
                     TrUtf8("%s est une partie finie : rien à reprendre", path.string()).c_str());
        return 2;
    }
    if (!StartAsRecorded(recording.header, "kovrel")) return 2;
    SetFixedSeed(true, recording.header.seed);
    // The game goes on in a recording of its own, which holds it from its beginning.
    const RecordingFile out = OpenRecording({});
    // Without a file the writer stays empty and the game is resumed all the same.
    LogWriter write = out.fd >= 0 ? FileLogWriter(out.fd) : LogWriter{};
    RecordingHeader header = recording.header;
    // Only the date is new; the start and the seed stay those the recorded part was played with.
    header.date = NewRecordingHeader(dataFolder, header.seed).date;
    PacedLog log(write, HeaderText(header));
    LocalRoom room(recording);
    LockstepHooks hooks;
    hooks.showWaitPoint = [&window](std::string_view label) { window.ShowWaitPoint(label); };
    hooks.recordingFile = &log;
    // hooks points at log and refers to window, so both must outlive core.
    LockstepHost core(window, room, LockstepHost::Role::Machine, ResumingMachine, hooks);
    const int status = RunOnHost(core, KovrelMain);
    core.Finish(status);
    return status;
}

} // namespace kovrel
