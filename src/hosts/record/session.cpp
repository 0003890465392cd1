#include "hosts/record/session.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>

#include "hosts/record/recorder.h"
#include "hosts/record/recordings_folder.h"
#include "platform/random.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

// The file to record into: the one named, or a new dated one of the recordings folder, which then
// keeps its last ten.
RecordingFile OpenRecording(const fs::path& named) {
    if (!named.empty()) return OpenNamedRecording(named);
    const fs::path folder = RecordingsFolder();
    RecordingFile file;
    if (folder.empty()) {
        file.problem = "neither XDG_DATA_HOME nor HOME is set";
        return file;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        file.problem = "cannot make the folder " + folder.string() + ": " + ec.message();
        return file;
    }
    file = CreateDatedRecording(folder, std::time(nullptr));
    if (file.fd >= 0) KeepLatestRecordings(folder);
    return file;
}

} // namespace

LogLoaded LoadRecording(const fs::path& path, const fs::path& dataFolder, bool anyBuild, const char* who,
                        Recording& recording) {
    std::ifstream file(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::error_code ec;
    if (!file.is_open() || file.bad() || fs::is_directory(path, ec)) {
        std::fprintf(stderr, "%s: cannot read %s\n", who, path.c_str());
        return LogLoaded::Unreadable;
    }
    std::string error;
    if (!ReadRecording(text, recording, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", who, path.c_str(), error.c_str());
        return LogLoaded::Unreadable;
    }
    const std::string reason = RefusalReason(recording.header, ThisBuild(dataFolder), false);
    if (reason.empty()) return LogLoaded::Ready;
    if (anyBuild) {
        std::fprintf(stderr, "%s: note: %s; replayed all the same (--any-build)\n", who, reason.c_str());
        return LogLoaded::Ready;
    }
    std::fprintf(stderr, "%s: refused: %s\n", who, reason.c_str());
    return LogLoaded::Refused;
}

int RunRecordedGame(Host& host, const fs::path& file, const fs::path& dataFolder, std::uint32_t seed,
                    bool soundOff, const std::function<int()>& program) {
    const RecordingFile log = OpenRecording(file);
    if (log.fd < 0) {
        std::fprintf(stderr, "kovrel: no recording of this game: %s\n", log.problem.c_str());
        SetFixedSeed(true, seed);
        return RunOnHost(host, program);
    }
    RecordingHeader header = NewRecordingHeader(dataFolder, seed);
    header.soundOff = soundOff;
    return RunRecorded(host, FileLogWriter(log.fd), header, program);
}

} // namespace kovrel
