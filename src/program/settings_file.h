// Where the desktop program keeps the settings of the last game between launches: a small text file
// in the user's configuration folder, its first line naming it, its second the settings line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace kovrel {

// $XDG_CONFIG_HOME/kovrel/settings, or ~/.config/kovrel/settings when that is unset (or not an
// absolute path); empty when there is no home either.
std::filesystem::path SettingsFile();

// The settings kept in file; none when there is no such file. A file that is not ours or cannot be
// read is moved aside (FILE.broken), with one line on standard error, and none are given.
std::optional<Settings> LoadSettingsFile(const std::filesystem::path& file);

// Writes the settings line into file, whole or not at all (a new file renamed over the old one);
// false when it cannot.
bool SaveSettingsFile(const std::filesystem::path& file, std::string_view text);

// For the program about to run: the settings it starts with (the kept ones, unless fresh) and the
// line a recording notes for them (empty for the game's defaults).
std::string StartWithKeptSettings(const std::filesystem::path& file, bool fresh);

// At each new place of the game: keeps the settings in file when they changed. A file that cannot be
// written is said once on standard error.
void KeepChangedSettings(const std::filesystem::path& file);

} // namespace kovrel
