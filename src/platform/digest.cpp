/*
 * Mixes a block of memory into one 64-bit value: steps of 32 bytes over four lanes, the lanes
 * folded together, then the whole words left and a last partial one. Words are read in the
 * machine's byte order, so digests compare only between machines that share it.
 */
#include "platform/digest.h"

#include <bit>
#include <cstring>

namespace kovrel {

// Four lanes at a time, so that the multiplications of one word need not wait for the word before.
std::uint64_t Digest(const void* data, std::size_t size, std::uint64_t seed) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto mix = [](std::uint64_t h, std::uint64_t word) {
        return std::rotl(h ^ (word * 0xBF58476D1CE4E5B9ull), 31) * 0x94D049BB133111EBull;
    };
    const auto word = [bytes](std::size_t at) {
        std::uint64_t w = 0;
        std::memcpy(&w, bytes + at, 8);
        return w;
    };
    std::uint64_t lanes[4] = {seed ^ (0x9E3779B97F4A7C15ull * (size + 1)), seed + 1, seed + 2, seed + 3};
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32)
        for (std::size_t k = 0; k < 4; ++k) lanes[k] = mix(lanes[k], word(i + 8 * k));
    std::uint64_t h = lanes[0];
    for (std::size_t k = 1; k < 4; ++k) h = mix(h, lanes[k]);
    for (; i + 8 <= size; i += 8) h = mix(h, word(i));
    std::uint64_t tail = 0;
    if (size > i) std::memcpy(&tail, bytes + i, size - i);
    // Mixed in even when no bytes are left, with their count: 45 bytes make one step of 32, one
    // word of 8 and a tail of 5.
    h = mix(h, tail ^ (static_cast<std::uint64_t>(size - i) << 56));
    return h ^ (h >> 29);
}

} // namespace kovrel
