// What the command line changes in the game before it starts, and what a player who started it from
// a desktop menu is told when it stops at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "hosts/record/recording.h"
#include "lang/language.h"
#include "program/command_line.h"

namespace kovrel {

// The folder that becomes the game's DOS current directory: --dir, or the one found from where the
// program lies; empty (the folder it was started from) when neither holds the game's files.
std::filesystem::path ChosenGameFolder(const ProgramOptions& options,
                                       const std::filesystem::path& programFile);

// The sound at start and the game's folder, for the program about to run (the seed goes with the
// recording, which sets it).
void PrepareGame(const ProgramOptions& options, const std::filesystem::path& gameFolder);

// A replay begins as the recorded game began: its sound, its settings and its language. False, with
// one line on standard error beginning with who, when its settings line cannot be read or its language
// has no catalogue here.
bool StartAsRecorded(const RecordingHeader& header, const char* who);

// Plays in the language --lang names, else in the desktop's (environment reads its variables, as
// std::getenv does): the reason, in one line, when --lang names one the game's folder has no
// catalogue for. A catalogue that cannot be read is said on standard error, and the game is French.
std::optional<std::string> ChooseProgramLanguage(const ProgramOptions& options,
                                                 const Environment& environment);

// The text screen's lines from the driver search on (the whole screen when the search is not on it),
// in UTF-8, each ending in a newline, trailing blanks cut.
std::string DriverSearchReport();

} // namespace kovrel
