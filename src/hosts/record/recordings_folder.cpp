/*
 * Opens the files that games are recorded into and clears out old ones. Processes work together
 * through flock on the open descriptor: a recording keeps its lock as long as its RecordingFile
 * holds the descriptor, and the clean-up passes over a file it cannot lock at once. Dated names
 * are both built and parsed here, so the date format, DateLength and the shape in ReadDatedName
 * have to change together. Failures come back as a RecordingFile without descriptor, carrying a
 * text for the user.
 */
#include "hosts/record/recordings_folder.h"
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "lang/lang.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

// 14 digits and 5 separators. CreateDatedRecording adds one byte for the final null, so a longer
// date format needs a larger value here.
constexpr std::size_t DateLength = 19; // 2025-12-22_11-32-48
constexpr std::string_view RecordingMagic = "kovrel-recording ";
// Past this many games begun in one second, something else is wrong.
constexpr int MostNamesASecond = 10000;

struct DatedName {
    std::string date;
    int number = 1; // 1 for the name without "-N"
    fs::path path;
};

// A name CreateDatedRecording gives: the date, perhaps "-N" (N from 2), the extension.
std::optional<DatedName> ReadDatedName(const fs::path& path) {
    const std::string name = path.filename().string();
    const std::string_view extension = RecordingExtension;
    // The length test comes first: it keeps name[i] below within the name, and the length of rest
    // from wrapping under zero.
    if (name.size() < DateLength + extension.size() || !name.ends_with(extension)) return std::nullopt;
    constexpr std::string_view Shape = "dddd-dd-dd_dd-dd-dd";
    for (std::size_t i = 0; i < DateLength; ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if ((Shape[i] == 'd') != digit || (!digit && name[i] != Shape[i])) return std::nullopt;
    }
    DatedName dated{name.substr(0, DateLength), 1, path};
    const std::string_view rest =
        std::string_view(name).substr(DateLength, name.size() - DateLength - extension.size());
    if (rest.empty()) return dated;
    if (rest.size() < 2 || rest[0] != '-' || rest[1] == '0') return std::nullopt;
    const auto [end, ec] = std::from_chars(rest.data() + 1, rest.data() + rest.size(), dated.number);
    // "-2x" stops before the end, a number too large for int sets ec, and "-1" is refused because
    // the first name of a second carries no number.
    if (ec != std::errc{} || end != rest.data() + rest.size() || dated.number < 2) return std::nullopt;
    return dated;
}

fs::path DatedPath(const fs::path& folder, const std::string& date, int number) {
    return folder / (date + (number > 1 ? "-" + std::to_string(number) : "") + RecordingExtension);
}

// what is a text with one %s, the path.
std::string Failure(const char* what, const fs::path& path, int error) {
    return TrUtf8("%s : %s", TrUtf8(what, path.string()), SystemErrorText(error));
}

// The file at path is still the one open as fd (no clean-up removed it before fd was locked).
bool StillThere(int fd, const fs::path& path) {
    struct stat opened {};
    struct stat named {};
    // Device and inode together identify a file whatever its name. lstat does not follow a link
    // put at path, and it fails when the name is gone, which also gives false.
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Locks fd as a recording being written; false when another game holds it.
bool LockForWriting(int fd, bool wait) {
    // A signal can interrupt the wait, so EINTR tries again. Without wait, a lock held elsewhere
    // ends the loop with false.
    while (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0)
        if (errno != EINTR) return false;
    return true;
}

// An earlier recording of Kovrel, or an empty file: what --record may write over.
bool MayWriteOver(int fd) {
    char start[RecordingMagic.size()];
    // pread leaves the file offset at 0, where the recording must begin once OpenNamedRecording
    // has emptied the file. A file of 1 to 16 bytes or a failed read (-1) matches neither case and
    // is refused.
    const ssize_t n = ::pread(fd, start, sizeof start, 0);
    return n == 0 || (n == static_cast<ssize_t>(sizeof start) &&
                      RecordingMagic == std::string_view(start, sizeof start));
}

RecordingFile Opened(int fd, const fs::path& path) {
    RecordingFile file;
    file.fd = fd;
    file.path = path;
    return file;
}

RecordingFile Refused(const fs::path& path, const std::string& why) {
    RecordingFile file;
    file.path = path;
    file.problem = why;
    return file;
}

} // namespace

std::vector<fs::path> DatedRecordings(const fs::path& folder) {
    std::vector<DatedName> dated;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (const auto name = ReadDatedName(entry.path()); name && entry.is_regular_file(ec))
            dated.push_back(*name);
    std::sort(dated.begin(), dated.end(), [](const DatedName& a, const DatedName& b) {
        // Dates have a fixed width with leading zeros, so comparing them as text puts them in
        // order of time.
        return a.date != b.date ? a.date < b.date : a.number < b.number;
    });
    std::vector<fs::path> paths;
    paths.reserve(dated.size());
    for (const DatedName& name : dated) paths.push_back(name.path);
    return paths;
}

RecordingFile::RecordingFile(RecordingFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)), path(std::move(other.path)), problem(std::move(other.problem)) {}

RecordingFile& RecordingFile::operator=(RecordingFile&& other) noexcept {
    // Without this test, assigning a file to itself would close the descriptor it is to keep.
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = std::exchange(other.fd, -1);
        path = std::move(other.path);
        problem = std::move(other.problem);
    }
    return *this;
}

RecordingFile::~RecordingFile() {
    if (fd >= 0) ::close(fd); // the lock goes with it
}

fs::path UserFolder(const char* variable, const char* homeDefault) {
    const char* set = std::getenv(variable);
    if (set != nullptr && fs::path(set).is_absolute()) return fs::path(set) / "kovrel";
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return {};
    return fs::path(home) / homeDefault / "kovrel";
}

fs::path RecordingsFolder() {
    const fs::path folder = UserFolder("XDG_DATA_HOME", ".local/share");
    // Joining an empty path with "recordings" would name a folder in the current directory; it
    // stays empty so that the caller can tell.
    return folder.empty() ? folder : folder / "recordings";
}

RecordingFile CreateDatedRecording(const fs::path& folder, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char date[DateLength + 1];
    std::strftime(date, sizeof date, "%Y-%m-%d_%H-%M-%S", &local);
    // Each turn tries one name: the bare date, then -2, -3 and so on. A name is passed over when
    // it is taken (EEXIST) or when its file was removed before the lock was obtained; another
    // error of open returns at once.
    for (int number = 1; number <= MostNamesASecond; ++number) {
        const fs::path path = DatedPath(folder, date, number);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return Refused(path, Failure(TrLater("impossible de créer %s"), path, errno));
        // A clean-up holds a lock only for a moment; if it removed the file meanwhile, take another.
        if (LockForWriting(fd, true) && StillThere(fd, path)) return Opened(fd, path);
        ::close(fd);
    }
    return Refused(folder,
                   TrUtf8("trop d'enregistrements commencés dans la même seconde dans %s", folder.string()));
}

// Walks from the newest file down and removes those it can lock once keep are counted. With keep
// 10, one recording in progress and 12 finished ones, the locked file leaves finished unchanged,
// the next ten bring it to 10, and the last two make it 11 and 12 and are unlinked.
void KeepLatestRecordings(const fs::path& folder, int keep) {
    std::vector<DatedName> dated;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec))
            if (auto name = ReadDatedName(entry.path())) dated.push_back(std::move(*name));
    // Newest first: by date, then by number within the second ("-10" after "-9").
    std::sort(dated.begin(), dated.end(), [](const DatedName& a, const DatedName& b) {
        return std::tie(a.date, a.number) > std::tie(b.date, b.number);
    });
    int finished = 0;
    for (const DatedName& name : dated) {
        // flock belongs to this new open of the file, so it fails even against a lock this same
        // process holds through another descriptor. The lock is kept until after the unlink; a
        // CreateDatedRecording waiting for it then learns from StillThere that its name is gone.
        const int fd = ::open(name.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // A game still writing holds its file locked: it is not finished.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ++finished > keep) ::unlink(name.path.c_str());
        ::close(fd);
    }
}

RecordingFile OpenNamedRecording(const fs::path& path) {
    const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (created >= 0) {
        if (LockForWriting(created, false)) return Opened(created, path);
        ::close(created);
        return Refused(path, TrUtf8("%s est en cours d'enregistrement par une autre partie", path.string()));
    }
    if (errno != EEXIST) return Refused(path, Failure(TrLater("impossible de créer %s"), path, errno));
    // Something is there. O_NONBLOCK: a named pipe is refused rather than waited on.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            return Refused(path, TrUtf8("%s est un lien symbolique : il n'est pas suivi", path.string()));
        if (errno == EISDIR) return Refused(path, TrUtf8("%s est un dossier", path.string()));
        return Refused(path, Failure(TrLater("impossible d'écrire dans %s"), path, errno));
    }
    // Looks at the open descriptor, not at the path, so that the file examined is the one written
    // even if the name changes meanwhile. ftruncate comes last, under the lock: a file refused by
    // an earlier test keeps its bytes.
    struct stat status {};
    std::string why;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        why = TrUtf8("%s n'est pas un fichier ordinaire", path.string());
    else if (!MayWriteOver(fd))
        why = TrUtf8("%s existe et n'est pas un enregistrement de Kovrel : il est laissé tel quel",
                     path.string());
    else if (!LockForWriting(fd, false))
        why = TrUtf8("%s est en cours d'enregistrement par une autre partie", path.string());
    else if (::ftruncate(fd, 0) != 0)
        why = Failure(TrLater("impossible d'écrire dans %s"), path, errno);
    if (why.empty()) return Opened(fd, path);
    ::close(fd);
    return Refused(path, why);
}

} // namespace kovrel
