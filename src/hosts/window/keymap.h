// What a key on the PC keyboard gives the BIOS buffer, from the window's key events: control and
// extended keys come from key presses, printable characters from text input.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc_keys.h"

namespace kovrel {

// The DOS key of a key press (an SDL keycode and its modifier state); none for keys that arrive as
// text or that the game does not read.
std::optional<DosKey> DosKeyFromKeyPress(std::int32_t keycode, std::uint16_t modifiers);

// Alt+Enter switches between the window and full screen.
bool IsFullScreenToggle(std::int32_t keycode, std::uint16_t modifiers);

} // namespace kovrel
