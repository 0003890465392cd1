#include "ballistics/flight.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "ballistics/explosions.h"
#include "battlefield/tanks.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "records/float48.h"
#include "records/records.h"

namespace kovrel {

namespace {

// The kinds that leave the rest of the shot to their own flights. True when this step ends the call.
bool EndsEarly(Float48 t, int py) {
    const WeaponKind kind = Match.activeWeapon;
    if (IsGuided(kind)) return t > Weapons[kind].count && Match.guidedFlight == 0;
    if (kind == FragmentationBomb) return Match.shotY > Terrain[Match.shotX] - 50 && Match.shotY > py;
    if (kind == ClusterBomb && Match.shotLanded == 1) {
        // The bomblets make the flash; this first impact only hurts and digs.
        ApplyBlastDamage();
        DigCrater();
        return true;
    }
    return false;
}

} // namespace

void MoveShotTo(ShellPoint p) {
    Match.shotX = static_cast<std::int16_t>(WrapColumn(p.x));
    // A shell fired hard enough climbs beyond what the 16-bit row holds; it stays at the top of the
    // range, where its row cannot wrap round to below the ground, and comes down where its path says.
    Match.shotY = static_cast<std::int16_t>(std::max<int>(p.y, std::numeric_limits<std::int16_t>::min()));
}

bool TrailShown(Float48 t, int fromX, int fromY) {
    return t > 0.1 && std::abs(Match.shotX - fromX) < 600 && Match.shotY > TopBarBottom &&
           fromY > TopBarBottom;
}

ShellPoint ShellPosition(int x0, int y0, int power, int angle, int weight, int wind, double t) {
    const Float48 theta = angle * Pi / 180;
    const Float48 w = weight;
    const Float48 x = x0 + (power * std::cos(theta) / w) * t + (wind * t * t) / (100 * w) / 2;
    const Float48 rise = (power * std::sin(theta) / w) * t - t * t / 2 + 480 - y0;
    return {Round(x), 480 - Round(rise)};
}

bool HitsTankBox(int x, int y) {
    for (int i = 0; i <= Options.lastPlayer; ++i)
        if (InTankBox(Players[i], x, y)) return true;
    return false;
}

bool ShotHits(int x, int y) {
    return y >= Terrain[WrapColumn(x)] || HitsTankBox(x, y);
}

std::optional<std::uint8_t> PollFlightKey(PauseAction onEscape) {
    if (!KeyPressed()) return std::nullopt;
    const std::uint8_t key = ReadKey();
    if (key == KeyEscape && onEscape != nullptr) onEscape();
    if (key == 's' || key == 'S') {
        NoSound();
        ToggleSound();
    }
    return key;
}

void FillBlock(int x, int y, int colour, int size) {
    if (y <= TopBarBottom) return;
    for (int j = y; j <= y + size; ++j)
        for (int i = x; i <= x + size; ++i) PutPixel(i, j, colour);
}

void FlyShell(int x0, int y0, int power, int angle) {
    const int weight = Weapons[Match.activeWeapon].weight;
    Float48 t = 0;
    int px = x0;
    int py = y0;
    do {
        PollFlightKey(nullptr); // a shell's flight goes on whatever is typed
        t += 0.01;
        if (Options.soundOn == 1) Sound(static_cast<unsigned>(800 - Match.shotY));
        const Player& shooter = Current();
        DrawTank(shooter.x, shooter.y, shooter.angle, White);
        FillBlock(Match.shotX, MarkerRow, Black, MarkerSize);
        const ShellPoint p = ShellPosition(x0, y0, power, angle, weight, Match.wind, t);
        MoveShotTo(p);
        SetColor(White);
        if (TrailShown(t, px, py)) Line(px, py, Match.shotX, Match.shotY);
        FillBlock(Match.shotX, MarkerRow, White, MarkerSize);
        FlightStep();
        Match.shotLanded = ShotHits(Match.shotX, Match.shotY) ? 1 : 0;
        if (EndsEarly(t, py)) return; // the speaker keeps sounding for the next phase
        px = Match.shotX;
        py = Match.shotY;
    } while (Match.shotLanded != 1);
    NoSound();
    Explode(Match.shotX, Match.shotY, Match.activeWeapon);
    ApplyBlastDamage();
    DigCrater();
}

} // namespace kovrel
