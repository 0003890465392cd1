// The game counts with signed integers, the standard containers with std::size_t: At() indexes one
// with the other. An index outside the container stops a debug build.
#pragma once

#include <cassert>
#include <cstddef>
#include <iterator>

namespace kovrel {

template <typename Container> constexpr decltype(auto) At(Container& c, int i) {
    assert(i >= 0 && static_cast<std::size_t>(i) < std::size(c));
    return c[static_cast<std::size_t>(i)];
}

} // namespace kovrel
