#include "screens/in_game_options.h"

// Scaffolding, waiting for its screen: Esc during a turn opens nothing yet and the turn goes on.
void InGameOptionsMenu() {}
