/*
 * Replays a recorded game without a window, reports how it ended and, when asked, turns part of it
 * into a GIF or numbered pictures. The log is loaded and the game set up from its header before an
 * output is opened, and only then does the playback run. While it runs, the host's clock and the
 * playback's wait points both feed one clip, which was given the open sinks. Afterwards the clip
 * is finished, the sinks are closed, and the exit status is chosen from the clip's outcome first
 * and the playback's end second.
 */
#include "play_log.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "clip.h"
#include "game/startup.h"
#include "game/state_json.h"
#include "hosts/record/playback.h"
#include "hosts/record/session.h"
#include "hosts/script/script_host.h"
#include "lang/language.h"
#include "platform/cp437.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "program/launch.h"

namespace kovrel {

namespace {

// An empty string means that the option was not given, so ReadArguments refuses empty values. Only
// root starts with a value of its own.
struct PlayArguments {
    std::string log;
    bool check = false;
    bool anyBuild = false;
    std::string dir;
    std::string root = "/";
    std::string gif;
    std::string frames;
    ClipOptions clip;
};

int Usage(const std::string& reason) {
    std::fprintf(stderr, "kovrel-replay: %s\n%s", reason.c_str(), ReplayUsage);
    return ScriptUnreadable;
}

// The whole text must be the number: "25" passes, "25x" stops at the x and fails, "0" and "101"
// are out of range. fps may already hold a refused number when this returns false, so the caller
// must not go on with it.
bool Frames(std::string_view text, int& fps) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fps);
    return ec == std::errc{} && end == text.data() + text.size() && fps >= 1 && fps <= 100;
}

// The value options, each with the field it fills.
bool TakeValue(std::string_view option, const std::string& value, PlayArguments& arguments) {
    if (option == "--play")
        arguments.log = value;
    else if (option == "--dir")
        arguments.dir = value;
    else if (option == "--root")
        arguments.root = value;
    else if (option == "--gif")
        arguments.gif = value;
    else if (option == "--frames")
        arguments.frames = value;
    else if (option == "--from")
        arguments.clip.from = Cp437FromUtf8(value);
    else if (option == "--to")
        arguments.clip.to = Cp437FromUtf8(value);
    else
        return false;
    return true;
}

// The options of the other form, which a recording sets by itself.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> ScriptOnly = {
    {{"--lang", "a recording replays in its own language"},
     {"--seed", "a recording replays with its own seed"},
     {"--out", "the clips go to --gif and --frames"}}};

std::optional<std::string> ReadArguments(int argc, char** argv, PlayArguments& arguments) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--check") {
            arguments.check = true;
            continue;
        }
        if (option == "--any-build") {
            arguments.anyBuild = true;
            continue;
        }
        // Tested before the general cases, so that --seed is answered with its own reason and not
        // as an unknown option.
        for (const auto& [name, why] : ScriptOnly)
            if (option == name) return std::string(name) + " does not go with --play: " + std::string(why);
        if (!option.starts_with("--")) return "unexpected argument: " + std::string(option);
        // A trial call with an empty value asks whether the name is known, so that a misspelt last
        // option is reported as unknown rather than as lacking a value. It empties the field,
        // which the second call below fills. --fps stays out because its value has to be parsed.
        if (option != "--fps" && !TakeValue(option, "", arguments))
            return "unknown option: " + std::string(option);
        // The next word is the value whatever it looks like: in "--gif --check" the GIF is named
        // --check.
        if (++i == argc) return std::string(option) + " needs a value";
        if (*argv[i] == '\0') return std::string(option) + ": the value is empty";
        if (option == "--fps") {
            if (!Frames(argv[i], arguments.clip.fps)) return "the frame rate is a number from 1 to 100";
        } else {
            TakeValue(option, argv[i], arguments);
        }
    }
    if (arguments.log.empty()) return "no log given";
    const bool clipped = !arguments.gif.empty() || !arguments.frames.empty();
    if (!clipped && (!arguments.clip.from.empty() || !arguments.clip.to.empty()))
        return "--from and --to go with --gif or --frames";
    return std::nullopt;
}

// The two pointers own the sinks and stay null for outputs not asked for. The list borrows the
// open ones, in the order they were opened, and must not outlive them.
struct ClipOutputs {
    std::unique_ptr<ClipSink> gif;
    std::unique_ptr<ClipSink> frames;
    std::vector<ClipSink*> sinks;
};

// Stops at the first output that cannot be opened. A GIF already open is then closed by its sink's
// destructor, when the caller's ClipOutputs goes away.
bool OpenOutputs(const PlayArguments& arguments, ClipOutputs& outputs) {
    if (!arguments.gif.empty()) {
        outputs.gif = OpenGifSink(arguments.gif, arguments.clip.fps);
        if (!outputs.gif) {
            std::fprintf(stderr, "kovrel-replay: cannot write %s\n", arguments.gif.c_str());
            return false;
        }
        outputs.sinks.push_back(outputs.gif.get());
    }
    if (!arguments.frames.empty()) {
        outputs.frames = OpenFramesSink(arguments.frames, arguments.clip.fps);
        if (!outputs.frames) {
            std::fprintf(stderr, "kovrel-replay: cannot write into %s\n", arguments.frames.c_str());
            return false;
        }
        outputs.sinks.push_back(outputs.frames.get());
    }
    return true;
}

int ExitStatus(PlaybackEnd end) {
    switch (end) {
    case PlaybackEnd::AsRecorded: return 0;
    case PlaybackEnd::CutShort: return PlayCutShort;
    // A value added to PlaybackEnd counts as a departure from the recording until it gets a case
    // here.
    default: return PlayDiffers;
    }
}

} // namespace

bool IsHelpAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--help") return true;
    return false;
}

bool IsPlayCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--play") return true;
    return false;
}

int PlayLog(int argc, char** argv) {
    PlayArguments arguments;
    if (const auto reason = ReadArguments(argc, argv, arguments)) return Usage(*reason);
    if (!arguments.dir.empty()) SetDosCurrentDirectory(arguments.dir);
    SetDosRoot(arguments.root);
    Recording recording;
    switch (LoadRecording(arguments.log, HostPath(""), arguments.anyBuild, "kovrel-replay", recording)) {
    case LogLoaded::Ready: break;
    case LogLoaded::Unreadable: return ScriptUnreadable;
    case LogLoaded::Refused: return PlayRefused;
    }
    // Comes before OpenOutputs, which empties an existing GIF and deletes earlier frames: a log
    // that cannot be used leaves the old clip as it was.
    if (!StartAsRecorded(recording.header, "kovrel-replay")) return ScriptUnreadable;
    ClipOutputs outputs;
    if (!OpenOutputs(arguments, outputs)) return ScriptUnreadable;

    SetRecordsDigest(StateJsonDigest);
    SetTextEcho(TextEcho::Off); // standard output is for the report
    Clip clip;
    StartClip(clip, arguments.clip, outputs.sinks);
    // The callback holds clip by reference, so clip is declared first and outlives the host. The
    // wait point callback below borrows both in the same way.
    HeadlessHost headless([&clip](std::uint64_t, std::uint64_t to) { ClipClockMoved(clip, to); });
    PlaybackOptions options{arguments.check,
                            [&](std::string_view label) { ClipWaitPoint(clip, label, headless.Ticks()); }};
    const PlaybackReport report = RunPlayback(recording, headless, options, KovrelMain);
    // Must come before the sinks close: GifSink::Close writes its waiting picture and gives up the
    // file, so nothing can be added to it later.
    FinishClip(clip);
    bool written = true;
    // Close stands to the left of && so that the second sink is closed even when the first has
    // failed.
    for (ClipSink* sink : outputs.sinks) written = sink->Close() && written;

    // The length of the game as a player saw it: its delays, flights and the time people stood.
    const double seconds = static_cast<double>(headless.Ticks()) / TicksPerMs / 1000;
    std::printf("kovrel-replay: %s (%.1f s of play)\n", PlaybackSummary(report, recording).c_str(), seconds);
    // A failed clip outranks the playback's result: the summary is printed either way, but the
    // status is PlayClipFailed even when the replay left the recorded game.
    if (!outputs.sinks.empty() && clip.frames == 0) {
        std::fprintf(
            stderr, "kovrel-replay: the clip is empty: %s\n",
            arguments.clip.from.empty()
                ? "the replay showed nothing"
                : ("no wait point's label begins with '" + Utf8FromCp437(arguments.clip.from) + "'").c_str());
        return PlayClipFailed;
    }
    if (!written) {
        std::fprintf(stderr, "kovrel-replay: the clip could not be written whole\n");
        return PlayClipFailed;
    }
    return ExitStatus(report.end);
}

} // namespace kovrel
