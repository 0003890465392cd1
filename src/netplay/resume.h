// kovrel --resume: a game whose recording stops before its end (the program was killed, the machine
// went down) goes on from there. The recorded part is played as a late joiner plays a room's log, at
// full speed; then the player plays on, recorded on into a new recording that holds the whole game.
#pragma once

#include <filesystem>

#include "hosts/window/window_host.h"

namespace kovrel {

// The newest dated recording of the recordings folder; empty when there is none.
std::filesystem::path LastRecording();

// Resumes the recording at file (the last one when empty) in window; the exit status (2 when there is
// nothing to resume).
int ResumeGame(WindowHost& window, const std::filesystem::path& file,
               const std::filesystem::path& dataFolder);

} // namespace kovrel
