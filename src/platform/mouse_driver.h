// The mouse driver behind interrupt 33h, functions 0 to 4, with its show/hide counter.
#pragma once

#include <cstdint>

namespace kovrel {

struct MouseRegisters {
    std::uint16_t ax, bx, cx, dx;
};

// The interrupt: function number in ax; results come back in the same registers.
void MouseInterrupt(MouseRegisters& regs);

// What the hosts tell the driver and read back from it.
void MouseDriverMotion(int x, int y); // clamped to the screen
void MouseDriverButtons(std::uint16_t mask);
std::uint16_t MouseDriverButtonsHeld();
int MouseDriverX();
int MouseDriverY();
bool MouseDriverPointerVisible();

void ResetMouseDriver();

} // namespace kovrel
