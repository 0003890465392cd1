// kovrel-scenario: plays one scenario (tests/scenarios) and checks the facts it states.
//
//   kovrel-scenario FILE [OUT]
//
// Exit status 0 when every fact holds, 1 when one does not (each on standard error, with its line),
// 2 when the scenario cannot be read. OUT keeps what the script writes and the records each check
// looked at (check-LINE.json); without it they go to a temporary folder, kept only when a fact fails.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "hosts/script/script_host.h"
#include "support/scenario.h"

namespace kovrel {

namespace fs = std::filesystem;

} // namespace kovrel

using namespace kovrel;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: kovrel-scenario FILE [OUT]\n");
        return ScriptUnreadable;
    }
    const fs::path file = argv[1];
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "kovrel-scenario: cannot read %s\n", file.c_str());
        return ScriptUnreadable;
    }
    const bool temporary = argc == 2;
    const fs::path out = temporary ? fs::temp_directory_path() / ("kovrel-scenario-" + file.stem().string() +
                                                                  "-" + std::to_string(::getpid()))
                                   : fs::path(argv[2]);
    const ScenarioRun run = RunScenario(text.str(), out);
    for (const ScenarioFailure& f : run.failures)
        std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), f.line, f.message.c_str());
    if (run.failures.empty()) {
        if (temporary) fs::remove_all(out);
        return 0;
    }
    if (run.status != ScriptUnreadable) std::fprintf(stderr, "the records each check saw: %s\n", out.c_str());
    return run.status == ScriptUnreadable ? ScriptUnreadable : 1;
}
