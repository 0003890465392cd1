// The "Options de départ" menu of the main menu.
#pragma once

void StartingOptionsScreen();
