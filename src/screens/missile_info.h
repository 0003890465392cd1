// The weapon table as a framed screen.
#pragma once

namespace kovrel {

void MissileInfoScreen();

} // namespace kovrel
