// The program's icon in the window's title bar and task list: the game's tank under its moon.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kovrel {

constexpr int GameIconBase = 32;
// One row per line, one palette index (hexadecimal digit) per pixel: made by tools/make_icons.sh.
extern const std::array<std::string_view, GameIconBase> GameIconRows;

// A square of palette indexes, base pixels a side, at scale times its size: 0xAARRGGBB, opaque, rows
// top first, each pixel a square of scale by scale.
std::vector<std::uint32_t> IconColours(std::span<const std::uint8_t> indexes, int base, int scale);

// The window's icon at scale times its drawn size.
std::vector<std::uint32_t> GameIconPixels(int scale);

} // namespace kovrel
