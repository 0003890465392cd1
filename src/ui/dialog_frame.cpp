/*
 * Supplies the shared pieces of the dialogs: input draining, pointer tests, button geometry and
 * the drawing of frames and buttons. BottomButton computes a button's rectangle once, and the
 * drawing, hit-testing and pointer-moving functions all work from that rectangle, so what is seen
 * and what can be clicked agree. Captions are measured in the current text style, so
 * DialogTextStyle belongs before any layout.
 */
#include "ui/dialog_frame.h"

#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "ui/mouse.h"

namespace kovrel {

std::string DialogLabel(std::string_view kind, const PString& title) {
    return std::string(kind) + title;
}

void WaitForNoButton(const std::string& label) {
    while (MouseButtonDown()) WaitPoint(label);
}

void DiscardKeys() {
    while (KeyPressed()) ReadKey();
}

void DialogTextStyle() {
    SetLineStyle(SolidLn, 0, NormWidth);
    SetTextStyle(DefaultFont, HorizDir, 1);
}

// The edges count as inside, and the position tested is the one last stored in MouseX and MouseY.
bool PointerInside(int left, int top, int right, int bottom) {
    return left <= MouseX && MouseX <= right && top <= MouseY && MouseY <= bottom;
}

bool PointerOn(const DialogButton& button) {
    return PointerInside(button.left, button.top, button.right, button.bottom);
}

void MovePointerToCentre(const DialogButton& button) {
    MouseMoveTo(button.left + (button.right - button.left) / 2,
                button.top + (button.bottom - button.top) / 2);
}

int ButtonWidth(const PString& caption) {
    // A button runs from left to left + text + 10 with both end columns drawn, which makes text +
    // 11 columns.
    return TextWidth(caption) + 11;
}

DialogButton BottomButton(const PString& caption, ButtonSide side, int x, int y, int w, int h) {
    DialogButton button;
    button.caption = caption;
    // Ends 5 pixels above the bottom of the box: with y = 0, h = 100 and 8-pixel text, top is 77
    // and bottom 95. A right-hand button likewise ends 5 pixels from the side.
    button.top = y + h - 15 - TextHeight(caption);
    button.bottom = button.top + TextHeight(caption) + 10;
    button.left = side == ButtonSide::Left ? x + 5 : x + w - 15 - TextWidth(caption);
    button.right = button.left + TextWidth(caption) + 10;
    button.enabled = 1;
    return button;
}

namespace {

void ColourLine(int colour, int x1, int y1, int x2, int y2) {
    SetColor(colour);
    Line(x1, y1, x2, y2);
}

// The light grey face, the caption, and the four edges: light from the top left when raised.
void DrawButton(const DialogButton& b, bool pressed) {
    const int light = pressed ? DarkGray : White;
    const int dark = pressed ? White : DarkGray;
    SetFillStyle(SolidFill, LightGray);
    Bar(b.left, b.top, b.right, b.bottom);
    // Grey marks a disabled button, but a pressed one has a black caption in either case.
    SetColor(b.enabled != 0 || pressed ? Black : DarkGray);
    OutTextXY(b.left + 5, b.top + 5, b.caption);
    ColourLine(light, b.left, b.top, b.left, b.bottom);
    ColourLine(light, b.left, b.top, b.right, b.top);
    // The dark edges come last and so own the two corners they share with the light ones.
    ColourLine(dark, b.right, b.bottom, b.left, b.bottom);
    ColourLine(dark, b.right, b.bottom, b.right, b.top);
}

} // namespace

void DrawRaisedButton(const DialogButton& button) {
    DrawButton(button, false);
}

void DrawPressedButton(const DialogButton& button) {
    DrawButton(button, true);
}

// Returns once the mouse button is released and leaves the button drawn as pressed; raising it
// again is up to the caller.
void PressButton(const DialogButton& button, const std::string& label) {
    DrawPressedButton(button);
    Delay(50);
    WaitForNoButton(label);
}

void DrawBoxFrame(int x, int y, int w, int h, const PString& title) {
    // The band is the title's height plus 5 pixels above and below. The blue fill stops one row
    // short of it, leaving that row for the dark separating line.
    const int band = y + TextHeight(title) + 10;
    SetLineStyle(SolidLn, 0, NormWidth);
    SetFillStyle(SolidFill, LightGray);
    Bar(x + 1, y + 1, x + w - 1, y + h - 1);
    ColourLine(White, x, y, x + w, y);
    ColourLine(White, x, y, x, y + h);
    ColourLine(DarkGray, x + 1, band, x + w, band);
    SetTextStyle(DefaultFont, HorizDir, 1);
    SetFillStyle(SolidFill, Blue);
    Bar(x + 1, y + 1, x + w - 1, band - 1);
    SetColor(White);
    OutTextXY(x + 5, y + 5, title);
    ColourLine(DarkGray, x + w, y, x + w, y + h);
    ColourLine(DarkGray, x, y + h, x + w, y + h);
}

} // namespace kovrel
