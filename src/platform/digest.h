// A fast 64-bit digest of bytes, eight at a time: to tell whether memory changed, and to name a state.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kovrel {

std::uint64_t Digest(const void* data, std::size_t size, std::uint64_t seed = 0);

// The digests last taken, by a key that names what was digested: where the same few come back (a
// caret blinks between two screens), one is looked up rather than taken again.
template <std::size_t N> class RecentDigests {
  public:
    std::optional<std::uint64_t> Find(std::uint64_t key) const {
        for (std::size_t i = 0; i < count_; ++i)
            if (kept_[i].key == key) return kept_[i].digest;
        return std::nullopt;
    }
    // In place of the oldest.
    void Keep(std::uint64_t key, std::uint64_t digest) {
        kept_[next_] = {key, digest};
        next_ = (next_ + 1) % N;
        count_ = std::min(count_ + 1, N);
    }
    void Forget() { count_ = next_ = 0; }

  private:
    struct Kept {
        std::uint64_t key = 0, digest = 0;
    };
    std::array<Kept, N> kept_{};
    std::size_t count_ = 0, next_ = 0;
};

} // namespace kovrel
