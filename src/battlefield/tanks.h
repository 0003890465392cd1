// Tanks as drawn objects, their start positions and the status line on the top bar.
#pragma once

int TankRestRow(int x);
void DrawTank(int x, int y, int angle, int colour);
void PlaceTanks();
// Colour 15 shows a player's figures; colour 7, the bar's own colour, wipes them out.
void DrawStatusLine(int player, int colour);
