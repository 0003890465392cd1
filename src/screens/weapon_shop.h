// The weapon shop of the in-game options.
#pragma once

namespace kovrel {

void WeaponShop(int player);

} // namespace kovrel
