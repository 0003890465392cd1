/*
 * Talks to the mouse driver through four shared words: a wrapper sets the function number, and
 * MouseCall copies the words into registers, raises the interrupt and copies the results back.
 * MouseX and MouseY are thus only as fresh as the last call.
 */
#include "ui/mouse.h"

#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"

namespace kovrel {

std::uint16_t MouseFunction;
std::uint16_t MouseButtons;
std::uint16_t MouseX;
std::uint16_t MouseY;

void MouseCall() {
    MouseRegisters regs{MouseFunction, MouseButtons, MouseX, MouseY};
    MouseInterrupt(regs);
    MouseFunction = regs.ax;
    MouseButtons = regs.bx;
    MouseX = regs.cx;
    MouseY = regs.dx;
}

namespace {

void CallFunction(std::uint16_t function) {
    MouseFunction = function;
    MouseCall();
}

} // namespace

void MouseReset() {
    CallFunction(0);
    CallFunction(1);
    MouseMoveTo(320, 96);
}

void MouseShow() {
    CallFunction(1);
}

void MouseHide() {
    CallFunction(2);
}

void MouseStatus() {
    MouseButtons = 0;
    CallFunction(3);
}

// The poll also refreshes MouseX and MouseY for the caller's pointer tests.
bool MouseButtonDown() {
    MouseStatus();
    return MouseButtons != 0;
}

void MouseMoveTo(int x, int y) {
    // A negative position wraps: -20 is passed as 65516.
    MouseX = static_cast<std::uint16_t>(x);
    MouseY = static_cast<std::uint16_t>(y);
    CallFunction(4);
}

void WaitForKeyOrButton(const char* label) {
    while (!KeyPressed() && !MouseButtonDown()) WaitPoint(label);
}

void ResetMouseWords() {
    MouseFunction = 0;
    MouseButtons = 0;
    MouseX = 0;
    MouseY = 0;
}

} // namespace kovrel
