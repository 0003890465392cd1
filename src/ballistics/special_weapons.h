// The weapons whose shot goes on after, or instead of, a plain shell flight.
#pragma once

void FlySubProjectiles();
void FlyGuided(int x0, int y0, int targetX, int targetY);
void FlyHumanBomb(int x0, int y0, int power, int angle);
void KamikazeBlast();
