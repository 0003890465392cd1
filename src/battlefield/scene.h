// The battlefield's ground and sky: generated once per terrain, drawn whole at every redraw.
#pragma once

namespace kovrel {

void GenerateTerrain();
// Callers pass (0, 640) or (0, 639): the same picture.
void DrawScene(int first, int last);

} // namespace kovrel
