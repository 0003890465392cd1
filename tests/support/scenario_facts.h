// The facts a scenario states about the game, in a small language of its own (HACKING.md, "How to
// add a scenario"): `expect sum of players.shots = 7`, `expect text at 280,20 in LightCyan =
// "STATISTIQUES"`, `keep mover = match.currentPlayer`.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/mini_json.h"

namespace kovrel {

struct FactExpr;

struct PathStep {
    enum class Kind { Member, Index, Slice } kind = Kind::Member;
    std::string name;             // Member
    std::vector<FactExpr> bounds; // Index: one; Slice: first and last
};

struct FactExpr {
    enum class Kind {
        Number,   // number
        Text,     // text
        Constant, // constant: true, false or null
        Path,     // name, steps
        List,     // parts; a Range part stands for every number it spans
        Range,    // parts: first, last
        Sum,      // parts: the list
        Count,    // parts: the list
        Where,    // parts: the list, then the two sides of op, which may name the element's members
        Starting, // parts: the list of texts, the prefix
        Arith,    // op, parts: both sides
        Negate,   // parts: the one side
        TextAt    // parts: x, y (either may be a list), colour
    } kind = Kind::Number;
    double number = 0;
    std::string text;
    JsonValue constant;
    std::vector<PathStep> steps;
    std::string op;
    std::vector<FactExpr> parts;
};

// One line of checks: `expect LEFT OP RIGHT`, `expect every LIST OP RIGHT` or `keep NAME = VALUE`.
struct Fact {
    int line = 0;
    std::string source; // the line as written, for the report
    bool keep = false;
    bool every = false;
    std::string name; // keep
    FactExpr left;    // keep: the value
    std::string op;
    FactExpr right;
};

// Reads what follows `expect` (or `keep`, when keep is set); on failure, error says why.
std::optional<Fact> ParseFact(std::string_view text, bool keep, std::string& error);

// What the facts are checked against: the records at that moment, as the state command writes them,
// with the screen, the wait labels seen so far (UTF-8, one per change), the kept values and, once
// the program has ended, its exit status.
struct FactMoment {
    const JsonValue* state = nullptr;
    const std::vector<std::string>* labels = nullptr;
    std::map<std::string, JsonValue>* kept = nullptr;
    std::optional<int> status;
    std::optional<JsonValue> screen; // the video memory, read on first use
};

// Checks one fact (or keeps its value); empty when it holds, otherwise what was found instead.
std::string CheckFact(const Fact& fact, FactMoment& moment);

// A value as a scenario writes it: 7, "Joueur 1", [1, 2].
std::string ShowValue(const JsonValue& value);

} // namespace kovrel
