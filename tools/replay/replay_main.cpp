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

struct ReplayArguments {
    std::optional<std::uint32_t> seed;
    std::string dir;
    std::string root = "/";
    std::string out = ".";
    std::string language = std::string(French);
    std::string script;
};

int Usage(const char* reason) {
    std::fprintf(stderr,
                 "kovrel-replay: %s\nusage: kovrel-replay [--seed N] [--dir DIR] [--root DIR] [--out DIR] "
                 "[--lang CODE] "
                 "SCRIPT\n"
                 "       kovrel-replay --play LOG [options] (a recorded game: see HACKING.md)\n",
                 reason);
    return ScriptUnreadable;
}

std::optional<std::uint32_t> SeedNumber(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return {};
    return value;
}

// Fills arguments; returns a reason when the command line is wrong.
const char* ReadArguments(int argc, char** argv, ReplayArguments& arguments) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const bool takesValue = option == "--seed" || option == "--dir" || option == "--root" ||
                                option == "--out" || option == "--lang";
        if (!takesValue) {
            if (!arguments.script.empty() || option.starts_with("--")) return "unexpected argument";
            arguments.script = argv[i];
            continue;
        }
        if (++i == argc) return "an option lacks its value";
        const std::string value = argv[i];
        if (value.empty()) return "an option's value is empty";
        if (option == "--seed") {
            arguments.seed = SeedNumber(value);
            if (!arguments.seed) return "the seed is a number";
        } else if (option == "--dir") {
            arguments.dir = value;
        } else if (option == "--root") {
            arguments.root = value;
        } else if (option == "--lang") {
            arguments.language = value;
        } else {
            arguments.out = value;
        }
    }
    return arguments.script.empty() ? "no script given" : nullptr;
}

} // namespace

} // namespace kovrel

using namespace kovrel;

int main(int argc, char** argv) {
    if (IsPlayCommand(argc, argv)) return PlayLog(argc, argv); // a recorded game (play_log.cpp)
    ReplayArguments arguments;
    if (const char* reason = ReadArguments(argc, argv, arguments)) return Usage(reason);
    std::string text, reason;
    if (!ReadScriptFile(arguments.script, text, reason)) {
        std::fprintf(stderr, "kovrel-replay: cannot read %s: %s\n", arguments.script.c_str(), reason.c_str());
        return ScriptUnreadable;
    }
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
