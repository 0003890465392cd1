// The recording reader on any text: it refuses in one short line that names its line, or what it read
// writes back as a log that reads the same; and a log it read replays against a small program that
// reads keys, the mouse and the clock at its wait points, without the player going wrong.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hosts/record/playback.h"
#include "hosts/record/recording.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"

namespace kovrel {

namespace {

// Longer stands make a replay take its time (100 ms at a time) without reaching anything new.
constexpr std::uint64_t MostStandingReplayed = 60000;

// Two screens' worth of a game: a loop at one wait point, then another, then the end.
int SmallProgram() {
    for (const char* label : {"title", "menu:Menu principal"}) {
        for (int pass = 0; pass < 30; ++pass) {
            WaitPoint(label);
            MouseRegisters regs{3, 0, 0, 0};
            MouseInterrupt(regs);
            if (KeyPressed()) ReadKey();
            if (pass % 7 == 0) CurrentHost().Milliseconds();
            for (int step = 0; step < 20; ++step) FlightStep();
        }
    }
    return 0;
}

// No control bytes; UTF-8's bytes above 127 are text (the summary is in the game's language).
bool Clean(std::string_view line) {
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < ' ' || byte == 127) return false;
    }
    return true;
}

bool SameEntries(const Recording& a, const Recording& b) {
    if (a.entries.size() != b.entries.size() || a.complete != b.complete) return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const RecordedEntry &x = a.entries[i], &y = b.entries[i];
        if (x.index != y.index || x.standing != y.standing || x.kind != y.kind || x.a != y.a || x.b != y.b)
            return false;
    }
    return true;
}

} // namespace

} // namespace kovrel

using namespace kovrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Recording recording;
    std::string error;
    if (!ReadRecording(text, recording, error)) {
        if (!error.starts_with("line ") || error.size() > 100 || !Clean(error)) __builtin_trap();
        return 0;
    }
    Recording again;
    if (!ReadRecording(RecordingText(recording), again, error) || !SameEntries(recording, again) ||
        again.header.seed != recording.header.seed)
        __builtin_trap();

    std::uint64_t standing = 0;
    for (const RecordedEntry& entry : recording.entries) standing += entry.standing;
    if (standing > MostStandingReplayed) return 0;
    ClearKeyboard();
    ResetMouseDriver();
    HeadlessHost headless;
    const PlaybackReport report = RunPlayback(recording, headless, {}, SmallProgram);
    if (report.end == PlaybackEnd::Running || !Clean(PlaybackSummary(report, recording))) __builtin_trap();
    return 0;
}
