// The homing missile and the drunken pigeon: from where the shell handed over, a straight line to the
// chosen target point, then a fall from there as a plain shell.
#include <cmath>
#include <cstdint>

#include "ballistics/explosions.h"
#include "ballistics/flight.h"
#include "ballistics/special_weapons.h"
#include "battlefield/tanks.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/random.h"
#include "records/float48.h"
#include "records/records.h"

namespace kovrel {

namespace {

// Its flash is the cluster bomb's; the damage and the crater stay the fired kind's own.
constexpr WeaponKind GuidedFlashKind = ClusterBomb;
constexpr int LastLegPower = 10;

struct GuidedPath {
    int x0, y0, tx, ty;
    Float48 d; // half the straight distance from the start to the target
    Float48 s = 0;
    Float48 x, y;
};

// Guard: the line runs between points on the screen, but a column is never looked up outside it.
int GroundAt(Float48 x) {
    return Terrain[WrapColumn(Round(x))];
}

// Close to the ground far from the target, the pigeon climbs at random: a lower start lifts the
// rest of its path, which still ends at the target.
void PigeonClimbs(GuidedPath& path) {
    if (path.y + 50 - Random(20) > GroundAt(path.x) && std::abs(path.tx - path.x) > 20) path.y0 -= Random(2);
}

void GuidedStep(GuidedPath& path, PauseAction onEscape) {
    if (const auto key = PollFlightKey(onEscape)) Match.lastKey = *key;
    path.s += 0.05;
    if (Options.soundOn == 1) Sound(static_cast<unsigned>(800 - Match.shotY));
    const Player& shooter = Current();
    DrawTank(shooter.x, shooter.y, shooter.angle, White);
    FillBlock(Round(path.x), MarkerRow, Black, MarkerSize);
    const Float48 xp = path.x;
    const Float48 yp = path.y;
    path.x = path.x0 + ((path.tx - path.x0) / path.d) * path.s;
    path.y = path.y0 + ((path.ty - path.y0) / path.d) * path.s;
    if (Match.activeWeapon == Pigeon) PigeonClimbs(path);
    SetColor(White);
    if (path.y > TopBarBottom && yp > TopBarBottom) Line(Round(xp), Round(yp), Round(path.x), Round(path.y));
    FillBlock(Round(path.x), MarkerRow, White, MarkerSize);
    Match.shotX = static_cast<std::int16_t>(Round(path.x));
    Match.shotY = static_cast<std::int16_t>(Round(path.y));
    FlightStep();
    const bool landed = path.y >= GroundAt(path.x) || HitsTankBox(Match.shotX, Match.shotY);
    Match.shotLanded = landed ? 1 : 0;
}

// From the target point on, a plain shell in the direction the path was going.
void LastLeg(const GuidedPath& path) {
    FillBlock(Round(path.x), MarkerRow, Black, MarkerSize);
    const int dx = path.tx != path.x0 ? path.tx - path.x0 : 1;
    const int dy = path.y0 != path.ty ? path.y0 - path.ty : 1;
    Float48 a = std::atan(static_cast<Float48>(dy) / dx) * 180 / Pi;
    if (path.tx < path.x0) a += 180;
    FlyShell(Round(path.x), Round(path.y), LastLegPower, Trunc(a));
}

} // namespace

void FlyGuided(int x0, int y0, int targetX, int targetY, PauseAction onEscape) {
    const Float48 dy = (targetY - y0) / 10.0;
    const Float48 dx = (targetX - x0) / 10.0;
    GuidedPath path{x0, y0, targetX, targetY, 5 * std::sqrt(dy * dy + dx * dx), 0, Float48(x0), Float48(y0)};
    Match.shotLanded = 0;
    Match.guidedFlight = 1;
    if (path.d > 0) {
        do GuidedStep(path, onEscape);
        while (path.s < path.d && Match.shotLanded != 1);
    }
    if (Match.shotLanded != 1) {
        LastLeg(path);
        return;
    }
    NoSound();
    Explode(Match.shotX, Match.shotY, GuidedFlashKind);
    ApplyBlastDamage();
    DigCrater();
}

} // namespace kovrel
