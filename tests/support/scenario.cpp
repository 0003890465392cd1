/*
 * Turns a scenario's text into a replay script with facts tied to it, plays the script and reports
 * the facts that do not hold. Reading puts a state command into the script for an expect or keep
 * line and an entry into checks beside it; while the game plays, the states written are counted
 * and the count picks the check. Watches are tried as the wait label changes, and the facts at the
 * end once the program has returned. A scenario with an unreadable line is not played at all.
 */
#include "support/scenario.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>

#include "game/startup.h"
#include "game/state_json.h"
#include "hosts/script/script_host.h"
#include "platform/cp437.h"
#include "support/label_watcher.h"
#include "support/replay_runner.h"
#include "support/scenario_facts.h"

namespace kovrel {

namespace {

struct Watch {
    std::string prefix; // UTF-8
    Fact fact;
    bool failed = false; // reported once, not at every later wait point
};

struct Scenario {
    std::uint32_t seed = 1;
    Script script;                           // its commands carry the scenario's line numbers
    std::vector<std::optional<Fact>> checks; // one per state command of the script: the fact checked there
    std::vector<Watch> watches;
    std::vector<Fact> atEnd;
};

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The rest of line after its first word, when that word is word.
std::optional<std::string_view> After(std::string_view line, std::string_view word) {
    // The word alone gives an empty rest, not nothing: a bare "expect" is then reported as an
    // unreadable fact and does not go on to the replay parser.
    if (line == word) return std::string_view{};
    // A space must follow the word, so "keeper" is not taken for "keep".
    if (!line.starts_with(word) || line.size() == word.size() || line[word.size()] != ' ') return {};
    return Trimmed(line.substr(word.size()));
}

// Adds the failure itself when the text cannot be read, so callers only have to skip an empty
// result.
std::optional<Fact> ReadFact(std::string_view text, bool keep, int line,
                             std::vector<ScenarioFailure>& failures) {
    std::string error;
    std::optional<Fact> fact = ParseFact(text, keep, error);
    if (!fact) {
        failures.push_back({line, "cannot read this fact: " + error});
        return {};
    }
    fact->line = line;
    fact->source = std::string(keep ? "keep " : "expect ") + std::string(text);
    return fact;
}

// Reads one line that is not a replay command; false when the line is one.
bool ReadScenarioLine(std::string_view line, int number, Scenario& s,
                      std::vector<ScenarioFailure>& failures) {
    if (const auto rest = After(line, "seed")) {
        const auto [end, ec] = std::from_chars(rest->data(), rest->data() + rest->size(), s.seed);
        // The number must fill the whole rest: "12x" stops from_chars before the x and is refused.
        if (ec != std::errc{} || end != rest->data() + rest->size() || rest->empty())
            failures.push_back({number, "the seed is a number"});
        // True even after a failure: the line was a seed line, and must not be read again as a
        // replay command.
        return true;
    }
    if (const auto rest = After(line, "whenever")) {
        // The first " expect " splits the line, and 8 is its length. For "tour: expect a = 1"
        // split is 5, the prefix is "tour:" and the fact starts at 13, "a = 1".
        const std::size_t split = rest->find(" expect ");
        if (split == std::string_view::npos) {
            failures.push_back({number, "whenever PREFIX expect FACT"});
        } else if (auto fact = ReadFact(Trimmed(rest->substr(split + 8)), false, number, failures)) {
            // ReadFact wrote the source as an expect line; reports should show the whole whenever
            // line.
            fact->source = "whenever " + std::string(*rest);
            s.watches.push_back({std::string(Trimmed(rest->substr(0, split))), std::move(*fact)});
        }
        return true;
    }
    for (const bool keep : {false, true}) {
        if (const auto rest = After(line, keep ? "keep" : "expect")) {
            // Pushed even when the fact could not be read, so that checks keeps one entry per
            // state command.
            s.checks.push_back(ReadFact(*rest, keep, number, failures));
            ScriptCommand state;
            state.kind = ScriptCommandKind::State;
            state.line = number;
            state.argument = "check-" + std::to_string(number) + ".json";
            s.script.commands.push_back(std::move(state));
            return true;
        }
    }
    return false;
}

// `key NAME N times`: the key name and how many times; nothing for any other line.
std::optional<std::pair<std::string_view, int>> RepeatedKey(std::string_view line) {
    if (!line.starts_with("key ") || !line.ends_with(" times")) return {};
    // 10 is "key " and " times" together: "key Down 3 times" has 16 characters, so 6 are taken,
    // "Down 3". For "key times" the length wraps round to a huge one and the rest is "times",
    // which has no space and is turned down below.
    std::string_view rest = line.substr(4, line.size() - 10);
    const std::size_t space = rest.rfind(' ');
    if (space == std::string_view::npos) return {};
    int times = 0;
    const std::string_view count = rest.substr(space + 1);
    const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), times);
    if (ec != std::errc{} || end != count.data() + count.size() || times < 1) return {};
    return std::pair{Trimmed(rest.substr(0, space)), times};
}

// A replay command, or a key repeated, with the scenario's line number.
void ReadReplayLine(std::string_view line, int number, Scenario& s, std::vector<ScenarioFailure>& failures) {
    const auto repeated = RepeatedKey(line);
    const std::string command = repeated ? "key " + std::string(repeated->first) : std::string(line);
    Script read;
    ScriptError error;
    if (!ParseScript(command, read, error)) {
        failures.push_back({number, error.reason});
        return;
    }
    for (int i = 0; i < (repeated ? repeated->second : 1); ++i)
        for (ScriptCommand c : read.commands) {
            // The parser saw a text of one line; failures and checks need the line in the
            // scenario.
            c.line = number;
            // An empty entry for a state command that checks nothing: without it the later checks
            // would be tried one state too early.
            if (c.kind == ScriptCommandKind::State) s.checks.emplace_back(); // the script's own
            s.script.commands.push_back(std::move(c));
        }
}

bool IsFactLine(std::string_view line) {
    return After(line, "expect") || After(line, "keep") || After(line, "whenever");
}

// The scenario's lines without their line ends; a fact whose line ends in a comma goes on over the
// next lines, which are left empty.
std::vector<std::string> ScenarioLines(std::string_view text) {
    std::vector<std::string> lines;
    // With <= a text that ends in a line end gives one last empty line, which ReadScenario skips.
    for (std::size_t pos = 0; pos <= text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        pos = end + 1;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!IsFactLine(Trimmed(lines[i]))) continue;
        // The joined line is tested again each time round, so a fact goes on for as long as its
        // last part ends in a comma.
        for (std::size_t next = i + 1; Trimmed(lines[i]).ends_with(',') && next < lines.size(); ++next) {
            lines[i] = std::string(Trimmed(lines[i])) + " " + std::string(Trimmed(lines[next]));
            // Emptied but not erased: ReadScenario counts these entries to get its line numbers.
            lines[next].clear();
        }
    }
    return lines;
}

std::vector<ScenarioFailure> ReadScenario(std::string_view text, Scenario& s) {
    std::vector<ScenarioFailure> failures;
    bool atEnd = false;
    int number = 0;
    for (const std::string& raw : ScenarioLines(text)) {
        ++number;
        const std::string_view line = Trimmed(raw);
        if (line.empty() || line.front() == '#') continue;
        if (line == "at the end") {
            atEnd = true;
        } else if (atEnd) {
            const bool keep = After(line, "keep").has_value();
            const auto rest = keep ? After(line, "keep") : After(line, "expect");
            if (!rest)
                failures.push_back({number, "only expect and keep may follow 'at the end'"});
            else if (auto fact = ReadFact(*rest, keep, number, failures))
                s.atEnd.push_back(std::move(*fact));
        } else if (!ReadScenarioLine(line, number, s, failures)) {
            // Trailing blanks may be keys (keys TEXT).
            ReadReplayLine(std::string_view(raw).substr(raw.find_first_not_of(" \t")), number, s, failures);
        }
    }
    return failures;
}

// Looks through the whole expression for a path that starts at root; a field of that name further
// along a path does not count.
bool Mentions(const FactExpr& e, std::string_view root) {
    if (e.kind == FactExpr::Kind::Path && e.steps.front().name == root) return true;
    for (const FactExpr& part : e.parts)
        if (Mentions(part, root)) return true;
    return false;
}

std::string StatusMeaning(int status) {
    switch (status) {
    case 1: return "the program's own error";
    case ScriptUnreadable: return "the script cannot be read";
    case ScriptRanOut: return "the script ran out while the program still ran";
    case ScriptAwaitFailed: return "an await found nothing to wait for";
    default: return "its own";
    }
}

// The game as one check sees it.
struct Watcher {
    Scenario& scenario;
    std::vector<ScenarioFailure>& failures;
    std::vector<std::string> labels; // UTF-8, one per change
    // Shared by the checks of one run, so a value kept at one state can be used by later facts,
    // watches and the facts at the end.
    std::map<std::string, JsonValue> kept;
    std::size_t statesWritten = 0;

    void Check(const Fact& fact, const std::string& json, std::optional<int> status,
               std::string_view context) {
        const std::optional<JsonValue> state = ParseJson(json);
        if (!state) {
            failures.push_back({fact.line, "the records could not be read back"});
            return;
        }
        // A new moment for each check, as the screen is cached in it and would be out of date at
        // the next one.
        FactMoment moment{&*state, &labels, &kept, status, {}};
        const std::string found = CheckFact(fact, moment);
        if (!found.empty())
            failures.push_back({fact.line, fact.source + std::string(context) + ": " + found});
    }

    std::string WriteState(std::string_view waitLabel) {
        std::string json = StateJson(waitLabel);
        // Counted for states without a check too, since the count is the index into checks. A fact
        // that fails does not stop the play: the state is still returned for writing.
        const std::size_t index = statesWritten++;
        if (index < scenario.checks.size() && scenario.checks[index])
            Check(*scenario.checks[index], json, {}, "");
        return json;
    }

    void OnLabel(const std::string& label) {
        for (Watch& w : scenario.watches) {
            if (w.failed || !label.starts_with(w.prefix)) continue;
            const std::size_t before = failures.size();
            // Labels are held in UTF-8, while StateJson takes the wait label in code page 437.
            Check(w.fact, StateJson(Cp437FromUtf8(label)), {}, " (at " + label + ")");
            w.failed = failures.size() > before;
        }
    }

    void Finish(int status) {
        // The run may end before some state commands are reached; their facts were never tried,
        // which must not pass for success.
        for (std::size_t i = statesWritten; i < scenario.checks.size(); ++i)
            if (scenario.checks[i])
                failures.push_back({scenario.checks[i]->line, "not reached: the run ended with status " +
                                                                  std::to_string(status) + " before it"});
        bool statusStated = false;
        for (const Fact& fact : scenario.atEnd) {
            statusStated = statusStated || Mentions(fact.left, "status") || Mentions(fact.right, "status");
            Check(fact, StateJson(""), status, "");
        }
        if (!statusStated && status != 0)
            failures.push_back({0, "the program ended with status " + std::to_string(status) + ": " +
                                       StatusMeaning(status)});
    }
};

} // namespace

ScenarioRun RunScenario(std::string_view text, const std::filesystem::path& out) {
    ScenarioRun run;
    Scenario scenario;
    run.failures = ReadScenario(text, scenario);
    // Nothing has been played yet, so a mistake in the text costs no run and leaves no files.
    if (!run.failures.empty()) {
        run.status = ScriptUnreadable;
        return run;
    }
    std::filesystem::create_directories(out);
    // The watcher refers to scenario and to run.failures, so what it finds during the play lands
    // straight in the result.
    Watcher watcher{scenario, run.failures, {}, {}, 0};
    ReplayOptions options;
    options.seed = scenario.seed;
    options.out = out;
    run.status = RunReadReplay(
        scenario.script,
        [&] {
            return WatchLabels(
                watcher.labels, [&](const std::string& label) { watcher.OnLabel(label); }, KovrelMain);
        },
        options, [&](std::string_view label) { return watcher.WriteState(label); });
    // Must come after the play and before another one: the records are still as the program left
    // them, and the next run resets them.
    watcher.Finish(run.status);
    return run;
}

} // namespace kovrel
