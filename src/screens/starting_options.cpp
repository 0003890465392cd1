#include "screens/starting_options.h"

// Scaffolding, waiting for its screen: the starting options keep their defaults.
void StartingOptionsScreen() {}
