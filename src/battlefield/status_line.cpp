/*
 * Writes one player's figures across the top bar, from the barrel's angle to the wind. A single
 * colour serves the texts, the health disc and the separators, so a second call in the bar's own
 * colour removes what the first one drew.
 */
#include <algorithm>
#include <string>

#include "battlefield/tanks.h"
#include "lang/lang.h"
#include "platform/graph.h"
#include "records/float48.h"
#include "records/records.h"

namespace kovrel {

namespace {

constexpr int TextRow = 10;
constexpr int Separators[] = {127, 218, 247, 357, 557};

const char* AngleArrow(int angle) {
    if (angle < 90) return "->";
    if (angle > 90) return "<-";
    return "  ";
}

// The sector shrinks with the health; a tank at 0 or below shows none.
void DrawHealthDisc(int health, int colour) {
    // A health of 50 gives a sector of 180 degrees.
    SetFillStyle(SolidFill, colour);
    PieSlice(233, 15, 0, std::max(0, Round(health / Float48{100} * 360)), 9);
}

} // namespace

void DrawStatusLine(int player, int colour) {
    const Player& p = Players[player];
    SetColor(colour);
    SetTextStyle(DefaultFont, HorizDir, 1);
    // Shown as the lean from the vertical: an angle of 160 reads 70, with the left arrow beside
    // it.
    OutTextXY(10, TextRow, Tr("Angle : %s", std::abs(p.angle - 90)));
    OutTextXY(100, TextRow, AngleArrow(p.angle));
    OutTextXY(130, TextRow, Tr("Force : %s", p.power));
    DrawHealthDisc(p.health, colour);
    OutTextXY(250, TextRow, p.name);
    OutTextXY(360, TextRow,
              Weapons[p.weapon].name + " (" + std::to_string(p.inventory[Match.activeWeapon]) + ")");
    OutTextXY(560, TextRow, Tr("Vent : %s", Match.wind));
    for (int x : Separators) Line(x, 6, x, 24);
}

} // namespace kovrel
