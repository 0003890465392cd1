// The human bomb's figure: the ground it stands on and its drawing.
#pragma once

namespace kovrel {

// The row the figure stands on in column x (0..639): the highest ground under its stride, minus 2.
int WalkerGroundRow(int x);

// The figure with its body in column a and its feet on row b, in the current colour and fill; the
// stride follows a mod 4.
void DrawWalker(int a, int b);

} // namespace kovrel
