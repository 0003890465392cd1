// The "Options de départ" menu of the main menu.
#pragma once

namespace kovrel {

void StartingOptionsScreen();

} // namespace kovrel
