// Where the window keeps the games it recorded by itself: the last ten, under dated names, in the
// user's data folder.
#pragma once

#include <ctime>
#include <filesystem>

namespace kovrel {

constexpr int RecordingsKept = 10;
constexpr const char* RecordingExtension = ".kovrec";

// $XDG_DATA_HOME/kovrel/recordings, or ~/.local/share/kovrel/recordings when that is unset (or not an
// absolute path); empty when there is no home either.
std::filesystem::path RecordingsFolder();

// A new file name in folder for a recording begun at when: its local date and time, made unique.
std::filesystem::path DatedRecordingPath(const std::filesystem::path& folder, std::time_t when);

// Removes the oldest dated recordings of folder so that at most keep are left; other files stay.
void KeepLatestRecordings(const std::filesystem::path& folder, int keep = RecordingsKept);

} // namespace kovrel
