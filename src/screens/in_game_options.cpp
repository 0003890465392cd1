#include "screens/in_game_options.h"

#include <string>

#include "battlefield/scene.h"
#include "battlefield/tanks.h"
#include "lang/lang.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "records/records.h"
#include "screens/missile_info.h"
#include "screens/rename.h"
#include "screens/statistics.h"
#include "screens/weapon_shop.h"
#include "ui/menus.h"

namespace kovrel {

namespace {

enum InGameEntry : int { Continue, SoundSwitch, Names, MissileInfo, Shop, EndRound, Statistics, QuitGame };

// No tank survives, and the round is counted here so that the main loop does not count it again.
void EndTheRound() {
    --Match.roundsLeft;
    for (int i = 0; i <= Options.lastPlayer; ++i) Players[i].health = 0;
}

void RedrawBattlefield() {
    DrawScene(0, 640);
    DrawStatusLine(Match.currentPlayer, LightGray);
    for (int i = 0; i <= Options.lastPlayer; ++i) {
        const Player& p = Players[i];
        if (p.health > 0) DrawTank(p.x, p.y, p.angle, p.colour);
    }
}

} // namespace

OptionsOutcome InGameOptionsMenu() {
    NoSound();
    int position = 0;
    int r;
    do {
        ClearViewPort();
        // Each state its own text: a language may say the sound's "on" and "off" otherwise than "yes".
        InGameItems[SoundSwitch].text = Options.soundOn == 1 ? Tr("- Son : oui") : Tr("- Son : non");
        const PString subtitle = Tr("Tours restant : %s", Match.roundsLeft);
        r = MenuBox(Tr("Options"), subtitle, InGameItems, 7, position);
        switch (r) {
        case SoundSwitch: ToggleSound(); break;
        case Names: RenamePlayer(); break;
        case MissileInfo: MissileInfoScreen(); break;
        case Shop: WeaponShop(Match.currentPlayer); break;
        case EndRound: EndTheRound(); return OptionsOutcome::RoundEnded;
        case Statistics: ShowStatistics(); break;
        case QuitGame: Match.roundsLeft = 0; return OptionsOutcome::GameEnded;
        default: break; // Esc and F1 show the menu again
        }
        // After Esc or F1 the position is negative: the pointer then starts above the first entry.
        position = r;
    } while (r != Continue);
    RedrawBattlefield();
    return OptionsOutcome::GoOn;
}

void PauseFlightForOptions() {
    InGameOptionsMenu();
}

} // namespace kovrel
