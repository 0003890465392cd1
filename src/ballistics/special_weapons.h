// The weapons whose shot goes on after, or instead of, a plain shell flight.
#pragma once

#include "ballistics/flight.h"

namespace kovrel {

// Esc during these flights calls onEscape (the game's options menu), then the flight goes on.
void FlySubProjectiles(PauseAction onEscape);
void FlyGuided(int x0, int y0, int targetX, int targetY, PauseAction onEscape);
void FlyHumanBomb(int x0, int y0, int power, int angle);
void KamikazeBlast();

} // namespace kovrel
