#include "hosts/record/session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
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

// The whole file, or why it cannot be read (one bounded read: a device or a pipe may never end).
bool ReadLogFile(const fs::path& path, std::string& text, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) reason = "it is a folder";
    if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > MaxRecordingBytes)
        reason = LargerThanAnyRecording();
    constexpr std::size_t Chunk = 1 << 16;
    while (reason.empty() && text.size() <= MaxRecordingBytes) {
        const std::size_t had = text.size();
        text.resize(had + Chunk);
        const ssize_t n = ::read(fd, text.data() + had, Chunk);
        text.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && errno != EINTR) reason = std::strerror(errno);
        if (n == 0) break;
    }
    if (reason.empty() && text.size() > MaxRecordingBytes) reason = LargerThanAnyRecording();
    ::close(fd);
    return reason.empty();
}

} // namespace

LogLoaded LoadRecording(const fs::path& path, const fs::path& dataFolder, bool anyBuild, const char* who,
                        Recording& recording) {
    std::string text, problem;
    if (!ReadLogFile(path, text, problem)) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", who, path.c_str(), problem.c_str());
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

int RunRecordedGame(Host& host, const fs::path& file, const fs::path& dataFolder, const GameStart& start,
                    const std::function<int()>& program) {
    const RecordingFile log = OpenRecording(file);
    if (log.fd < 0) {
        std::fprintf(stderr, "kovrel: no recording of this game: %s\n", log.problem.c_str());
        SetFixedSeed(true, start.seed);
        return RunOnHost(host, program);
    }
    RecordingHeader header = NewRecordingHeader(dataFolder, start.seed);
    header.soundOff = start.soundOff;
    header.settings = start.settings;
    header.language = start.language;
    return RunRecorded(host, FileLogWriter(log.fd), header, program);
}

} // namespace kovrel
