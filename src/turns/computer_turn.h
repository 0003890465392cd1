// One turn of a tank played by the computer.
#pragma once

void ComputerTurn();
