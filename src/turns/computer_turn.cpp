#include "turns/computer_turn.h"

#include "turns/human_turn.h"

// Scaffolding until the computer player exists: a tank handed to the computer is played from the
// keyboard.
void ComputerTurn() {
    HumanTurn();
}
