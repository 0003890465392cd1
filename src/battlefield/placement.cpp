/*
 * Sets the tanks' start positions on a freshly drawn scene and repeats the whole procedure until
 * the result is accepted. Depending on Options.randomStart, the columns are drawn at random or
 * clicked by one player after another; either way TankRestRow gives the row. With the mouse, a
 * single Cursor passes from player to player, and the picture beneath it has to be saved before
 * the tank is drawn and put back before it moves.
 */
#include "battlefield/placement.h"

#include <string>

#include "battlefield/scene.h"
#include "battlefield/tanks.h"
#include "lang/lang.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/random.h"
#include "ui/dialogs.h"
#include "ui/mouse.h"

namespace kovrel {

namespace {

constexpr int CursorHalf = 10; // the cursor square is 21 x 21 around the tank's centre
constexpr int CursorMinX = 10, CursorMaxX = 628, CursorMinY = 10, CursorMaxY = 468;

// Only a plain a to z is folded to upper case, so an accented initial counts as a consonant.
bool StartsWithVowel(const PString& name) {
    if (name.empty()) return false;
    char c = name[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return PString("AEIOUY").find(c) != PString::npos;
}

void PlaceAtRandom() {
    for (int i = 0; i <= Options.lastPlayer; ++i) {
        Player& p = Players[i];
        p.x = static_cast<std::int16_t>(Random(639) + 1);
        p.y = static_cast<std::int16_t>(TankRestRow(p.x));
        DrawTank(p.x, p.y, p.angle, p.colour);
    }
}

std::string PlaceLabel(int player) {
    return "place:" + std::to_string(player + 1);
}

// Without this wait, a button still held from the previous click would place the next tank at
// once.
void WaitForButtonsUp(const std::string& label) {
    while (MouseButtonDown()) WaitPoint(label);
}

// The tank itself follows the pointer, over a saved square, while it fits well inside the screen.
struct Cursor {
    int x = 0, y = 0;
    bool shown = false;
    ImageBuffer under;
};

// The square is saved before the tank is drawn, or HideCursor would paint the tank back. With the
// centre at column 628 the square ends at 638, still on the screen.
void ShowCursor(Cursor& cursor, const Player& p) {
    cursor.shown =
        cursor.x >= CursorMinX && cursor.x <= CursorMaxX && cursor.y >= CursorMinY && cursor.y <= CursorMaxY;
    if (!cursor.shown) return;
    GetImage(cursor.x - CursorHalf, cursor.y - CursorHalf, cursor.x + CursorHalf, cursor.y + CursorHalf,
             cursor.under);
    DrawTank(cursor.x, cursor.y, p.angle, p.colour);
}

void HideCursor(Cursor& cursor) {
    if (cursor.shown) PutImage(cursor.x - CursorHalf, cursor.y - CursorHalf, cursor.under, NormalPut);
    cursor.shown = false;
}

// Writing the same prompt again in LightGray, the top bar's own colour, wipes it.
void WritePrompt(const PString& prompt, int colour) {
    SetTextStyle(DefaultFont, HorizDir, 1);
    SetColor(colour);
    OutTextXY(320 - TextWidth(prompt) / 2, 10, prompt);
}

void PlaceWithMouse(int index, Cursor& cursor) {
    Player& p = Players[index];
    const std::string label = PlaceLabel(index);
    InputSeat(index + 1);
    WaitForButtonsUp(label);
    const PString prompt = PlacementPrompt(p.name);
    WritePrompt(prompt, White);
    cursor.x = MouseX;
    cursor.y = MouseY;
    ShowCursor(cursor, p);
    for (;;) {
        WaitPoint(label);
        MouseStatus();
        if (MouseX != cursor.x || MouseY != cursor.y) {
            HideCursor(cursor);
            cursor.x = MouseX;
            cursor.y = MouseY;
            ShowCursor(cursor, p);
        }
        // Tested after the move, so a click made while moving counts at the pointer's new column.
        if (MouseButtons != 0) break;
    }
    HideCursor(cursor);
    // The tank drops onto the ground of the clicked column, whatever row was clicked.
    cursor.y = TankRestRow(cursor.x);
    DrawTank(cursor.x, cursor.y, p.angle, p.colour);
    WritePrompt(prompt, LightGray);
    p.x = static_cast<std::int16_t>(cursor.x);
    p.y = static_cast<std::int16_t>(cursor.y);
}

void PlaceAllWithMouse() {
    Cursor cursor;
    for (int i = 0; i <= Options.lastPlayer; ++i) PlaceWithMouse(i, cursor);
    WaitForButtonsUp(PlaceLabel(Options.lastPlayer));
}

} // namespace

PString PlacementPrompt(const PString& name) {
    return StartsWithVowel(name) ? Tr("Définissez la position d'%s", name)
                                 : Tr("Définissez la position de %s", name);
}

void PlaceTanks() {
    do {
        // Any answer but 0 comes back here: the redraw wipes the tanks and every player is placed
        // again.
        DrawScene(0, 639);
        if (Options.randomStart == 1)
            PlaceAtRandom();
        else
            PlaceAllWithMouse();
        InputSeat(OpenerSeat);
    } while (MessageBox(Tr("Emplacement des joueurs"), Tr("Toutes les positions OK ?"), ButtonsYesNo, 0) !=
             0);
}

} // namespace kovrel
