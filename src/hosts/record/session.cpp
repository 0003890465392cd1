/*
 * Loads a recording for replay and starts a game with recording. Loading goes from bytes to a
 * parsed Recording, then to a check of its header against this build, and the first stage that
 * fails prints its line and ends it. Starting a game opens the file first; its descriptor goes to
 * the log writer, or the game runs without one.
 */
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
#include "lang/lang.h"
#include "platform/random.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

// The whole file, or why it cannot be read (one bounded read: a device or a pipe may never end).
bool ReadLogFile(const fs::path& path, std::string& text, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = SystemErrorText(errno);
        return false;
    }
    struct stat status {};
    // A directory can be opened for reading, so it is caught here. status starts as zeros: when
    // fstat fails, neither test holds and the loop's own limit decides.
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) reason = SystemErrorText(EISDIR);
    if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > MaxRecordingBytes)
        reason = LargerThanAnyRecording();
    constexpr std::size_t Chunk = 1 << 16;
    // Still reads at exactly MaxRecordingBytes, so that the next read shows whether the file ends
    // there or is larger. The text passes the limit by one chunk at most.
    while (reason.empty() && text.size() <= MaxRecordingBytes) {
        const std::size_t had = text.size();
        text.resize(had + Chunk);
        const ssize_t n = ::read(fd, text.data() + had, Chunk);
        // A failed read gives -1, taken as 0 here so that text returns to its former size; after
        // EINTR the loop then reads again.
        text.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && errno != EINTR) reason = SystemErrorText(errno);
        if (n == 0) break;
    }
    if (reason.empty() && text.size() > MaxRecordingBytes) reason = LargerThanAnyRecording();
    ::close(fd);
    return reason.empty();
}

void Say(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

RecordingFile OpenRecordingFile(const fs::path& named) {
    if (!named.empty()) return OpenNamedRecording(named);
    const fs::path folder = RecordingsFolder();
    RecordingFile file;
    if (folder.empty()) {
        file.problem = TrUtf8("ni XDG_DATA_HOME ni HOME n'est défini");
        return file;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        file.problem =
            TrUtf8("impossible de créer le dossier %s : %s", folder.string(), SystemErrorText(ec.value()));
        return file;
    }
    file = CreateDatedRecording(folder, std::time(nullptr));
    // Comes after the creation: the new file is already locked, so it is neither counted nor
    // removed, and a failed creation removes nothing.
    if (file.fd >= 0) KeepLatestRecordings(folder);
    return file;
}

} // namespace

LogLoaded LoadRecording(const fs::path& path, const fs::path& dataFolder, bool anyBuild, const char* who,
                        Recording& recording) {
    std::string text, problem;
    if (!ReadLogFile(path, text, problem)) {
        Say(TrUtf8("%s : impossible de lire %s : %s", who, path.string(), problem));
        return LogLoaded::Unreadable;
    }
    std::string error;
    // A text that does not parse is Unreadable, like a file that does not open; Refused is kept
    // for one that parses but whose header does not suit this build.
    if (!ReadRecording(text, recording, error)) {
        Say(TrUtf8("%s : %s : %s", who, path.string(), error));
        return LogLoaded::Unreadable;
    }
    const std::string reason = RefusalReason(recording.header, ThisBuild(dataFolder), false);
    if (reason.empty()) return LogLoaded::Ready;
    if (anyBuild) {
        Say(TrUtf8("%s : remarque : %s ; rejoué malgré tout (--any-build)", who, reason));
        return LogLoaded::Ready;
    }
    Say(TrUtf8("%s : refusé : %s", who, reason));
    return LogLoaded::Refused;
}

RecordingFile OpenRecording(const fs::path& named) {
    RecordingFile file = OpenRecordingFile(named);
    if (file.fd < 0) Say(TrUtf8("%s : pas d'enregistrement de cette partie : %s", "kovrel", file.problem));
    return file;
}

int RunRecordedGame(Host& host, const fs::path& file, const fs::path& dataFolder, const GameStart& start,
                    const std::function<int()>& program) {
    // log must live until RunRecorded returns: the writer is given only the descriptor's number,
    // and log's destructor closes it and ends the lock.
    const RecordingFile log = OpenRecording(file);
    if (log.fd < 0) {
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
