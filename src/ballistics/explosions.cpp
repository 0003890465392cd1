/*
 * Plays out an impact: Explode flashes a disc and then blackens it, ApplyBlastDamage hurts the
 * tanks within the radius, and DigCrater lowers the terrain. The last two read point and weapon
 * from Match, while Explode takes them as arguments, so a flash can use another kind's radius.
 * Within Explode the flash fades by changing one palette entry, without repainting the disc.
 */
#include "ballistics/explosions.h"

#include <cstdint>
#include <cstdlib>

#include "ballistics/flight.h"
#include "lang/lang.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "records/float48.h"
#include "records/records.h"

namespace kovrel {

namespace {

// Nothing else on the playfield is drawn in this colour, so its palette entry is the flash.
constexpr int FlashColour = Magenta;
constexpr int FlashSteps = 16;

void SetFlashGrey(int step) {
    const int g = 255 - 4 * step;
    SetRGBPalette(FlashColour, g, g, g);
}

void Rumble() {
    if (Options.soundOn == 1) Sound(static_cast<unsigned>(100 + Random(50)));
}

// The blast centre as a tank at column x sees it: a blast near one edge reaches round to the other.
int SeenCentre(int cx, int r, int x) {
    // With cx 630 and r 40 the blast reaches round to columns below 30, and a tank at 20 sees the
    // centre at -10, 30 columns away.
    if (cx + r > 639 && x < cx + r - 640) return cx - 640;
    if (cx - r < 0 && x > cx + 639 - r) return cx + 640;
    return cx;
}

void AnnounceElimination(int i) {
    SetTextStyle(DefaultFont, HorizDir, 2);
    OutTextXY(200, 140 + 20 * i, Tr("%s éliminé", Players[i].name));
    Player& shooter = Current();
    AddTo(shooter.roundVictims, 1);
    AddTo(shooter.victims, 1);
    WaitForKey("key:eliminated");
    ReadKey();
}

void HurtTank(Player& tank, int radius, int force, int cx, int cy) {
    const int ex = SeenCentre(cx, radius, tank.x);
    if (std::abs(tank.x - ex) > radius) return;
    const Float48 dx = tank.x - ex;
    const Float48 dy = tank.y - cy;
    const int dist = Round(std::sqrt(dy * dy + dx * dx));
    if (dist > radius) return;
    // Damage falls off linearly: radius 40, force 100 and distance 10 give 75. At the very rim it
    // is 0, yet the hit still counts.
    const int dmg = Round(static_cast<Float48>(radius - dist) * force / radius);
    AddTo(tank.health, -dmg);
    AddTo(tank.damageTaken, dmg);
    Player& shooter = Current();
    AddTo(shooter.damageDealt, dmg);
    AddTo(shooter.hits, 1);
}

} // namespace

void BlastDisc(int x, int y, int radius) {
    if (x + radius >= FieldWidth) PieSlice(x - FieldWidth, y, 0, 360, radius);
    if (x - radius < 0) PieSlice(x + FieldWidth, y, 0, 360, radius);
    PieSlice(x, y, 0, 360, radius);
}

void Explode(int x, int y, WeaponKind kind) {
    const int radius = Weapons[kind].radius;
    SetRGBPalette(FlashColour, 255, 255, 255);
    SetColor(FlashColour);
    SetFillStyle(SolidFill, FlashColour);
    BlastDisc(x, y, radius);
    for (int i = 0; i < FlashSteps; ++i) {
        SetFlashGrey(i);
        Rumble();
        Delay(static_cast<unsigned>(Random(50)));
        NoSound();
        Delay(static_cast<unsigned>(Random(10)));
    }
    // For whole numbers x > 639 - r is x + r >= 640 and x < r is x - r < 0: the same copies go.
    SetColor(Black);
    SetFillStyle(SolidFill, Black);
    BlastDisc(x, y, radius);
}

// One step of a flash whose loop belongs to the caller, who also has to handle the delays, silence
// the speaker and erase the disc.
void ExplosionFrame(int x, int y, WeaponKind kind, int step) {
    SetColor(FlashColour);
    SetFillStyle(SolidFill, FlashColour);
    SetFlashGrey(step);
    BlastDisc(x, y, Weapons[kind].radius);
    Rumble();
}

void DigCrater() {
    const int r = Weapons[Match.activeWeapon].radius;
    const int cx = Match.shotX;
    const int cy = Match.shotY;
    // The index stays unwrapped so that i - cx remains the true distance from the centre; only the
    // lookup wraps.
    for (int i = cx - r; i <= cx + r; ++i) {
        std::int16_t& ground = Terrain[WrapColumn(i)];
        const int old = ground;
        const Float48 s = std::sqrt(static_cast<Float48>(r * r - (i - cx) * (i - cx)));
        const int bottom = cy + Round(s);
        // With cy 300 and r 40, the centre column is blasted from row 260 to 340: ground at 250
        // keeps its 10 rows and ends at 330, ground at 280 drops to 340.
        int row = old;
        if (bottom > row) row = bottom;
        const int top = Round(cy - s);
        if (top > old) row = bottom - (top - old); // the earth above slides down, keeping its thickness
        if (row > 480) row = 480;
        ground = static_cast<std::int16_t>(row);
    }
}

void ApplyBlastDamage() {
    const Weapon& blast = Weapons[Match.activeWeapon];
    const int cx = Match.shotX;
    const int cy = Match.shotY;
    SetColor(White);
    for (int i = 0; i <= Options.lastPlayer; ++i) {
        Player& tank = Players[i];
        // Tanks already out are skipped, so an elimination is announced and credited once.
        if (tank.health <= 0) continue;
        HurtTank(tank, blast.radius, blast.force, cx, cy);
        if (tank.health <= 0) AnnounceElimination(i);
    }
}

} // namespace kovrel
