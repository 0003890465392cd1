/*
 * Fills the panel before framing it, since a Bar drawn second would paint over the frame.
 */
#include "ui/panel.h"

#include "platform/graph.h"

namespace kovrel {

void DrawPanel(int x1, int y1, int x2, int y2) {
    SetLineStyle(SolidLn, 0, ThickWidth);
    SetColor(Red);
    SetFillStyle(SolidFill, Black);
    Bar(x1, y1, x2, y2);
    Rectangle(x1, y1, x2, y2);
    SetLineStyle(SolidLn, 0, NormWidth);
}

} // namespace kovrel
