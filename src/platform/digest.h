// A fast 64-bit digest of bytes, eight at a time: to tell whether memory changed, and to name a state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovrel {

std::uint64_t Digest(const void* data, std::size_t size, std::uint64_t seed = 0);

} // namespace kovrel
