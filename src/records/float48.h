// The game's floating-point arithmetic. Its physics and geometry were made for a 6-byte real with a
// 39-bit fraction; we compute in double, which holds every value those formulas produce.
#pragma once

#include <cmath>

namespace kovrel {

using Float48 = double;

constexpr Float48 Pi = 3.14159265358979323846;

// Nearest whole number, halves away from zero.
inline int Round(Float48 v) {
    return static_cast<int>(std::lround(v));
}
// Towards zero.
inline int Trunc(Float48 v) {
    return static_cast<int>(v);
}

} // namespace kovrel
