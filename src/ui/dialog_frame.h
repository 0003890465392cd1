// What the message box and the input box share: their buttons, their frame, and the way every
// dialog starts and waits.
#pragma once

#include <string>
#include <string_view>

#include "ui/dialogs.h"

namespace kovrel {

// The wait-point label of a dialog: its kind ("message:", "menu:", ...) and its title, in code page 437
// like every label the game names (the scripted host reads a script's await in the same code page).
std::string DialogLabel(std::string_view kind, const PString& title);

// On entry: the click that opened the dialog must not act in it as well.
void WaitForNoButton(const std::string& label);
void DiscardKeys();

// The default font, horizontal, size 1, and solid lines 1 pixel wide.
void DialogTextStyle();

bool PointerInside(int left, int top, int right, int bottom);
bool PointerOn(const DialogButton& button);
void MovePointerToCentre(const DialogButton& button);

enum class ButtonSide { Left, Right };
// A button on the bottom row of the box at (x, y), w wide and h high.
DialogButton BottomButton(const PString& caption, ButtonSide side, int x, int y, int w, int h);
// Its width in pixels, both edges counted.
int ButtonWidth(const PString& caption);

void DrawRaisedButton(const DialogButton& button);
void DrawPressedButton(const DialogButton& button);
// Pressed, a short pause so that the player sees it, then wait until the mouse button is let go.
void PressButton(const DialogButton& button, const std::string& label);

void DrawBoxFrame(int x, int y, int w, int h, const PString& title);

// The next (step 1) or previous (step -1) of the indexes 0 to last, wrapping round.
inline int WrapStep(int current, int last, int step) {
    return (current + step + last + 1) % (last + 1);
}

} // namespace kovrel
