/*
 * Runs a person's turn as a polling loop over mouse and keyboard, then settles the shot. HumanTurn
 * prepares the weapon and status bar, and on each pass matches the bar to the tank under the
 * pointer and acts on at most one key. The key goes first to the aiming, moving and menu actions,
 * then to the typed-command recogniser, which can end the turn. Match.movedThisTurn links the
 * parts: StartTurn clears it, MoveTank sets it, and EndTurn spends ammunition and marks a target
 * only while it is still 0.
 */
#include "turns/human_turn.h"

#include <string>

#include "battlefield/scene.h"
#include "battlefield/tanks.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "records/records.h"
#include "screens/help_viewer.h"
#include "screens/in_game_options.h"
#include "turns/commands.h"
#include "ui/mouse.h"

namespace kovrel {

namespace {

// Weapons 0 to 3 never run out, so every search for a weapon in stock ends.
void NextWeaponInStock(int step) {
    Player& me = Current();
    do {
        // Adding WeaponKinds keeps the remainder from going negative: stepping back from weapon 0
        // gives WeaponKinds - 1, the last one.
        me.weapon = static_cast<WeaponKind>((me.weapon + step + WeaponKinds) % WeaponKinds);
    } while (me.inventory[me.weapon] < 1);
    Match.activeWeapon = me.weapon;
}

void StartTurn() {
    Player& me = Current();
    MouseShow();
    Match.movedThisTurn = 0;
    ClearCommandBuffer();
    Match.activeWeapon = me.weapon;
    for (auto& count : me.inventory)
        if (count < 0) count = 0;
    // The weapon kept from the last turn may have run out, so the search goes forward to the next
    // one in stock. Both weapon fields change together because the loop tests the active one.
    while (me.inventory[Match.activeWeapon] <= 0) {
        me.weapon = static_cast<WeaponKind>((me.weapon + 1) % WeaponKinds);
        Match.activeWeapon = me.weapon;
    }
    DrawStatusLine(Match.currentPlayer, White);
    DrawTank(me.x, me.y, me.angle, White);
}

bool PointerOverTank(int i) {
    return Players[i].health > 0 && InTankBox(Players[i], MouseX, MouseY);
}

// Shows the status of the tank under the pointer, or the current player's when there is none.
void PointAtTanks(int& highlighted) {
    // highlighted is the player whose figures are lit on the bar, kept by the caller between
    // passes. The bar is redrawn only when that player changes, and where tank boxes overlap the
    // highest index ends up lit.
    bool overAny = false;
    for (int i = 0; i <= Options.lastPlayer; ++i) {
        if (!PointerOverTank(i)) continue;
        overAny = true;
        if (i == highlighted) continue;
        DrawStatusLine(highlighted, LightGray);
        highlighted = i;
        DrawStatusLine(i, White);
    }
    if (!overAny && highlighted != Match.currentPlayer) {
        DrawStatusLine(highlighted, LightGray);
        highlighted = Match.currentPlayer;
        DrawStatusLine(highlighted, White);
    }
}

void ShowHelp() {
    MouseHide();
    HelpViewer(HelpTurn);
    // The help took over the screen, so the whole width of the battlefield is drawn again before
    // the pointer returns.
    DrawScene(0, 639);
    DrawStatusLine(Match.currentPlayer, White);
    MouseShow();
}

OptionsOutcome OpenOptions() {
    MouseHide();
    const OptionsOutcome outcome = InGameOptionsMenu();
    MouseShow();
    return outcome;
}

// Power and angle may leave their range here; HumanTurn calls ClampAim after the key, before
// anything is redrawn with them.
void ActOnExtendedKey(std::uint8_t scan) {
    Player& me = Current();
    switch (scan) {
    case ScanUp: AddTo(me.power, 1); break;
    case ScanDown: AddTo(me.power, -1); break;
    case ScanLeft: me.angle = static_cast<std::int16_t>(me.angle + 2); break;
    case ScanRight: me.angle = static_cast<std::int16_t>(me.angle - 2); break;
    case ScanPgUp: NextWeaponInStock(+1); break;
    case ScanPgDn: NextWeaponInStock(-1); break;
    case ScanF1: ShowHelp(); break;
    default: break;
    }
}

OptionsOutcome ActOnKey(std::uint8_t key) {
    switch (key) {
    case ';': MoveTank(-5); break;
    case ':': MoveTank(+5); break;
    case 's':
    case 'S': ToggleSound(); break;
    case KeyEscape: return OpenOptions();
    default: break;
    }
    return OptionsOutcome::GoOn;
}

// The angle goes round in steps of 2, and 182 is one step past 180: Right from 0 gives -2, which
// becomes 180, and Left from 180 gives 182, which becomes 0. Power stops at 0 instead of going
// round.
void ClampAim() {
    Player& me = Current();
    if (me.power < 0) me.power = 0;
    if (me.angle < 0) me.angle = static_cast<std::int16_t>(me.angle + 182);
    if (me.angle > 180) me.angle = static_cast<std::int16_t>(me.angle - 182);
}

void RedrawTanks() {
    const Player& me = Current();
    DrawTank(me.x, me.y, me.angle, White);
    DrawStatusLine(Match.currentPlayer, White);
    DrawOtherTanks();
}

// shown: the player whose figures the bar shows, another's when the click that fired a target weapon
// was on a tank. Those are what is erased, so that the current player's stand alone on the bar.
void EndTurn(int shown) {
    Player& me = Current();
    // A tank that has moved gives up its shot, so the steps below that mark a target or use up
    // stock are skipped.
    const bool fires = Match.movedThisTurn == 0;
    if (fires && IsTargetWeapon(Match.activeWeapon)) {
        MouseStatus();
        Match.targetX = static_cast<std::int16_t>(MouseX);
        Match.targetY = static_cast<std::int16_t>(MouseY);
        SetColor(LightRed);
        Circle(Match.targetX, Match.targetY, 9);
    }
    if (fires || shown != Match.currentPlayer) DrawStatusLine(shown, LightGray);
    if (fires) {
        Match.activeWeapon = me.weapon;
        // Shells are not counted down, which keeps the searches for a weapon in stock finite.
        if (!IsShell(Match.activeWeapon)) --me.inventory[Match.activeWeapon];
    }
    DrawStatusLine(Match.currentPlayer, White);
    DrawTank(me.x, me.y, me.angle, White);
    MouseHide();
}

} // namespace

void DrawOtherTanks() {
    for (int i = 0; i <= Options.lastPlayer; ++i) {
        const Player& p = Players[i];
        if (i != Match.currentPlayer && p.health > 0) DrawTank(p.x, p.y, p.angle, p.colour);
    }
}

void HumanTurn() {
    const std::string label = "turn:" + std::to_string(Match.currentPlayer + 1);
    StartTurn();
    int highlighted = Match.currentPlayer;
    while (MouseButtonDown()) WaitPoint(label);
    while (KeyPressed()) ReadKey();
    // Starts as a key that does nothing, so the Enter test at the foot of the loop cannot pass
    // before a key is read.
    std::uint8_t pressed = ' ';
    for (;;) {
        WaitPoint(label);
        MouseStatus();
        PointAtTanks(highlighted);
        if (KeyPressed()) {
            pressed = ReadKey();
            DrawStatusLine(highlighted, LightGray);
            highlighted = Match.currentPlayer;
            // Erased at the old position and angle before the key can change them; RedrawTanks
            // draws it again afterwards. The other tanks are redrawn too, since erasing may have
            // cut into a neighbour.
            DrawTank(Current().x, Current().y, Current().angle, Black);
            OptionsOutcome outcome = OptionsOutcome::GoOn;
            // A zero byte announces an extended key, whose scan code is the next byte. Both reads
            // belong together, or the scan code would be taken for an ordinary key on the next
            // pass.
            if (pressed == 0) {
                pressed = ReadKey();
                ActOnExtendedKey(pressed);
            } else {
                outcome = ActOnKey(pressed);
            }
            // A command that ended the turn, or the options that ended the round or the game.
            if (FeedCommandKey(pressed) || outcome != OptionsOutcome::GoOn) {
                // EndTurn is skipped on this path, so no stock is spent and no target is marked;
                // only the pointer shown by StartTurn has to be hidden.
                MouseHide();
                return;
            }
            ClampAim();
            RedrawTanks();
        }
        // A target weapon is fired by a click, because EndTurn takes the pointer's position as the
        // target. Other weapons wait for Enter.
        if (IsTargetWeapon(Match.activeWeapon) ? MouseButtonDown() : pressed == KeyEnter) break;
    }
    EndTurn(highlighted);
}

void MoveTank(int delta) {
    Player& me = Current();
    if (Options.soundOn == 1) Sound(100);
    Match.movedThisTurn = 1;
    DrawTank(me.x, me.y, me.angle, Black);
    // The field joins at its sides: from column 637 a move of +5 gives 642, which becomes 2, and
    // from 3 a move of -5 gives -2, which becomes 638. One correction is enough only while delta
    // is no larger than the field's width.
    int x = me.x + delta;
    if (x > 639) x -= 640;
    if (x < 0) x += 640;
    me.x = static_cast<std::int16_t>(x);
    // The row is looked up from the new column, so x has to be stored first.
    me.y = static_cast<std::int16_t>(TankRestRow(me.x));
    DrawOtherTanks();
    DrawTank(me.x, me.y, me.angle, White);
    NoSound();
}

} // namespace kovrel
