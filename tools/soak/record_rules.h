// What must hold of the game's records at every moment the game hands over to the host, however it
// is played: counts that never wrap round to negative values, tanks and ground on the field,
// counters that agree with each other.
#pragma once

#include <string>
#include <vector>

namespace kovrel {

struct RuleBreak {
    std::string rule;   // the record field the rule is about, the same for every player
    std::string detail; // what was found, in words
};

// Every rule that does not hold now. With samePlayersThroughout (the same players all along, results
// carried from game to game) the damage dealt must also cover the damage taken.
std::vector<RuleBreak> BrokenRecordRules(bool samePlayersThroughout);

} // namespace kovrel
