#include "screens/help_viewer.h"

// Scaffolding, waiting for its screen: F1 shows nothing yet.
void HelpViewer(int) {}
