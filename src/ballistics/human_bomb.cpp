#include "ballistics/special_weapons.h"

// Scaffolding, waiting for their own weapons: the human bomb and the kamikaze do nothing yet.
void FlyHumanBomb(int, int, int, int) {}

void KamikazeBlast() {}
