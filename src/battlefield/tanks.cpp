#include "battlefield/tanks.h"

#include <algorithm>

#include "platform/graph.h"
#include "records/float48.h"
#include "records/records.h"

namespace kovrel {

namespace {

constexpr int BarrelLength = 9;

struct TankRow {
    int dy, left, right; // offsets from the tank's centre column and top row
};

constexpr TankRow TankRows[] = {{0, -2, 2}, {1, -3, 3}, {2, -8, 4}, {3, -8, 4},
                                {4, -8, 4}, {5, -7, 3}, {6, -6, 2}};

} // namespace

// The body spans columns x - 8 to x + 4; it rests on the highest ground beneath it.
int TankRestRow(int x) {
    int m = Terrain[WrapColumn(x)];
    for (int c = x - 8; c <= x + 4; ++c) m = std::min<int>(m, Terrain[WrapColumn(c)]);
    return m - 6;
}

Point BarrelTip(int x, int y, int angle) {
    const Float48 theta = angle * Pi / 180;
    return {Round(x + BarrelLength * std::cos(theta)), Round(y - BarrelLength * std::sin(theta))};
}

bool InTankBox(const Player& tank, int x, int y) {
    return tank.x - 8 <= x && x <= tank.x + 4 && tank.y <= y && y <= tank.y + 6;
}

void DrawTank(int x, int y, int angle, int colour) {
    SetColor(colour);
    for (const TankRow& r : TankRows) Line(x + r.left, y + r.dy, x + r.right, y + r.dy);
    const Point tip = BarrelTip(x, y, angle);
    Line(x, y, tip.x, tip.y);
}

} // namespace kovrel
