/*
 * Runs the game from the main menu through rounds and turns to the statistics, then starts over.
 * MainLoop repeats PlayRound while Match.roundsLeft is above 0, and PlayRound repeats PlayTurn
 * until at most one tank lives or the rounds run out. The steps talk through Match: terrainReady
 * and tanksPlaced tell a round what the menus have already prepared, and a change in roundsLeft
 * during a turn tells the callers that the round or the game was ended early.
 */
#include "game/main_loop.h"

#include <string>

#include "ballistics/flight.h"
#include "ballistics/special_weapons.h"
#include "battlefield/scene.h"
#include "battlefield/tanks.h"
#include "game/startup.h"
#include "lang/lang.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/random.h"
#include "records/float48.h"
#include "records/records.h"
#include "screens/help_viewer.h"
#include "screens/in_game_options.h"
#include "screens/missile_info.h"
#include "screens/rename.h"
#include "screens/starting_options.h"
#include "screens/statistics.h"
#include "turns/computer_turn.h"
#include "turns/human_turn.h"
#include "ui/dialogs.h"
#include "ui/menus.h"
#include "ui/mouse.h"

namespace kovrel {

namespace {

// The values index MainMenuItems and give ValueList its screen row, so their order must match the
// menu's lines; Quit also serves as the last index.
enum MainMenuEntry : int {
    NewGame,
    PlayerCount,
    PlayerNames,
    PlaceAllTanks,
    NewTerrain,
    MissileInfo,
    GameOptions,
    RoundCount,
    Cumulate,
    Quit
};

// Same order as RoundEndItems. Continue is 0, so a menu position of 0 starts on it.
enum RoundEndEntry : int { Continue, RoundPlaceTanks, RoundNewTerrain, RoundMissileInfo, Abandon };

// Where the main menu's lines stand with the default menu layout: the value lists open there.
constexpr int MainMenuLineLeft = 180;
constexpr int MainMenuFirstRow = 160;
constexpr int MainMenuLineStep = 20;

// A value list opened over the value at the end of a main menu line, with its title over that value;
// afterwards the strip is cleared so that the rewritten line does not print over the old value.
int ValueList(int entry, const PString& value, int last, int defaultIndex) {
    const PString& line = MainMenuItems[entry].text;
    // The value is the tail of the line, so its left edge is the line's end less its own width.
    // For PlayerCount, entry 1, the row is 160 + 20 = 180.
    const int left = MainMenuLineLeft + TextWidth(line) - TextWidth(value);
    const int row = MainMenuFirstRow + MainMenuLineStep * entry;
    const int chosen = ChoiceList(left, row - 5, value, NumberItems, last, defaultIndex);
    SetFillStyle(SolidFill, Black);
    Bar(left, row, MainMenuLineLeft + TextWidth(line) + TextWidth(value), row + TextHeight("X"));
    return chosen;
}

// The list index is the last player's index: picking "4" gives 3, hence four tanks. Item 0 is
// disabled because a game needs two players, and item 8 serves as the cancel line. Both are put
// back afterwards, as the other lists share NumberItems.
void ChoosePlayerCount() {
    NumberItems[0].enabled = 0;
    NumberItems[8].text = Tr("Annuler");
    const int e = ValueList(PlayerCount, std::to_string(Options.lastPlayer + 1), 8, Options.lastPlayer);
    if (e != 8) Options.lastPlayer = static_cast<std::int16_t>(e);
    NumberItems[8].text = "9";
    NumberItems[0].enabled = 1;
}

// Index 10 cancels; otherwise the index plus one is the number of rounds, so picking "5" gives 4
// and stores 5. The count of rounds left follows at once, since MainLoop set it before the menu
// opened.
void ChooseRoundCount() {
    NumberItems[10].text = Tr("Annuler");
    const int e = ValueList(RoundCount, std::to_string(Options.rounds), 10, Options.rounds - 1);
    if (e != 10) Options.rounds = static_cast<std::int16_t>(e + 1);
    NumberItems[10].text = "11";
    Match.roundsLeft = Options.rounds;
}

void ChooseCumulate() {
    NumberItems[0].text = Tr("Oui");
    NumberItems[1].text = Tr("Non");
    const int e = ValueList(Cumulate, Options.cumulate == 1 ? Tr("Oui") : Tr("Non"), 1, 0);
    Options.cumulate = e == 0 ? 1 : 0;
    NumberItems[0].text = "1";
    NumberItems[1].text = "2";
}

// A negative index means no player was picked, and the question is skipped. Answer 0 hands the
// tank to the computer, any other leaves it to a human.
void ChangeName() {
    const int i = RenamePlayer();
    if (i < 0) return;
    Player& p = Players[i];
    const int answer =
        MessageBox(Tr("Contrôle du tank"), Tr("Tank dirigé par l'ordinateur ?"), ButtonsYesNo, p.human);
    p.human = answer == 0 ? 0 : 1;
}

// Marks the ground as ready so that the next PlayRound keeps it. Tanks already placed keep their
// columns; SetTanksOnGround lowers or lifts them onto the new ground.
void ShowNewTerrain(const char* label) {
    GenerateTerrain();
    DrawScene(0, 640);
    Match.terrainReady = 1;
    WaitForKeyOrButton(label);
}

void PlaceTanksOnTerrain() {
    if (Match.terrainReady == 0) {
        Match.terrainReady = 1;
        GenerateTerrain();
    }
    Match.tanksPlaced = 1;
    PlaceTanks();
}

void ConfirmQuit() {
    if (MessageBox(Tr("Quitter Kovrel ?"), Tr("Etes-vous sûr ?"), ButtonsYesNo, 1) == 0) QuitProgram();
}

// Each value must stay at the very end of its line, because ValueList measures back from there.
void RewriteMainMenu() {
    MainMenuItems[PlayerCount].text = Tr("- Nombre de joueurs : %s", Options.lastPlayer + 1);
    MainMenuItems[RoundCount].text = Tr("- Nombre de tours : %s", Options.rounds);
    MainMenuItems[Cumulate].text =
        Tr("- Cumuler les parties : %s", Options.cumulate == 1 ? Tr("oui") : Tr("non"));
}

// Returns when "- Nouvelle partie" is chosen.
void MainMenu() {
    for (;;) {
        // Done on every pass, so players added by a larger player count also start with fresh
        // figures.
        for (int i = 0; i <= Options.lastPlayer; ++i) {
            Players[i].power = 20;
            Players[i].weapon = ShellClass1;
            Players[i].health = 100;
        }
        if (Options.cumulate == 0)
            for (int i = 0; i <= Options.lastPlayer; ++i) ResetPlayer(i);
        RewriteMainMenu();
        const int r =
            MenuBox(Tr("Menu principal"), Tr("Kovrel v.3"), MainMenuItems, Quit, Match.menuPosition);
        // A negative result is no menu line, so the last position is kept.
        if (r >= 0) Match.menuPosition = static_cast<std::int16_t>(r);
        switch (r) {
        case NewGame: return;
        case PlayerCount: ChoosePlayerCount(); break;
        case PlayerNames: ChangeName(); break;
        case PlaceAllTanks:
            PlaceTanksOnTerrain();
            ClearViewPort();
            break;
        case NewTerrain:
            ShowNewTerrain("key:terrain");
            ClearViewPort();
            break;
        case MissileInfo:
            MissileInfoScreen();
            ClearViewPort();
            break;
        case GameOptions:
            ClearViewPort();
            StartingOptionsScreen();
            ClearViewPort();
            break;
        case RoundCount: ChooseRoundCount(); break;
        case Cumulate: ChooseCumulate(); break;
        case Quit:
        case MenuEscape: ConfirmQuit(); break;
        case MenuHelp:
            HelpViewer(HelpMainMenu);
            ClearViewPort();
            break;
        default: break;
        }
    }
}

// Runs before each turn because craters change the ground. Eliminated tanks get a row too but are
// not drawn.
void SetTanksOnGround() {
    for (int i = 0; i <= Options.lastPlayer; ++i) {
        Player& p = Players[i];
        p.y = static_cast<std::int16_t>(TankRestRow(p.x));
        if (p.health > 0) DrawTank(p.x, p.y, p.angle, p.colour);
    }
}

void FireShot() {
    const Player& me = Current();
    Match.guidedFlight = 0;
    // Set before any flight, as FlySubProjectiles takes the size of its salvo from it.
    Match.subCount = Weapons[me.weapon].count;
    const Point tip = BarrelTip(me.x, me.y, me.angle);
    const WeaponKind kind = Match.activeWeapon;
    switch (kind) {
    case Mirv:
    case Airstrike: FlySubProjectiles(PauseFlightForOptions); break;
    case HumanBomb: FlyHumanBomb(tip.x, tip.y, me.power, me.angle); break;
    case Kamikaze: KamikazeBlast(); break;
    default:
        if (kind >= ShellClass1 && kind <= Pigeon) FlyShell(tip.x, tip.y, me.power, me.angle);
        break;
    }
    AddTo(Current().shots, 1);
    // The second legs start from the shotX and shotY left by the first flight. A guided weapon or
    // a fragmentation bomb goes on only if that flight has not landed; the cluster bomb goes on
    // regardless.
    if (IsGuided(kind) && Match.shotLanded == 0)
        FlyGuided(Match.shotX, Match.shotY, Match.targetX, Match.targetY, PauseFlightForOptions);
    if (kind == FragmentationBomb && Match.shotLanded != 1) FlySubProjectiles(PauseFlightForOptions);
    if (kind == ClusterBomb) FlySubProjectiles(PauseFlightForOptions);
}

// The end-of-round menu: shown until the game goes on or is abandoned.
void RoundEndMenu() {
    Match.menuPosition = 0;
    int r;
    do {
        ClearViewPort();
        // With 5 rounds chosen and 3 left, 2 have been played.
        const int played = Options.rounds - Match.roundsLeft;
        const PString title = played == 1 ? Tr("%ser tour terminé", played) : Tr("%se tour terminé", played);
        const PString subtitle = Tr("Tours restant : %s", Match.roundsLeft);
        r = MenuBox(title, subtitle, RoundEndItems, Abandon, Match.menuPosition);
        if (r >= 0) Match.menuPosition = static_cast<std::int16_t>(r);
        switch (r) {
        case RoundPlaceTanks: PlaceTanksOnTerrain(); break;
        case RoundNewTerrain: ShowNewTerrain("key:terrain"); break;
        case RoundMissileInfo: MissileInfoScreen(); break;
        // Zero rounds left also ends MainLoop's loop, which leads to the statistics.
        case Abandon: Match.roundsLeft = 0; break;
        default: break;
        }
    } while (r != Continue && r != Abandon);
    Match.menuPosition = 0;
}

void PlayRound() {
    Match.currentPlayer = static_cast<std::int16_t>(Random(Options.lastPlayer + 1));
    if (Match.terrainReady == 0) {
        Match.terrainReady = 1;
        GenerateTerrain();
    }
    if (Match.tanksPlaced == 0) {
        Match.tanksPlaced = 1;
        PlaceTanks();
    } else {
        DrawScene(0, 640);
    }
    do {
        PlayTurn();
    } while (LivingTanks() > 1 && Match.roundsLeft > 0);
    InputSeat(OpenerSeat); // the end-of-round menu, the statistics
    // Cleared before the end-of-round menu, which may set it again by making new ground; otherwise
    // the next round generates its own. tanksPlaced stays set, so the tanks keep their columns.
    Match.terrainReady = 0;
    // Counts the round only if the last turn left the number alone; the in-game options may
    // already have lowered it.
    if (Match.roundsLeft == Match.roundsLeftAtTurnStart) --Match.roundsLeft;
    if (Match.roundsLeft <= 0) return;
    SettleRound();
    RoundEndMenu();
}

} // namespace

int LivingTanks() {
    int living = 0;
    for (int i = 0; i <= Options.lastPlayer; ++i)
        if (Players[i].health > 0) ++living;
    return living;
}

// Skips eliminated tanks, wrapping from lastPlayer to 0. Coming back to the start ends the search,
// which would otherwise never stop with no other tank alive.
void NextPlayer() {
    const int start = Match.currentPlayer;
    do {
        Match.currentPlayer = static_cast<std::int16_t>(
            Match.currentPlayer == Options.lastPlayer ? 0 : Match.currentPlayer + 1);
    } while (Players[Match.currentPlayer].health < 1 && Match.currentPlayer != start);
}

void PlayTurn() {
    SetTanksOnGround();
    // From -5 to 5, drawn anew each turn.
    Match.wind = static_cast<std::int16_t>(Random(11) - 5);
    Match.nearestDistance = 15;
    Match.roundsLeftAtTurnStart = Match.roundsLeft;
    Match.movedThisTurn = 0;
    // Deliberately: a no-break space read during a computer turn or a guided flight holds that turn's
    // shot only. Left over, it would hold every later shot of every player until another was read.
    Match.lastKey = NoKey;
    // The turn and everything it leads to (its shot, the boxes it opens) are the player's own; a
    // computer's turn is the opener's.
    const bool human = Current().human == 1;
    InputSeat(human ? Match.currentPlayer + 1 : OpenerSeat);
    if (human)
        HumanTurn();
    else
        ComputerTurn();
    // The in-game options ended the game or the round: no shot, no redraw, no change of player.
    if (Match.roundsLeft == 0 || Match.roundsLeft != Match.roundsLeftAtTurnStart) return;
    // Moving the tank uses up the turn's shot.
    if (Match.movedThisTurn == 0 && Match.lastKey != HoldFireKey) FireShot();
    DrawScene(0, 640);
    NextPlayer();
}

void SettleRound() {
    for (int i = 0; i <= Options.lastPlayer; ++i) {
        Player& p = Players[i];
        // Paid before the count is cleared: 3 victims bring 600 credits.
        AddTo(p.credits, 200 * p.roundVictims);
        p.health = 100;
        p.roundVictims = 0;
        p.y = static_cast<std::int16_t>(TankRestRow(p.x));
        p.angle = 160;
        p.power = 20;
        p.weapon = ShellClass1;
    }
}

void MainLoop() {
    for (;;) {
        // Reset before the menu, whose entries may prepare the ground and the tanks for the first
        // round.
        Match.terrainReady = 0;
        Match.tanksPlaced = 0;
        Match.roundsLeft = Options.rounds;
        Match.menuPosition = 0;
        MainMenu();
        while (Match.roundsLeft > 0) PlayRound();
        ShowStatistics();
    }
}

} // namespace kovrel
