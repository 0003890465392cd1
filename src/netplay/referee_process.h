// The referee's process (--referee): the relay starts one for each room and talks to it over its
// standard input and output. The room's header comes first; the game then runs headless from the
// room's log, the relay's messages in and the log out, and is kept as a recording at recording.
#pragma once

#include <filesystem>

namespace kovrel {

// Returns the exit status: 0 when the game ended or the relay went, 1 when the room cannot be played.
int RunRefereeProcess(const std::filesystem::path& dataFolder, const std::filesystem::path& recording);

} // namespace kovrel
