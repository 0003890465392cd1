// Where a projectile goes off: the flash, the damage and the crater.
#pragma once

#include "records/records.h"

namespace kovrel {

void Explode(int x, int y, WeaponKind kind);
void ExplosionFrame(int x, int y, WeaponKind kind, int step);
// The blast disc with its copies across the screen edges, in the current colour and fill.
void BlastDisc(int x, int y, int radius);
// Both use Match.activeWeapon at (Match.shotX, Match.shotY); damage comes before the crater.
void ApplyBlastDamage();
void DigCrater();

} // namespace kovrel
