// Where the window keeps the games it recorded by itself: the last ten, under dated names, in the
// user's data folder; and the files a game is recorded into, locked while it writes them.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace kovrel {

constexpr int RecordingsKept = 10;
constexpr const char* RecordingExtension = ".kovrec";

// A recording file open for writing and locked (flock) while it stays open, so that no clean-up
// removes it while its game runs. When there is none, fd is -1 and problem says why, in one line.
struct RecordingFile {
    int fd = -1;
    std::filesystem::path path;
    std::string problem;

    RecordingFile() = default;
    RecordingFile(RecordingFile&& other) noexcept;
    RecordingFile& operator=(RecordingFile&& other) noexcept;
    ~RecordingFile();
};

// Kovrel's folder among the user's folders of one kind, as the XDG base directories say:
// $VARIABLE/kovrel, or ~/HOME_DEFAULT/kovrel when VARIABLE is unset (or not an absolute path); empty
// when there is no home either.
std::filesystem::path UserFolder(const char* variable, const char* homeDefault);

// $XDG_DATA_HOME/kovrel/recordings, or ~/.local/share/kovrel/recordings when that is unset (or not an
// absolute path); empty when there is no home either.
std::filesystem::path RecordingsFolder();

// A new file in folder for a recording begun at when, named by its local date and time
// (2026-12-22_11-38-42.kovrec, then -2, -3... when that name is taken), created exclusively: two
// games begun in the same second never share a file.
RecordingFile CreateDatedRecording(const std::filesystem::path& folder, std::time_t when);

// The dated recordings of folder, oldest first.
std::vector<std::filesystem::path> DatedRecordings(const std::filesystem::path& folder);

// Removes the oldest dated recordings of folder so that the keep newest finished ones are left; a
// recording that a running game holds is neither removed nor counted. Other files stay.
void KeepLatestRecordings(const std::filesystem::path& folder, int keep = RecordingsKept);

// The file --record names: created, or written over when it is an earlier recording of Kovrel (or
// empty) that no running game holds. Anything else there, a symbolic link included, is left alone.
RecordingFile OpenNamedRecording(const std::filesystem::path& path);

} // namespace kovrel
