// Who holds each seat of a room, as the log's seat changes have made it, and who speaks for a seat.
#pragma once

#include <array>
#include <vector>

#include "net/frames.h"

namespace kovrel {

struct Seats {
    std::array<int, SeatCount> holder{}; // machine numbers; 0: nobody

    // The machine that speaks while the game reads seat: its holder, or when nobody holds it the
    // holder of the opener's seat (0 when that is nobody either).
    int Speaker(int seat) const;
    void Apply(const SeatChange& change);
    std::vector<int> HeldBy(int machine) const;
};

} // namespace kovrel
