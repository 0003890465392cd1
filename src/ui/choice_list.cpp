/*
 * Shows a modal list of items in a box that unrolls over the screen, and returns the index of the
 * chosen one. The pointer is the real selection: arrow keys merely move it onto another item, and
 * both a click and Enter take the enabled item beneath it. ChoiceListState carries the geometry
 * and the current header text between the drawing helpers. ChoiceList saves the background before
 * drawing, loops until an item is taken, then rolls the box up and puts the background back.
 */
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

namespace {

constexpr std::uint8_t BlankKey = ' ';

struct ChoiceListState {
    int x = 0, y = 0, w = 0, h = 0;
    PString title;
    std::span<const MenuItem> items;
    int last = 0;
    PString header;
    std::string label;
};

// Rows are 10 pixels apart and start 5 below the header line. With a title 8 pixels high and y =
// 100, the line is at 118 and the items start at 123, 133, 143.
int ItemTop(const ChoiceListState& list, int i) {
    return list.y + 10 * i + TextHeight(list.title) + 15;
}

int HeaderLine(const ChoiceListState& list) {
    return list.y + TextHeight(list.title) + 10;
}

void WriteItem(const ChoiceListState& list, int i, int colour) {
    SetColor(colour);
    OutTextXY(list.x + 5, ItemTop(list, i), At(list.items, i).text);
}

int NormalColour(const MenuItem& item) {
    return item.enabled != 0 ? LightBlue : LightGray;
}

// A disabled item fails this test wherever the pointer is, so it can be neither lit nor chosen.
bool PointerOnEnabledItem(const ChoiceListState& list, int i) {
    const MenuItem& item = At(list.items, i);
    const int top = ItemTop(list, i);
    return item.enabled != 0 &&
           PointerInside(list.x + 5, top, list.x + 5 + TextWidth(item.text), top + TextHeight(item.text));
}

int EnabledItemUnderPointer(const ChoiceListState& list) {
    for (int i = 0; i <= list.last; ++i)
        if (PointerOnEnabledItem(list, i)) return i;
    return -1;
}

void DrawEdges(const ChoiceListState& list) {
    const int x = list.x, y = list.y, w = list.w, h = list.h;
    SetColor(White);
    Line(x, y, x + w, y);
    Line(x, y, x, y + h);
    SetColor(DarkGray);
    Line(x + w, y + h, x + w, y);
    Line(x + w, y + h, x, y + h);
}

void Unroll(const ChoiceListState& list) {
    SetFillStyle(SolidFill, Blue);
    // Each step fills from the top of the box, covering the top edge, so the edges are drawn again
    // every time.
    for (int b = HeaderLine(list); b <= list.y + list.h; ++b) {
        Bar(list.x + 1, list.y, list.x + list.w - 1, b);
        DrawEdges(list);
        Delay(1);
    }
}

void RollUp(const ChoiceListState& list) {
    const int x = list.x, y = list.y, w = list.w, h = list.h;
    SetFillStyle(SolidFill, Black);
    SetColor(DarkGray);
    for (int b = y + h; b >= y; --b) {
        // The outline shrinks upwards by a row at a time and the bar blackens what it leaves
        // behind. The saved background is restored later by ChoiceList.
        Rectangle(x, y, x + w, b);
        if (b < y + h) Bar(x, b + 1, x + w, y + h);
        Delay(1);
    }
}

void DrawHeaderLine(const ChoiceListState& list) {
    SetColor(DarkGray);
    Line(list.x + 1, HeaderLine(list), list.x + list.w, HeaderLine(list));
}

void WriteHeader(ChoiceListState& list, const PString& header) {
    // Remembered so that the main loop rewrites the header only when the text differs, not on
    // every pass.
    list.header = header;
    SetFillStyle(SolidFill, Blue);
    Bar(list.x + 1, list.y + 1, list.x + list.w - 1, HeaderLine(list) - 1);
    SetColor(LightCyan);
    OutTextXY(list.x + 5, list.y + 5, header);
}

void DrawBody(ChoiceListState& list) {
    DrawHeaderLine(list);
    WriteHeader(list, list.title);
    SetFillStyle(SolidFill, Blue);
    Bar(list.x + 1, HeaderLine(list) + 1, list.x + list.w - 1, list.y + list.h - 1);
}

void MovePointerToItem(const ChoiceListState& list, int i) {
    // Aims at the middle of the item's text, well inside the box that PointerOnEnabledItem tests.
    MouseMoveTo(list.x + 5 + TextWidth(At(list.items, i).text) / 2, ItemTop(list, i) + TextHeight("X") / 2);
}

// Every item in its colour, the one under the pointer lit; the hovered item or -1.
int ShowHover(const ChoiceListState& list) {
    int hovered = -1;
    for (int i = 0; i <= list.last; ++i) {
        if (PointerOnEnabledItem(list, i)) {
            WriteItem(list, i, LightCyan);
            Delay(50);
            hovered = i;
        } else {
            WriteItem(list, i, NormalColour(At(list.items, i)));
        }
    }
    return hovered;
}

// One key, which becomes the remembered one; Up and Down move the pointer from item to item.
std::uint8_t ReadListKey(const ChoiceListState& list, int& current) {
    const std::uint8_t key = ReadKey();
    if (key != 0) return key;
    const std::uint8_t scan = ReadKey();
    if (scan == ScanUp || scan == ScanDown) {
        current = WrapStep(current, list.last, scan == ScanUp ? -1 : 1);
        MovePointerToItem(list, current);
    }
    // The scan code replaces the remembered key, so an arrow also cancels an earlier Enter.
    return scan;
}

} // namespace

int ChoiceList(int x, int y, const PString& title, std::span<const MenuItem> items, int last,
               int defaultIndex) {
    ChoiceListState list;
    list.title = title;
    list.items = items;
    // items must not be empty: std::clamp needs an upper bound no lower than 0. A last beyond the
    // end is cut to the final item.
    list.last = std::clamp(last, 0, static_cast<int>(items.size()) - 1);
    list.label = DialogLabel("list:", title);
    // The pointer is drawn over the shown picture, never into it, so the unrolling needs no hide
    // here; a hide on top of a pointer already hidden would keep it hidden for the whole list.
    WaitForNoButton(list.label);
    DiscardKeys();

    // Set before measuring, since the text widths and heights below depend on the style in force.
    DialogTextStyle();
    list.x = x;
    list.y = y;
    int widest = TextWidth(title);
    for (int i = 0; i <= list.last; ++i) widest = std::max(widest, TextWidth(At(items, i).text));
    list.w = widest + 10;
    // Leaves 5 pixels under the last item. With 8-pixel text and last = 2 the height is 8 + 20 + 8
    // + 20 = 56, while the third item ends at 28 + 15 + 8 = 51.
    list.h = TextHeight(title) + 10 * list.last + TextHeight(At(items, list.last).text) + 20;
    ImageBuffer background;
    // Must be taken before Unroll paints over the area; PutImage returns it at the end.
    GetImage(x, y, x + list.w, y + list.h, background);
    Unroll(list);
    DrawBody(list);

    int current = std::clamp(defaultIndex, 0, list.last);
    MovePointerToItem(list, current);
    MouseShow();
    for (int i = 0; i <= list.last; ++i) WriteItem(list, i, NormalColour(At(items, i)));

    std::uint8_t remembered = BlankKey;
    int chosen = -1;
    while (chosen < 0) {
        WaitPoint(list.label);
        const bool held = MouseButtonDown(); // the hover follows the pointer of this pass
        const int hovered = ShowHover(list);
        // Keeps the last item hovered when the pointer leaves the items, so the arrow keys carry
        // on from there.
        if (hovered >= 0) current = hovered;
        DrawHeaderLine(list);
        const PString& header = hovered >= 0 ? At(items, hovered).text : title;
        if (list.header != header) WriteHeader(list, header);
        if (KeyPressed()) remembered = ReadListKey(list, current);
        if (held || remembered == KeyEnter) {
            // The pointer is read again because the delays in ShowHover, or an arrow key just
            // read, may have left it over another item. With no enabled item beneath it, the list
            // stays open.
            MouseStatus();
            const int item = EnabledItemUnderPointer(list);
            if (item < 0) continue;
            WriteItem(list, item, Black);
            Delay(50);
            // Waits for the release so that the same click is not still held when the caller goes
            // on.
            WaitForNoButton(list.label);
            WriteItem(list, item, NormalColour(At(items, item)));
            chosen = item;
        }
    }
    MouseHide();
    RollUp(list);
    PutImage(x, y, background, NormalPut);
    Delay(100);
    return chosen;
}

} // namespace kovrel
