// The window's title at each place of the game: where the player stands and the keys that matter
// there, in French. The title bar lies outside the game's screen, so the screen itself never changes.
#pragma once

#include <string>
#include <string_view>

namespace kovrel {

// Where the program holds its last text screen when it ended before the game began.
inline constexpr std::string_view EndedLabel = "ended";

// The title for a wait point's label (code page 437, as the game names it).
std::string WindowTitle(std::string_view label);

} // namespace kovrel
