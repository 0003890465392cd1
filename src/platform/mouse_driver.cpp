/*
 * Emulates a mouse driver called through registers, with ax choosing the function.
 * MouseDriverMotion and MouseDriverButtons store position and buttons in one shared state, which
 * MouseInterrupt reports back through the registers.
 */
#include "platform/mouse_driver.h"

#include <algorithm>

#include "platform/host.h"

namespace kovrel {

namespace {

struct MouseDriver {
    int x = 320;
    int y = 240;
    std::uint16_t buttons = 0;
    int showCounter = -1; // the pointer shows while it is 0; each hide lowers it
};

MouseDriver driver;

enum MouseFunctionNumber : std::uint16_t { Reset = 0, Show = 1, Hide = 2, Status = 3, MoveTo = 4 };

} // namespace

void MouseInterrupt(MouseRegisters& regs) {
    switch (regs.ax) {
    case Reset:
        driver = MouseDriver{};
        regs.ax = 0xFFFF; // driver installed
        regs.bx = 2;      // two buttons
        break;
    // Capped at 0, so surplus shows are not saved up: after two hides from 0 the counter is -2 and
    // needs two shows.
    case Show: driver.showCounter = std::min(driver.showCounter + 1, 0); break;
    case Hide: --driver.showCounter; break;
    case Status:
        // Called before the registers are filled, so input the host delivers here is in this
        // answer.
        CurrentHost().MouseRead();
        regs.bx = driver.buttons;
        regs.cx = static_cast<std::uint16_t>(driver.x);
        regs.dx = static_cast<std::uint16_t>(driver.y);
        break;
    case MoveTo:
        // Signed casts make 0xFFFF mean -1, which clamps to 0 instead of the far edge.
        MouseDriverMotion(static_cast<std::int16_t>(regs.cx), static_cast<std::int16_t>(regs.dx));
        CurrentHost().MouseWarped(driver.x, driver.y);
        break;
    default: break;
    }
}

void MouseDriverMotion(int x, int y) {
    driver.x = std::clamp(x, 0, 639);
    driver.y = std::clamp(y, 0, 479);
}

void MouseDriverButtons(std::uint16_t mask) {
    driver.buttons = mask;
}

std::uint16_t MouseDriverButtonsHeld() {
    return driver.buttons;
}

int MouseDriverX() {
    return driver.x;
}

int MouseDriverY() {
    return driver.y;
}

bool MouseDriverPointerVisible() {
    return driver.showCounter == 0;
}

void ResetMouseDriver() {
    driver = MouseDriver{};
}

} // namespace kovrel
