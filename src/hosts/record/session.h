// A whole game recorded or replayed on a host, as the programs start them.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "hosts/record/playback.h"
#include "hosts/record/recording.h"
#include "hosts/record/recordings_folder.h"

namespace kovrel {

enum class LogLoaded { Ready, Unreadable, Refused };

// Reads the log at path for replaying with the data files of dataFolder. When it cannot be read, or
// comes from another build or data set (unless anyBuild, which only notes it), one line on standard
// error beginning with who says so.
LogLoaded LoadRecording(const std::filesystem::path& path, const std::filesystem::path& dataFolder,
                        bool anyBuild, const char* who, Recording& recording);

// How a game begins besides its input, which its recording notes so that a replay begins alike.
struct GameStart {
    std::uint32_t seed = 0;
    bool soundOff = false;       // kovrel --mute
    std::string settings;        // the settings line it starts with; empty: the game's defaults
    std::string language = "fr"; // the language it is played in (kovrel --lang, or the desktop's)
};

// The file to record a game into: named (see OpenNamedRecording), or when named is empty a new dated file
// of the recordings folder, which then keeps its last ten finished ones. One that cannot be opened is
// said in one line on standard error (fd < 0: the game goes on unrecorded).
RecordingFile OpenRecording(const std::filesystem::path& named);

// Runs program on host, recorded into file (see OpenNamedRecording), or when file is empty into a new
// dated file of the recordings folder (the oldest finished beyond the last ten removed). A recording
// that cannot be opened is said in one line on standard error and the game runs unrecorded. Returns
// the program's exit status.
int RunRecordedGame(Host& host, const std::filesystem::path& file, const std::filesystem::path& dataFolder,
                    const GameStart& start, const std::function<int()>& program);

} // namespace kovrel
