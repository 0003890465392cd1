#include "platform/random.h"

#include <chrono>

namespace kovrel {

namespace {

struct RandomState {
    std::uint32_t seed = 0;
    bool fixed = false;
    std::uint32_t fixedSeed = 0;
};

RandomState generator;

// xorshift32 on a never-zero state: fast, and the same sequence for a seed on every machine.
std::uint32_t Next() {
    std::uint32_t s = generator.seed != 0 ? generator.seed : 0x9E3779B9u;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    generator.seed = s;
    return s;
}

} // namespace

int Random(int n) {
    const std::uint32_t range = static_cast<std::uint16_t>(n);
    if (range == 0) return 0;
    return static_cast<int>((static_cast<std::uint64_t>(Next()) * range) >> 32);
}

// The seed is mixed first, so that small seeds (the replay tool's --seed 1, 2, ...) start the sequence
// anywhere rather than on small numbers.
void SetRandomSeed(std::uint32_t seed) {
    std::uint32_t z = seed + 0x9E3779B9u;
    z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
    z = (z ^ (z >> 13)) * 0xC2B2AE35u;
    generator.seed = z ^ (z >> 16);
}

void SetFixedSeed(bool fixed, std::uint32_t seed) {
    generator.fixed = fixed;
    generator.fixedSeed = seed;
}

void Randomize() {
    if (generator.fixed) {
        SetRandomSeed(generator.fixedSeed);
        return;
    }
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    SetRandomSeed(
        static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
}

} // namespace kovrel
