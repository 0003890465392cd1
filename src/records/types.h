// The types every layer above the machine shares: the game's texts and the entries of its menus.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/at.h"
#include "platform/cp437.h"

namespace kovrel {

// A text of at most 255 characters in code page 437.
using PString = std::string;

// One line of a menu or list: its text, and whether it can be chosen (greyed when not).
struct MenuItem {
    PString text;
    std::uint8_t enabled = 0;
    bool operator==(const MenuItem&) const = default;
};

// A fixed table of records indexed as the game counts, with its 16-bit integers: the players, the
// weapons, the terrain's columns, the entries of a menu. An index outside the table stops a debug build.
template <typename T, int N> struct Table {
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    std::array<T, static_cast<std::size_t>(N)> entries{};

    constexpr T& operator[](int i) {
        assert(i >= 0 && i < N);
        return entries[static_cast<std::size_t>(i)];
    }
    constexpr const T& operator[](int i) const {
        assert(i >= 0 && i < N);
        return entries[static_cast<std::size_t>(i)];
    }
    static constexpr int size() { return N; }
    constexpr T* begin() { return entries.data(); }
    constexpr T* end() { return entries.data() + N; }
    constexpr const T* begin() const { return entries.data(); }
    constexpr const T* end() const { return entries.data() + N; }
    constexpr T* data() { return entries.data(); }
    constexpr const T* data() const { return entries.data(); }
    constexpr void fill(const T& value) { entries.fill(value); }
    bool operator==(const Table&) const = default;
};

} // namespace kovrel
