// The players the game has as people now, as the referee hands them to machines that join.
#pragma once

#include <vector>

namespace kovrel {

// Players' numbers from 1. Before the game has set its players up (on the title screen), every player
// of the game, as it will make them.
std::vector<int> HumanSeats();

} // namespace kovrel
