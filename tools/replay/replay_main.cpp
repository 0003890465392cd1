// kovrel-replay: the whole program on the scripted host, driven by a script (see the README).
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "game/startup.h"
#include "game/state_json.h"
#include "hosts/script/script_host.h"
#include "lang/language.h"
#include "platform/dos.h"
#include "platform/random.h"
#include "play_log.h"

namespace kovrel {

namespace {

// The seed is optional rather than 0 by default, since 0 is itself a seed that can be asked for.
// An empty dir leaves the current directory unset, and an empty script means that none has been
// named yet.
struct ReplayArguments {
    std::optional<std::uint32_t> seed;
    std::string dir;
    std::string root = "/";
    std::string out = ".";
    std::string language = std::string(French);
    std::string script;
};

int Usage(const std::string& reason) {
    std::fprintf(stderr, "kovrel-replay: %s\n%s", reason.c_str(), ReplayUsage);
    return ScriptUnreadable;
}

// Reading into an unsigned type takes no sign, so "-1" gives nothing. "12x" stops at the x,
// "4294967296" does not fit in 32 bits, and both are refused as well.
std::optional<std::uint32_t> SeedNumber(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return {};
    return value;
}

// Fills arguments; returns the reason when the command line is wrong.
std::optional<std::string> ReadArguments(int argc, char** argv, ReplayArguments& arguments) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const bool takesValue = option == "--seed" || option == "--dir" || option == "--root" ||
                                option == "--out" || option == "--lang";
        // A word that does not begin with two dashes is the script, even "-x"; a second such word
        // is an error.
        if (!takesValue) {
            if (option.starts_with("--")) return "unknown option: " + std::string(option);
            if (!arguments.script.empty()) return "unexpected argument: " + std::string(option);
            arguments.script = argv[i];
            continue;
        }
        // Steps onto the value, which the loop's own increment then passes.
        if (++i == argc) return std::string(option) + " needs a value";
        const std::string value = argv[i];
        if (value.empty()) return std::string(option) + ": the value is empty";
        if (option == "--seed") {
            arguments.seed = SeedNumber(value);
            if (!arguments.seed) return "--seed: “" + value + "” is not a number from 0 to 4294967295";
        } else if (option == "--dir") {
            arguments.dir = value;
        } else if (option == "--root") {
            arguments.root = value;
        } else if (option == "--lang") {
            arguments.language = value;
        } else {
            // Only --out can get here, because takesValue lets no other name through. A new option
            // needs its name there and a branch above, or its value would land in out.
            arguments.out = value;
        }
    }
    if (arguments.script.empty()) return std::string("no script given");
    return std::nullopt;
}

} // namespace

} // namespace kovrel

using namespace kovrel;

// --help is answered before anything is parsed, and --play hands the whole command line to
// PlayLog, which reads its own set of options. Otherwise the script is read into memory, the seed,
// directories, language and state writer are set, and the program runs under the script, whose
// result is the exit status. A failure before that run ends with ScriptUnreadable.
int main(int argc, char** argv) {
    if (IsHelpAsked(argc, argv)) {
        std::fputs(ReplayUsage, stdout);
        return 0;
    }
    if (IsPlayCommand(argc, argv)) return PlayLog(argc, argv); // a recorded game (play_log.cpp)
    ReplayArguments arguments;
    if (const auto reason = ReadArguments(argc, argv, arguments)) return Usage(*reason);
    std::string text, reason;
    if (!ReadScriptFile(arguments.script, text, reason)) {
        std::fprintf(stderr, "kovrel-replay: cannot read %s: %s\n", arguments.script.c_str(), reason.c_str());
        return ScriptUnreadable;
    }
    // The test is whether a seed was given, not its value, so --seed 0 fixes the seed too.
    if (arguments.seed) SetFixedSeed(true, *arguments.seed);
    if (!arguments.dir.empty()) SetDosCurrentDirectory(arguments.dir);
    SetDosRoot(arguments.root);
    // The language is French unless asked for, whatever the desktop's is: a script plays alike anywhere.
    if (std::string error; !SetLanguage(arguments.language, error)) {
        std::fprintf(stderr, "kovrel-replay: %s\n", error.c_str());
        return ScriptUnreadable;
    }
    SetStateWriter(StateJson);
    return RunScriptText(text, KovrelMain, {arguments.out});
}
