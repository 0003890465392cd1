// Runs one dialog as the whole program on the scripted host: graphics on, the screen covered with a
// pattern so that any pixel left behind shows, then the dialog. The test reads what the run saw.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kovrel {

using ScreenBytes = std::vector<std::uint8_t>;

struct DialogRun {
    int status = -1;             // 0 when the dialog returned and the body ended
    std::vector<unsigned> tones; // every speaker change, in order (0 for silence)
    ScreenBytes before, after;   // the screen around the body
    bool pointerHiddenAfter = false;
    bool oneShowShowsPointer = false;         // the driver's show/hide counter as the body found it
    std::map<std::string, ScreenBytes> dumps; // what the script's dump commands wrote, by name

    // A dump the script wrote; empty when missing.
    ScreenBytes Dump(const std::string& name) const;
};

// The pixel at (x, y) of a graphics screen.
inline int PixelAt(const ScreenBytes& screen, int x, int y) {
    return screen.at(static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x));
}

// The script gets a second of virtual time after its last command, for the dialog to act on it and
// return; a dialog still open then ends the run with ScriptRanOut.
DialogRun RunDialog(std::string_view script, const std::function<void()>& body);

} // namespace kovrel
