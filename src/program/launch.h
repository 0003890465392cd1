// What the command line changes in the game before it starts, and what a player who started it from
// a desktop menu is told when it stops at once.
#pragma once

#include <filesystem>
#include <string>

#include "hosts/record/recording.h"
#include "program/command_line.h"

namespace kovrel {

// The folder that becomes the game's DOS current directory: --dir, or the one found from where the
// program lies; empty (the folder it was started from) when neither holds the game's files.
std::filesystem::path ChosenGameFolder(const ProgramOptions& options,
                                       const std::filesystem::path& programFile);

// The sound at start and the game's folder, for the program about to run (the seed goes with the
// recording, which sets it).
void PrepareGame(const ProgramOptions& options, const std::filesystem::path& gameFolder);

// A replay begins as the recorded game began: its sound and its settings. False, with one line on
// standard error beginning with who, when its settings line cannot be read.
bool StartAsRecorded(const RecordingHeader& header, const char* who);

// The text screen's lines from the driver search on (the whole screen when the search is not on it),
// in UTF-8, each ending in a newline, trailing blanks cut.
std::string DriverSearchReport();

} // namespace kovrel
