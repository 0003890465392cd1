// Reads back text that the game wrote on the graphics screen with the 8 x 8 font at size 1.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kovrel {

// The UTF-8 text of `count` character cells from (x, y): each cell is the glyph whose lit pixels are
// exactly the cell's pixels of that colour; '?' where none is. Blank cells read as spaces.
std::string ScreenText(int x, int y, int count, int colour);

// The same, reading cells until the first blank pair or the screen's right edge, trailing blanks cut.
std::string ScreenLine(int x, int y, int colour);

// ScreenLine read from a saved screen (a dump or a copy) in place of the one shown; "(no screen)"
// when the saved one is missing or not a whole screen.
std::string TextOn(std::span<const std::uint8_t> screen, int x, int y, int colour);

} // namespace kovrel
