// Everything after start-up: the main menu, the rounds and their turns, the end-of-round menu and
// the statistics. Never returns; the program ends through the main menu's confirmed quit.
#pragma once

namespace kovrel {

[[noreturn]] void MainLoop();

// One turn of the current player, the shot included, then the play passes on.
void PlayTurn();
// Count of players 0..lastPlayer with health above 0.
int LivingTanks();
// Pays the round's eliminations and sets every tank up for the next round.
void SettleRound();
// The next living player after the current one in index order; the same one when no other lives.
void NextPlayer();

} // namespace kovrel
