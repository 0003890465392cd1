// The "Options" menu that Esc opens during a turn or a flight.
#pragma once

namespace kovrel {

// What the menu did to the match: play goes on, or the round or the whole game ended there (the turn
// that opened it then stops at once).
enum class OptionsOutcome { GoOn, RoundEnded, GameEnded };

OptionsOutcome InGameOptionsMenu();

// Esc during a salvo or a guided flight: the menu, after which the flight goes on whatever happened
// there (the main loop notices an ended round once the shot is over).
void PauseFlightForOptions();

} // namespace kovrel
