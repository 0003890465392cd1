// The statistics table shown at the end of every game and on demand.
#pragma once

namespace kovrel {

// Hits per shot in percent, rounded; 0 before any shot.
int Precision(int player);
void ShowStatistics();

} // namespace kovrel
