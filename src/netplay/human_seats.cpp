/*
 * Takes any non-empty player name as the sign that players are set up, then keeps those whose
 * human is 1.
 */
#include "netplay/human_seats.h"

#include "records/records.h"

namespace kovrel {

std::vector<int> HumanSeats() {
    bool setUp = false;
    for (const Player& player : Players) setUp = setUp || !player.name.empty();
    std::vector<int> seats;
    for (int i = 0; i <= Options.lastPlayer && i < MaxPlayers; ++i)
        if (!setUp || Players[i].human == 1) seats.push_back(i + 1);
    return seats;
}

} // namespace kovrel
