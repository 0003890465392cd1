// What a key on the PC keyboard gives the BIOS buffer, from the window's key events: control and
// extended keys come from key presses, printable characters from text input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct DosKey {
    bool extended;     // 0 followed by the scan code
    std::uint8_t code; // the character, or the scan code
};

// The DOS key of a key press (an SDL keycode and its modifier state); none for keys that arrive as
// text or that the game does not read.
std::optional<DosKey> DosKeyFromKeyPress(std::int32_t keycode, std::uint16_t modifiers);

// Alt+Enter switches between the window and full screen.
bool IsFullScreenToggle(std::int32_t keycode, std::uint16_t modifiers);

// The code page 437 characters of a text input event; characters the code page lacks are left out.
std::string Cp437FromTextInput(std::string_view utf8);
