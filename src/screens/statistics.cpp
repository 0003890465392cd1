/*
 * Draws a table with one row of shooting and damage figures for each player taking part, and names
 * up to three title holders under it. ShowStatistics draws the frame and headings, then in a
 * single pass over Players draws each row and updates the trackers from which the titles are
 * written. Precision supplies both the last column and one of the titles. The screen stays until a
 * key or button, then is cleared.
 */
#include "screens/statistics.h"

#include <array>
#include <limits>
#include <string>

#include "lang/lang.h"
#include "platform/graph.h"
#include "records/float48.h"
#include "records/records.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace kovrel {

namespace {

struct Column {
    const char* heading;
    int x;
};

// Entries 1 to 5 must keep the order of figures in DrawPlayerRow, which pairs them by position;
// the name and the precision take the first and last.
constexpr std::array<Column, 7> Columns = {{{TrLater("Joueur"), 1},
                                            {TrLater("Tirs"), 100},
                                            {TrLater("Au but"), 150},
                                            {TrLater("Victimes"), 210},
                                            {TrLater("Dmgs infliges"), 280},
                                            {TrLater("Dmgs subits"), 390},
                                            {TrLater("Precision"), 490}}};

constexpr std::array<int, 6> Separators = {98, 148, 208, 278, 388, 488};

// The holder of a title, found by strict comparison so that the first player in table order keeps a tie.
struct Tracker {
    int value;
    int holder = 0;
};

void DrawFrame() {
    DrawPanel(0, 0, 640, 480);
    SetTextStyle(DefaultFont, HorizDir, 1);
    SetColor(LightCyan);
}

// Row i starts at 75 + 20 i: player 0 lies between rows 75 and 95, with text at 80. The titles
// begin at row 400, so 16 rows fit above them.
void DrawPlayerRow(int i) {
    const Player& p = Players[i];
    const int r = 75 + 20 * i;
    Line(2, r + 20, 638, r + 20);
    for (int x : Separators) Line(x, r, x, r + 20);
    const std::array<int, 5> figures = {p.shots, p.hits, p.victims, p.damageDealt, p.damageTaken};
    OutTextXY(1, r + 5, p.name);
    for (std::size_t c = 0; c < figures.size(); ++c)
        OutTextXY(Columns[c + 1].x, r + 5, std::to_string(figures[c]));
    OutTextXY(Columns[6].x, r + 5, std::to_string(Precision(i)) + " %");
}

} // namespace

int Precision(int player) {
    const Player& p = Players[player];
    if (p.shots <= 0) return 0;
    // The cast makes the division real: in integers, 1 hit in 3 shots would give 0 instead of 33.
    return Round(static_cast<Float48>(p.hits) / p.shots * 100);
}

void ShowStatistics() {
    DrawFrame();
    OutTextXY(280, 20, Tr("STATISTIQUES"));
    for (const Column& c : Columns) OutTextXY(c.x, 65, Tr(c.heading));
    Line(2, 75, 638, 75);

    // The least damage taken starts above any 16-bit count, so that a long game in which everyone has
    // taken 10000 or more still names the toughest player.
    Tracker precise{-1}, toughest{std::numeric_limits<int>::max()}, destructive{-1};
    bool someoneHit = false;
    for (int i = 0; i <= Options.lastPlayer; ++i) {
        const Player& p = Players[i];
        DrawPlayerRow(i);
        if (p.damageDealt > destructive.value) destructive = {p.damageDealt, i};
        if (p.damageTaken < toughest.value) toughest = {p.damageTaken, i};
        // Players who never fired do not compete. A best of 0 percent is tracked but not
        // announced.
        if (p.shots > 0 && Precision(i) > precise.value) precise = {Precision(i), i};
        someoneHit = someoneHit || p.damageTaken > 0;
    }
    if (precise.value > 0) OutTextXY(50, 430, Tr("Le plus precis : %s", Players[precise.holder].name));
    // Without this test, a game with no damage would name the first player on a tie at 0.
    if (someoneHit) OutTextXY(50, 415, Tr("Le plus coriace : %s", Players[toughest.holder].name));
    if (destructive.value > 0)
        OutTextXY(50, 400, Tr("Le plus ravageur : %s", Players[destructive.holder].name));

    WaitForKeyOrButton("key:statistics");
    ClearViewPort();
}

} // namespace kovrel
