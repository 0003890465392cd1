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

// The file to record into; the automatic ones keep the folder at its last ten.
std::FILE* OpenRecording(const fs::path& file, fs::path& path) {
    path = file;
    if (path.empty()) {
        const fs::path folder = RecordingsFolder();
        if (folder.empty()) return nullptr;
        std::error_code ec;
        fs::create_directories(folder, ec);
        path = DatedRecordingPath(folder, std::time(nullptr));
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out != nullptr) KeepLatestRecordings(folder);
        return out;
    }
    return std::fopen(path.c_str(), "wb");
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
    fs::path path;
    std::FILE* out = OpenRecording(file, path);
    if (out == nullptr) {
        std::fprintf(stderr, "kovrel: no recording of this game: cannot write %s\n",
                     path.empty() ? "the recordings folder" : path.c_str());
        SetFixedSeed(true, seed);
        return RunOnHost(host, program);
    }
    RecordingHeader header = NewRecordingHeader(dataFolder, seed);
    header.soundOff = soundOff;
    const int status = RunRecorded(host, out, header, program);
    std::fclose(out);
    return status;
}

} // namespace kovrel
