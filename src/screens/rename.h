// Renaming a player, as both the main menu and the in-game options offer it.
#pragma once

namespace kovrel {

// The most characters a name takes.
constexpr int MaxNameLength = 12;

// The list of names opened at the pointer (players not taking part greyed), then the input box for
// the chosen one; cancelling the box keeps the old name. The player chosen, or -1 for "Annuler".
int RenamePlayer();

} // namespace kovrel
