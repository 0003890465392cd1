// The flight of a shell under gravity and the turn's wind, its trail and its marker.
#pragma once

#include <cstdint>
#include <optional>

#include "records/float48.h"
#include "records/records.h"

namespace kovrel {

// Flies one shell from (x0, y0); leaves Match.shotX, shotY and shotLanded. Kinds 4, 5, 8 and 9 end
// early and leave the rest of the shot to their own flights.
void FlyShell(int x0, int y0, int power, int angle);

// The position marker of every flight: a 5 x 5 block in rows 31 to 35, in the projectile's column.
constexpr int MarkerRow = PlayfieldTop;
constexpr int MarkerSize = 4;

// The position marker under the status bar: a (size+1)-square block, nothing when y <= 30.
void FillBlock(int x, int y, int colour, int size);

// The point of a shell at flight time t, from its launch point, power, angle and weight, with the wind.
struct ShellPoint {
    int x, y; // x not yet wrapped into 0..639
};
ShellPoint ShellPosition(int x0, int y0, int power, int angle, int weight, int wind, double t);
// The shot's point (Match.shotX, shotY) moves there, its column wrapped into the field.
void MoveShotTo(ShellPoint p);

// A trail segment from (fromX, fromY) to the shot's point: left out for the first tenth of a time unit,
// above the playfield and across the seam of the field's edges.
bool TrailShown(Float48 t, int fromX, int fromY);

// True when (x, y) is in the ground or in the box of any player slot 0..lastPlayer, dead or alive.
bool ShotHits(int x, int y);
// True when (x, y) is in the box of any player slot 0..lastPlayer, dead or alive.
bool HitsTankBox(int x, int y);

// What Esc does during the flights that may be paused (the game opens its options menu there); the
// flight goes on when it returns. Null where Esc is an ordinary key.
using PauseAction = void (*)();

// The key of one flight step, if one waits: "s" switches the sound effects, Esc calls onEscape when
// there is one. Returns the key read.
std::optional<std::uint8_t> PollFlightKey(PauseAction onEscape);

} // namespace kovrel
