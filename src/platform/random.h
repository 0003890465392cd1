// The random number generator.
#pragma once

#include <cstdint>

namespace kovrel {

// 0 .. n-1, with n taken as an unsigned 16-bit count: Random(-1) acts as Random(65535), Random(0) is 0.
int Random(int n);
void Randomize(); // seed from the clock, or from the host's fixed seed
void SetRandomSeed(std::uint32_t seed);
void SetFixedSeed(bool fixed, std::uint32_t seed); // the scripted host's --seed

} // namespace kovrel
