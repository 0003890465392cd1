#include "ballistics/special_weapons.h"

// Scaffolding, waiting for its flight: the guided leg does nothing yet.
void FlyGuided(int, int, int, int) {}
