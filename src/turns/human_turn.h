// One turn of a tank steered by a person, and the sideways move that the computer player uses too.
#pragma once

namespace kovrel {

void HumanTurn();
void MoveTank(int delta);

// Redraw every living tank but the current one in its own colour at its own angle.
void DrawOtherTanks();

} // namespace kovrel
