/*
 * Computes a SHA-256 digest in one call over bytes already in memory. Sha256 passes the input in
 * order, 64 bytes at a time, to Compress, which updates the eight-word hash in place; the padded
 * end takes the same path. Nothing is kept between calls.
 */
#include "platform/sha256.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace kovrel {

namespace {

// These words and the initial hash are fixed by the standard: altering one would make digests
// disagree with those computed elsewhere.
constexpr std::array<std::uint32_t, 64> RoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<std::uint32_t, 8> InitialHash = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

using Block = std::array<std::uint8_t, 64>;

void Compress(std::array<std::uint32_t, 8>& hash, const Block& block) {
    std::array<std::uint32_t, 64> w{};
    // Shifts build the words high byte first whatever the machine's byte order: 61 62 63 80
    // becomes 0x61626380.
    for (std::size_t t = 0; t < 16; ++t)
        w[t] = std::uint32_t{block[4 * t]} << 24 | std::uint32_t{block[4 * t + 1]} << 16 |
               std::uint32_t{block[4 * t + 2]} << 8 | std::uint32_t{block[4 * t + 3]};
    // Each new word draws on earlier ones, as near as w[t - 2], so they must be filled in
    // ascending order.
    for (std::size_t t = 16; t < 64; ++t) {
        const std::uint32_t s0 = std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t s1 = std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::array<std::uint32_t, 8> v = hash; // a b c d e f g h
    for (std::size_t t = 0; t < 64; ++t) {
        const std::uint32_t sum1 = std::rotr(v[4], 6) ^ std::rotr(v[4], 11) ^ std::rotr(v[4], 25);
        const std::uint32_t choose = (v[4] & v[5]) ^ (~v[4] & v[6]);
        const std::uint32_t t1 = v[7] + sum1 + choose + RoundConstants[t] + w[t];
        const std::uint32_t sum0 = std::rotr(v[0], 2) ^ std::rotr(v[0], 13) ^ std::rotr(v[0], 22);
        const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        // Both sums are taken before this shift because they need the old values. Moving from the
        // top down keeps a value from being overwritten before it is copied. Afterwards v[4] holds
        // the old d, to which t1 is added.
        for (std::size_t i = 7; i > 0; --i) v[i] = v[i - 1];
        v[4] += t1;
        v[0] = t1 + sum0 + majority;
    }
    // Added to the hash the block started from, not stored over it; this chains each block to
    // those before it.
    for (std::size_t i = 0; i < 8; ++i) hash[i] += v[i];
}

} // namespace

std::array<std::uint8_t, 32> Sha256(std::string_view bytes) {
    std::array<std::uint32_t, 8> hash = InitialHash;
    Block block{};
    // From 0 to 63, so the tail always has room for the 0x80 byte. Empty input skips the loop
    // below and is hashed from the tail alone.
    const std::size_t rest = bytes.size() % block.size();
    const std::size_t whole = bytes.size() - rest;
    for (std::size_t at = 0; at < whole; at += block.size()) {
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(bytes[at + i]);
        Compress(hash, block);
    }
    // The rest, a 1 bit, zeros, and the length in bits in the last 8 bytes: two blocks when the rest
    // leaves fewer than 9 bytes free in one.
    std::array<std::uint8_t, 2 * 64> tail{};
    for (std::size_t i = 0; i < rest; ++i) tail[i] = static_cast<std::uint8_t>(bytes[whole + i]);
    tail[rest] = 0x80;
    // A rest of 55 just fits, 55 + 9 = 64; a rest of 56 takes both blocks, with the length at the
    // end of the second.
    const std::size_t end = rest + 9 <= block.size() ? block.size() : tail.size();
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    // Written backwards from the end, low byte last: 3 bytes of input are 24 bits, so the final
    // byte is 0x18.
    for (std::size_t i = 0; i < 8; ++i) tail[end - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    for (std::size_t at = 0; at < end; at += block.size()) {
        std::copy_n(tail.begin() + static_cast<std::ptrdiff_t>(at), block.size(), block.begin());
        Compress(hash, block);
    }

    std::array<std::uint8_t, 32> digest{};
    // High byte of each word first: digest[5] is hash[1] >> 16, cut to 8 bits.
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<std::uint8_t>(hash[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

std::string Sha256Hex(std::string_view bytes) {
    std::string out;
    for (const std::uint8_t byte : Sha256(bytes)) {
        out += "0123456789abcdef"[byte >> 4];
        out += "0123456789abcdef"[byte & 15];
    }
    return out;
}

} // namespace kovrel
