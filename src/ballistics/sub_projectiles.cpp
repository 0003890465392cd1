#include "ballistics/special_weapons.h"

// Scaffolding, waiting for its flight: the bomblets, fragments, MIRV shells and airstrike do nothing
// yet, so such a shot ends quietly.
void FlySubProjectiles() {}
