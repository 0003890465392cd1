// Where the game's own files are: the folder that becomes its DOS current directory, so that the
// start-up search finds .\bgi whichever folder the player started the program from.
#pragma once

#include <filesystem>
#include <string_view>

namespace kovrel {

// The program's own file, as the system started it; empty when it cannot be told.
std::filesystem::path ProgramFile(const char* argv0);

// The first of these folders that holds the game's files: the program's own folder (the build's game
// folder, a portable copy), then the installed data folder at installedData from it. Empty when
// neither does.
std::filesystem::path FindGameFolder(const std::filesystem::path& programFolder,
                                     const std::filesystem::path& installedData);

// The same for the program as installed by the build (the data folder relative to the program's folder
// fixed when it was configured).
std::filesystem::path FindInstalledGameFolder(const std::filesystem::path& programFile);

} // namespace kovrel
