// The weapon shop of the in-game options.
#pragma once

void WeaponShop(int player);
