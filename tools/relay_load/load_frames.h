// A recorded game as one machine alone in a room would speak it: the recording's input in game
// frames, one up to each wait point, each due when the player had stood there that long.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/record/recording.h"

namespace kovrel {

struct TimedFrame {
    std::uint64_t dueMs = 0; // from the game's start
    std::uint64_t mark = 0;  // nothing more up to this call
    std::string text;
};

std::vector<TimedFrame> SpeakerFrames(const Recording& recording);

// Frames as text, each a line "DUE MARK BYTES" and its text (what kovrel-net-figures --frames writes:
// the frames the lockstep core itself sends), and back; false when the text is not that.
std::string TimedFramesText(const std::vector<TimedFrame>& frames);
bool ReadTimedFrames(const std::string& text, std::vector<TimedFrame>& frames);

// The recording's header made this program's (the relay plays only its own build), its game kept.
RecordingHeader HeaderHere(const RecordingHeader& recorded, const BuildIdentity& here);

} // namespace kovrel
