/*
 * Keeps one holder per seat; each change overwrites the last, so Apply order decides who speaks.
 */
#include "net/seats.h"

#include "platform/at.h"

namespace kovrel {

int Seats::Speaker(int seat) const {
    const int own = seat >= 0 && seat < SeatCount ? At(holder, seat) : 0;
    // An out-of-range seat also falls back to seat 0's holder.
    return own != 0 ? own : At(holder, 0);
}

void Seats::Apply(const SeatChange& change) {
    if (change.seat >= 0 && change.seat < SeatCount) At(holder, change.seat) = change.machine;
}

std::vector<int> Seats::HeldBy(int machine) const {
    std::vector<int> seats;
    for (int seat = 0; seat < SeatCount; ++seat)
        if (At(holder, seat) == machine) seats.push_back(seat);
    return seats;
}

} // namespace kovrel
