// Tanks as drawn objects, their start positions and the status line on the top bar.
#pragma once

#include "records/records.h"

namespace kovrel {

struct Point {
    int x, y;
};

int TankRestRow(int x);
// The end of the barrel, where every shot leaves the tank.
Point BarrelTip(int x, int y, int angle);
// The tank's body: 13 columns by 7 rows from its top row. Shells stop in it, the pointer shows its figures.
bool InTankBox(const Player& tank, int x, int y);
void DrawTank(int x, int y, int angle, int colour);
void PlaceTanks();
// Colour 15 shows a player's figures; colour 7, the bar's own colour, wipes them out.
void DrawStatusLine(int player, int colour);

} // namespace kovrel
