// What a key on the PC keyboard gives the BIOS buffer, from the window's key events: control and
// extended keys come from key presses, printable characters from text input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/pc_keys.h"

namespace kovrel {

// The modifiers held with a key press.
enum KeyModifier : std::uint16_t { ShiftHeld = 1, ControlHeld = 2, AltHeld = 4, NumLockOn = 8 };

// A key is named by the position it has on the keyboard, as Linux's input layer numbers it (an X
// keycode less 8): for the keys that give no text that position is the key on every layout.

// The PC key of a key press; none for keys that arrive as text or that the game does not read.
std::optional<PcKey> PcKeyFromKeyPress(int key, std::uint16_t modifiers);
// Its code in the BIOS buffer.
std::optional<DosKey> DosKeyFromKeyPress(int key, std::uint16_t modifiers);

// Alt+Enter switches between the window and full screen.
bool IsFullScreenToggle(int key, std::uint16_t modifiers);
// F12, held for fast forward, which the game never sees.
bool IsFastForwardKey(int key);
// Ctrl+V pastes into the window's own boxes, wherever the layout has its V (keysym: keysym.h's).
bool IsPasteKey(std::uint32_t keysym, std::uint16_t modifiers);

// The text of a keysym as the keyboard gave it (shift level and Num Lock already applied), in UTF-8;
// empty for keys that give no text.
std::string Utf8FromKeysym(std::uint32_t keysym);

} // namespace kovrel
