/*
 * Runs a dialog under a replay script and gathers what it left behind. The program opens graphics,
 * paints a pattern, hides the pointer and copies the screen on both sides of the body, while a
 * wrapping host notes the speaker's frequencies. Once the replay is over, the files in its scratch
 * folder are read into the result.
 */
#include "support/dialog_harness.h"
#include "support/forwarding_host.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/at.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/mouse_driver.h"
#include "platform/video.h"
#include "support/replay_runner.h"
#include "support/temp_folder.h"
#include "ui/mouse.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

// Forwards to the scripted host and notes what the speaker did.
class ListeningHost final : public ForwardingHost {
  public:
    ListeningHost(Host& inner, std::vector<unsigned>& tones) : ForwardingHost(inner), tones_(tones) {}
    void SpeakerChanged(unsigned frequency) override {
        tones_.push_back(frequency);
        ForwardingHost::SpeakerChanged(frequency);
    }

  private:
    std::vector<unsigned>& tones_;
};

// No two neighbours alike, and every colour, so that a box put back one pixel off shows.
void CoverScreen() {
    // Neighbours differ by 3 or 4 across and by 5 down, modulo 16: (0,0) is 0, (1,0) is 3, (0,1)
    // is 5, and (7,0) is 22 % 16 = 6.
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            At(Video.graphics, y * ScreenWidth + x) = static_cast<std::uint8_t>((x * 3 + y * 5 + x / 7) % 16);
}

ScreenBytes Screen() {
    return {Video.graphics.begin(), Video.graphics.end()};
}

} // namespace

ScreenBytes DialogRun::Dump(const std::string& name) const {
    // An unknown name gives empty bytes, so a test comparing dumps should also check that they are
    // not empty.
    const auto found = dumps.find(name);
    return found == dumps.end() ? ScreenBytes{} : found->second;
}

DialogRun RunDialog(std::string_view script, const std::function<void()>& body) {
    DialogRun run;
    // Must outlive the reading loop below, which copies the files into memory.
    const ScratchFolder outFolder("dialog");
    const fs::path& out = outFolder.path;
    auto program = [&]() -> int {
        // The current host is looked up inside the program, not before the replay starts, so that
        // the wrapper forwards to the one in force while the script runs.
        ListeningHost listening(CurrentHost(), run.tones);
        return UnderHost(listening, [&]() -> int {
            try {
                InitGraph("");
                CoverScreen();
                MouseReset();
                MouseHide();
                run.before = Screen();
                body();
                run.after = Screen();
                run.pointerHiddenAfter = !MouseDriverPointerVisible();
                // A single show tells whether the body balanced its hides and shows: one hide too
                // many would leave the pointer hidden here.
                MouseShow();
                run.oneShowShowsPointer = MouseDriverPointerVisible();
            } catch (const ProgramExit& exit) {
                // When the body exits the program this way, the after screen stays empty and the
                // pointer results are not updated.
                return exit.code;
            }
            return 0;
        });
    };
    ReplayOptions options;
    options.out = out;
    run.status = RunReplayProgram(std::string(script) + "\nwait 1000\n", program, options);
    for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
        std::ifstream file(entry.path(), std::ios::binary);
        run.dumps[entry.path().filename().string()] = {std::istreambuf_iterator<char>(file),
                                                       std::istreambuf_iterator<char>()};
    }
    return run;
}

} // namespace kovrel
