// The flight model solved for the power: what the computer aims with, and the typed aim command.
// A shell fired from (sx, sy) at an angle passes the point dx columns to its right and rise rows above
// it at the time T with T² = Q; the power follows from T. The barrel's length and the field's seam are
// left out, so even an exact aim falls close to the point rather than on it.
#pragma once

#include "records/float48.h"

namespace kovrel {

// Q, the square of the passing time (negative or not finite where the angle cannot reach the point).
Float48 AimTimeSquared(int angle, int weight, int wind, int dx, int rise);
// The power that passes the point at time t.
Float48 AimPower(int angle, int weight, Float48 t, int rise);

} // namespace kovrel
