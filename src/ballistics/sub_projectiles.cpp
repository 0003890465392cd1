// The weapons that fly several projectiles at once and set them all off together once the last has
// landed: the cluster bomb's bomblets, the fragmentation bomb's fragments, the MIRV and the airstrike.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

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

constexpr int MaxSubProjectiles = 10;
// The cluster bomb's first impact flashes with the homing missile's disc while its bomblets rise.
constexpr WeaponKind ClusterFlashKind = HomingMissile;
constexpr int ClusterFlashFrames = 16;
constexpr std::array<int, 6> JointFlashSteps = {0, 3, 6, 9, 12, 15};

struct SubProjectile {
    int active = 1; // 1 while flying, -1 once landed
    int x0 = 0, y0 = 0, power = 0, angle = 0;
};

struct Impact {
    int x = 0, y = 0;
};

struct Salvo {
    int n = 0;
    int landed = 0;
    Table<SubProjectile, MaxSubProjectiles> subs{};
    Table<Impact, MaxSubProjectiles> impacts{};
};

// The MIRV shells leave the barrel together with graded powers.
SubProjectile MirvShell(int j, int n) {
    const Player& me = Current();
    const Point tip = BarrelTip(me.x, me.y, me.angle);
    return {1, tip.x, tip.y, me.power - n / 2 + j, me.angle};
}

// Entry j, counted from 1; previousAngle is entry j - 1's, for the cluster's fan.
SubProjectile Launch(int j, int n, int previousAngle) {
    switch (Match.activeWeapon) {
    case Mirv: return MirvShell(j, n);
    case Airstrike: return {1, Match.targetX - 100, -50, j, 0};
    case FragmentationBomb: return {1, Match.shotX, Match.shotY, 7, -45 * (j - 1)};
    case ClusterBomb: {
        const int angle = previousAngle + 25 + Random(15);
        return {1, Match.shotX, Match.shotY - 3, 15 + Random(10), angle};
    }
    default: return {};
    }
}

void LaunchAll(Salvo& salvo) {
    salvo.n = std::clamp<int>(Match.subCount, 0, MaxSubProjectiles); // the table's size
    int angle = 0;
    for (int j = 1; j <= salvo.n; ++j) {
        salvo.subs[j - 1] = Launch(j, salvo.n, angle);
        angle = salvo.subs[j - 1].angle;
    }
}

ShellPoint PointAt(const SubProjectile& sub, Float48 t) {
    return ShellPosition(sub.x0, sub.y0, sub.power, sub.angle, Weapons[Match.activeWeapon].weight, Match.wind,
                         t);
}

// One sub-projectile's step: its trail runs from where it was a tenth of a time unit per flying
// sub-projectile ago, the time one step of the whole salvo takes.
void MoveSub(Salvo& salvo, int j, Float48 t) {
    SubProjectile& sub = salvo.subs[j];
    if (Options.soundOn == 1) Sound(static_cast<unsigned>(800 - Match.shotY));
    const Player& shooter = Current();
    DrawTank(shooter.x, shooter.y, shooter.angle, White);
    FillBlock(Match.shotX, MarkerRow, Black, MarkerSize);
    const ShellPoint behind = PointAt(sub, t - 0.1 * (salvo.n - salvo.landed));
    const int xp = WrapColumn(behind.x);
    const int yp = behind.y;
    const ShellPoint now = PointAt(sub, t);
    MoveShotTo(now);
    SetColor(White);
    if (TrailShown(t, xp, yp)) Line(xp, yp, Match.shotX, Match.shotY);
    FillBlock(Match.shotX, MarkerRow, White, MarkerSize);
    FlightStep();
    if (!ShotHits(Match.shotX, Match.shotY)) return;
    ++salvo.landed;
    sub.active = -1;
    salvo.impacts[j] = {Match.shotX, Match.shotY};
}

void FlyAll(Salvo& salvo, PauseAction onEscape) {
    Float48 t = 0;
    int flash = -1;
    while (salvo.landed < salvo.n) {
        if (Match.activeWeapon == ClusterBomb && ++flash < ClusterFlashFrames)
            ExplosionFrame(Match.shotX, Match.shotY, ClusterFlashKind, flash);
        PollFlightKey(onEscape);
        t += 0.01 * (salvo.n - salvo.landed);
        for (int j = 0; j < salvo.n; ++j)
            if (salvo.subs[j].active == 1) MoveSub(salvo, j, t);
    }
}

void JointFlash(const Salvo& salvo) {
    for (int step : JointFlashSteps)
        for (int j = 0; j < salvo.n; ++j)
            ExplosionFrame(salvo.impacts[j].x, salvo.impacts[j].y, Match.activeWeapon, step);
}

// One impact after the other in order, so that a tank eliminated by one is spared by the next.
void DetonateAll(const Salvo& salvo) {
    for (int j = 0; j < salvo.n; ++j) {
        Match.shotX = static_cast<std::int16_t>(salvo.impacts[j].x);
        Match.shotY = static_cast<std::int16_t>(salvo.impacts[j].y);
        SetColor(Black);
        SetFillStyle(SolidFill, Black);
        BlastDisc(Match.shotX, Match.shotY, Weapons[Match.activeWeapon].radius);
        ApplyBlastDamage();
        DigCrater();
    }
}

} // namespace

void FlySubProjectiles(PauseAction onEscape) {
    Salvo salvo;
    LaunchAll(salvo);
    FlyAll(salvo, onEscape);
    NoSound();
    JointFlash(salvo);
    NoSound();
    DetonateAll(salvo);
}

} // namespace kovrel
