// A scenario: a replay script for the whole program with the facts it expects of the game, checked
// as the game plays (tests/scenarios, HACKING.md). Besides the script's own commands a scenario has:
//
//   seed N                   the random seed (1 when left out)
//   expect FACT              checked where a state command on that line would write
//   keep NAME = VALUE        remembered there, for later facts
//   whenever PREFIX expect FACT
//                            checked at every new wait point whose label starts with PREFIX
//   at the end               the facts after it are checked once the program has ended
//   key NAME N times         the key N times over
//
// The program must end with status 0 unless a fact at the end says otherwise (`expect status = 3`).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kovrel {

struct ScenarioFailure {
    int line = 0; // in the scenario
    std::string message;
    bool operator==(const ScenarioFailure&) const = default;
};

struct ScenarioRun {
    int status = -1;                       // the program's, as kovrel-replay would give it
    std::vector<ScenarioFailure> failures; // empty when the scenario holds
};

// Plays a scenario from a clean machine. The script's own shot, dump, state and text files go to
// out, and the records each check looked at, as check-LINE.json.
ScenarioRun RunScenario(std::string_view text, const std::filesystem::path& out);

} // namespace kovrel
