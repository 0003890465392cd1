// The "Options" menu that Esc opens during a turn or a flight.
#pragma once

void InGameOptionsMenu();
