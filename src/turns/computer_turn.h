// One turn of a tank played by the computer.
#pragma once

namespace kovrel {

void ComputerTurn();

} // namespace kovrel
