#include "turns/computer_turn.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "ballistics/aim.h"
#include "battlefield/tanks.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "records/float48.h"
#include "records/records.h"
#include "screens/in_game_options.h"
#include "turns/human_turn.h"

namespace kovrel {

namespace {

// With no opponent beyond the radius of any weapon the computer can draw (tanks packed
// together after the crowd distance came down, or no opponent left alive) the attempts would never
// end; after this many the computer gives up its shot.
constexpr int MaxAttempts = 1000;

constexpr int NoTarget = -1;
constexpr int HumanSearchTries = 100;
constexpr int RetreatSteps = 640;
constexpr int RetreatStepDelay = 20;
constexpr int SweepDistance = 639; // the wild shot of a careless computer

enum class Wanted { Computer, Human, Any };
enum class Crowding { Clear, Retreated, Kamikaze, Cut };
enum class Retreat { Room, NoRoom, Cut };

// The in-game options ended the round or the game: the turn stops at once, like the person's.
bool turnCut = false;

bool TurnCut() {
    return turnCut;
}

void PollKey() {
    PollPoint();
    if (!KeyPressed()) return;
    Match.lastKey = ReadKey();
    if (Match.lastKey == KeyEscape)
        turnCut = InGameOptionsMenu() != OptionsOutcome::GoOn;
    else if (Match.lastKey == 's' || Match.lastKey == 'S')
        ToggleSound();
}

void DrawOwnStatus(int colour) {
    DrawStatusLine(Match.currentPlayer, colour);
}

// Plain difference of columns: the computer does not look across the field's seam.
int ColumnsApart(int a, int b) {
    return std::abs(a - b);
}

// The shells never run out, so the draw ends; the human bomb and the kamikaze are never drawn.
void DrawWeapon() {
    Player& me = Current();
    do {
        me.weapon = static_cast<WeaponKind>(Random(HumanBomb));
        Match.activeWeapon = me.weapon;
    } while (me.inventory[me.weapon] < 1);
}

// Other tanks, wrecks included, standing closer than the crowd distance.
int CloseTanks() {
    int close = 0;
    for (int i = 0; i <= Options.lastPlayer; ++i)
        if (i != Match.currentPlayer && ColumnsApart(Players[i].x, Current().x) < Options.crowdDistance)
            ++close;
    return close;
}

int NearestTank() {
    int nearest = FieldWidth;
    for (int i = 0; i <= Options.lastPlayer; ++i)
        if (i != Match.currentPlayer) nearest = std::min(nearest, ColumnsApart(Players[i].x, Current().x));
    return nearest;
}

Retreat DriveAway() {
    DrawOwnStatus(White);
    int steps = 0;
    const int direction = Random(2) == 0 ? -1 : +1;
    do {
        PollKey();
        if (TurnCut()) return Retreat::Cut;
        Delay(RetreatStepDelay);
        MoveTank(direction);
        ++steps;
        Match.nearestDistance = static_cast<std::int16_t>(NearestTank());
    } while (Match.nearestDistance < Options.crowdDistance && steps < RetreatSteps);
    DrawOwnStatus(LightGray);
    return steps == RetreatSteps ? Retreat::NoRoom : Retreat::Room;
}

// A round trip without room makes the computer less fussy about its neighbours, for good.
Crowding CheckCrowding() {
    for (;;) {
        const int close = CloseTanks();
        if (close >= 1 && close < Options.sacrifice) {
            const Retreat retreat = DriveAway();
            if (retreat == Retreat::Cut) return Crowding::Cut;
            if (retreat == Retreat::Room) return Crowding::Retreated;
            Options.crowdDistance = static_cast<std::int16_t>(Options.crowdDistance - 10);
        } else if (close >= Options.sacrifice) {
            Current().weapon = Kamikaze;
            Match.activeWeapon = Kamikaze;
            return Crowding::Kamikaze;
        } else {
            return Crowding::Clear;
        }
    }
}

bool ValidTarget(int t, Wanted wanted) {
    const Player& p = Players[t];
    if (t == Match.currentPlayer || p.health <= 0) return false;
    if (ColumnsApart(p.x, Current().x) <= Weapons[Match.activeWeapon].radius) return false;
    return wanted == Wanted::Any || p.human == (wanted == Wanted::Human ? 1 : 0);
}

// Draws players until one is wanted or `limit` draws are made; returns the draws. A player met on
// the last allowed draw is not taken: the caller takes t only when the draws stay below the limit.
int Search(int limit, Wanted wanted, int& t) {
    int tries = 0;
    do {
        t = Random(Options.lastPlayer + 1);
        ++tries;
    } while (!ValidTarget(t, wanted) && tries < limit);
    return tries;
}

// A computer target within the selection limit, else a human one; when neither turns up the limit
// rises for the next attempt. "Indifférent" (-1) then draws among every valid target.
int ChooseTarget(int& limit) {
    int t = NoTarget;
    int tries = Search(limit, Wanted::Computer, t);
    if (tries >= limit) tries = Search(HumanSearchTries, Wanted::Human, t);
    if (tries >= HumanSearchTries) {
        ++limit;
        return NoTarget;
    }
    if (limit == -1 && Search(HumanSearchTries, Wanted::Any, t) >= HumanSearchTries) return NoTarget;
    return t;
}

struct AimPoint {
    int x, y;
};

AimPoint PerturbedAim(const Player& target) {
    const Player& me = Current();
    AimPoint aim{target.x, target.y};
    if (Options.intelligence == 1) {
        aim.x += Random(50) - 25;
    } else if (Options.intelligence == 2) {
        if (Random(7) == 0)
            aim.x = me.angle < 90 ? me.x + SweepDistance : me.x - SweepDistance;
        else
            aim.x += Random(200) - 100;
    }
    if (Match.activeWeapon == FragmentationBomb) aim.y -= 50; // the fragments fall from above
    return aim;
}

// Near the barrel's line through the aim point the exact power passes what the 16-bit field holds.
// Deliberately, the largest power is kept rather than a wrapped one that sends the shell anywhere.
std::int16_t PowerInRange(Float48 power) {
    constexpr Float48 Lowest = std::numeric_limits<std::int16_t>::min();
    constexpr Float48 Highest = std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(Round(std::clamp(power, Lowest, Highest)));
}

// The power that carries a shell from the tank to the aim point at a random angle towards it; false
// when that angle cannot reach the point.
bool AimAndPower(const Player& target) {
    Player& me = Current();
    const AimPoint aim = PerturbedAim(target);
    const int sx = me.x;
    const int sy = me.y;
    me.angle = static_cast<std::int16_t>(sx > aim.x ? 91 + Random(40) : 40 + Random(50));
    if (IsTargetWeapon(Match.activeWeapon)) {
        Match.targetX = static_cast<std::int16_t>(aim.x);
        Match.targetY = static_cast<std::int16_t>(aim.y);
    }
    const int weight = Weapons[Match.activeWeapon].weight;
    const Float48 q = AimTimeSquared(me.angle, weight, Match.wind, aim.x - sx, sy - aim.y);
    DrawOwnStatus(White);
    if (!(q > 0)) return false;
    const Float48 t = std::sqrt(q);
    DrawOwnStatus(LightGray);
    me.power = PowerInRange(AimPower(me.angle, weight, t, sy - aim.y));
    DrawOwnStatus(White);
    DrawTank(me.x, me.y, me.angle, White);
    if (!IsShell(me.weapon)) --me.inventory[me.weapon];
    return true;
}

void EndTurn(int target) {
    const Player& me = Current();
    DrawTank(me.x, me.y, me.angle, White);
    if (target == NoTarget) return;
    SetColor(LightRed);
    Circle(Players[target].x - 2, Players[target].y + 2, 9);
}

} // namespace

void ComputerTurn() {
    turnCut = false;
    int limit = Options.targetChoice;
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        PollKey();
        if (TurnCut()) return;
        Player& me = Current();
        DrawOwnStatus(LightGray);
        DrawTank(me.x, me.y, me.angle, Black);
        DrawWeapon();
        switch (CheckCrowding()) {
        case Crowding::Cut: return;
        case Crowding::Retreated:
        case Crowding::Kamikaze: EndTurn(NoTarget); return;
        case Crowding::Clear: break;
        }
        const int target = ChooseTarget(limit);
        if (target != NoTarget && AimAndPower(Players[target])) {
            EndTurn(target);
            return;
        }
    }
    // Out of attempts: no shot this turn.
    Match.movedThisTurn = 1;
    EndTurn(NoTarget);
}

} // namespace kovrel
