/*
 * Fills the shared menu items with the players' names, lets one be picked, and stores the name
 * typed in that player's record.
 */
#include "screens/rename.h"

#include <cstdint>

#include "lang/lang.h"
#include "records/records.h"
#include "ui/dialogs.h"
#include "ui/menus.h"
#include "ui/mouse.h"

namespace kovrel {

namespace {

// Also given to the list as its last index; a lower result serves directly as the player's index.
constexpr int CancelEntry = 8;

} // namespace

int RenamePlayer() {
    for (int i = 0; i < MaxPlayers; ++i)
        PlayerNameItems[i] = {Players[i].name, static_cast<std::uint8_t>(i <= Options.lastPlayer ? 1 : 0)};
    PlayerNameItems[CancelEntry] = {Tr("Annuler"), 1};
    const int i = ChoiceList(MouseX, MouseY, Tr("Changer le nom de :"), PlayerNameItems, CancelEntry, 0);
    if (i == CancelEntry) return -1;
    Player& p = Players[i];
    p.name = InputBox(Tr("Nouveau nom pour %s", p.name), Tr("Entrez un nouveau nom :"), p.name, MaxNameLength,
                      false);
    return i;
}

} // namespace kovrel
