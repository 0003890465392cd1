#include "ballistics/special_weapons.h"

// Scaffolding, each waiting for its own flight: the bomblets, fragments, MIRV shells and airstrike,
// the guided leg, the human bomb and the kamikaze do nothing yet, so such a shot ends quietly.
void FlySubProjectiles() {}

void FlyGuided(int, int, int, int) {}

void FlyHumanBomb(int, int, int, int) {}

void KamikazeBlast() {}
