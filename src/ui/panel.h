// The black panel in a thick red frame on which the full-screen tables and texts are drawn.
#pragma once

namespace kovrel {

// Leaves solid lines 1 pixel wide set.
void DrawPanel(int x1, int y1, int x2, int y2);

} // namespace kovrel
