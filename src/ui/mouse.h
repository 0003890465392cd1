// The game's mouse unit over the driver: four words that every dialog reads directly.
#pragma once

#include <cstdint>

namespace kovrel {

extern std::uint16_t MouseFunction;
extern std::uint16_t MouseButtons;
extern std::uint16_t MouseX;
extern std::uint16_t MouseY;

void MouseCall();
void MouseReset();
void MouseShow();
void MouseHide();
void MouseStatus();
bool MouseButtonDown();
void MouseMoveTo(int x, int y);

// Wait at the named wait point until a key waits (it is not read) or a mouse button is down.
void WaitForKeyOrButton(const char* label);

void ResetMouseWords();

} // namespace kovrel
