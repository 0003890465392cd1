#include <algorithm>

#include "platform/at.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "ui/dialog_frame.h"
#include "ui/menus.h"
#include "ui/mouse.h"

namespace kovrel {

std::int16_t MenuMargin = 100;
std::int16_t MenuItemLeft = 80;
std::int16_t MenuItemTop = 60;
std::int16_t MenuItemStep = 20;

void SetMenuLayout(int margin, int itemLeft, int itemTop, int itemStep) {
    MenuMargin = static_cast<std::int16_t>(margin);
    MenuItemLeft = static_cast<std::int16_t>(itemLeft);
    MenuItemTop = static_cast<std::int16_t>(itemTop);
    MenuItemStep = static_cast<std::int16_t>(itemStep);
}

namespace {

constexpr std::uint8_t BlankKey = ' ';
constexpr std::uint8_t HelpKey = ScanF1;

int ItemLeft() {
    return MenuMargin + MenuItemLeft;
}

int ItemTop(int i) {
    return MenuMargin + MenuItemTop + i * MenuItemStep;
}

int NormalColour(const MenuItem& item) {
    return item.enabled != 0 ? LightGreen : LightGray;
}

void WriteItem(const MenuItem& item, int i, int colour) {
    SetColor(colour);
    OutTextXY(ItemLeft(), ItemTop(i), item.text);
}

bool PointerOnEnabledItem(const MenuItem& item, int i) {
    return item.enabled != 0 && PointerInside(ItemLeft(), ItemTop(i), ItemLeft() + TextWidth(item.text),
                                              ItemTop(i) + TextHeight(item.text));
}

void DrawFrame(const PString& title, const PString& subtitle) {
    const int m = MenuMargin;
    SetLineStyle(SolidLn, 0, ThickWidth);
    SetColor(Red);
    Rectangle(m, m, 640 - m, 480 - m);
    DialogTextStyle();
    SetColor(LightCyan);
    OutTextXY(320 - TextWidth(title) / 2, m + 20, title);
    OutTextXY(320 - TextWidth(subtitle) / 2, m + 40, subtitle);
}

void ShowHover(std::span<const MenuItem> items, int last) {
    for (int i = 0; i <= last; ++i) {
        if (PointerOnEnabledItem(At(items, i), i)) {
            WriteItem(At(items, i), i, LightCyan);
            Delay(50);
        } else {
            WriteItem(At(items, i), i, NormalColour(At(items, i)));
        }
    }
}

// One key, which becomes the remembered one. A plain ";" shares its code with F1's scan code and
// must not open the help.
std::uint8_t ReadMenuKey(int last, int& current) {
    const std::uint8_t key = ReadKey();
    if (key == ';') return BlankKey;
    if (key != 0) return key;
    const std::uint8_t scan = ReadKey();
    if (scan == ScanUp || scan == ScanDown) {
        const int step = scan == ScanUp ? -1 : 1;
        // Above the first entry (a menu opened on a negative position), Down goes to the first.
        current = current < 0 ? (step > 0 ? 0 : last) : WrapStep(current, last, step);
        MouseMoveTo(ItemLeft(), ItemTop(current));
    }
    return scan;
}

// The enabled item under the pointer, flashed and waited on until the button is let go; -1 if none.
int TakeItemUnderPointer(std::span<const MenuItem> items, int last, const std::string& label) {
    for (int i = 0; i <= last; ++i) {
        if (!PointerOnEnabledItem(At(items, i), i)) continue;
        WriteItem(At(items, i), i, LightBlue);
        Delay(50);
        WaitForNoButton(label);
        WriteItem(At(items, i), i, NormalColour(At(items, i)));
        return i;
    }
    return -1;
}

} // namespace

int MenuBox(const PString& title, const PString& subtitle, std::span<const MenuItem> items, int last,
            int current) {
    const std::string label = DialogLabel("menu:", title);
    last = std::clamp(last, 0, static_cast<int>(items.size()) - 1);
    WaitForNoButton(label);
    DiscardKeys();
    MouseShow();
    DrawFrame(title, subtitle);
    // A negative position (the options menu after Esc or F1) puts the pointer that many steps above
    // the first entry.
    current = std::min(current, last);
    MouseMoveTo(ItemLeft(), ItemTop(current));
    MouseShow();

    std::uint8_t remembered = BlankKey;
    int result = -1;
    bool done = false;
    // The items are on the screen before the first wait, as the player sees the menu.
    MouseStatus();
    ShowHover(items, last);
    while (!done) {
        WaitPoint(label);
        const bool held = MouseButtonDown(); // the hover follows the pointer of this pass
        ShowHover(items, last);
        if (KeyPressed()) remembered = ReadMenuKey(last, current);
        const bool acting = remembered == KeyEnter || remembered == HelpKey || remembered == KeyEscape;
        if (!held && !acting) continue;
        MouseStatus();
        result = TakeItemUnderPointer(items, last, label);
        done = result >= 0;
        // F1 and Esc win over the item under the pointer, which has still flashed.
        if (remembered == HelpKey) result = MenuHelp;
        if (remembered == KeyEscape) result = MenuEscape;
        done = done || remembered == HelpKey || remembered == KeyEscape;
    }
    MouseHide();
    return result;
}

} // namespace kovrel
