/*
 * Inverts the shell's motion equations: the square root of AimTimeSquared's result is the t that
 * AimPower takes.
 */
#include "ballistics/aim.h"

#include <cmath>

namespace kovrel {

namespace {

Float48 Radians(int angle) {
    return angle / Float48{180} * Pi;
}

} // namespace

Float48 AimTimeSquared(int angle, int weight, int wind, int dx, int rise) {
    const Float48 theta = Radians(angle);
    const Float48 w = weight;
    const Float48 e = std::cos(theta) / 2 + std::sin(theta) * wind / (200 * w);
    return (std::sin(theta) * dx - std::cos(theta) * rise) / e;
}

Float48 AimPower(int angle, int weight, Float48 t, int rise) {
    // At 90 degrees, weight 1, t 10 and rise 0 give power 5.
    return (weight / std::sin(Radians(angle))) * (t / 2 + rise / t);
}

} // namespace kovrel
