#include "ballistics/human_bomb.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "ballistics/explosions.h"
#include "ballistics/flight.h"
#include "ballistics/special_weapons.h"
#include "battlefield/tanks.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "records/float48.h"
#include "records/records.h"

namespace kovrel {

namespace {

constexpr int FirstHiddenColumn = 634; // the figure's box would run off the right edge
constexpr int WalkStride = 5;
constexpr int StepLimit = 15; // rows the figure cannot climb or drop in one stride
constexpr int JumpPower = 10;
constexpr int JumpRightAngle = 65;
constexpr int JumpLeftAngle = 115;

// The figure's picture and the screen under it, both kept while the bomb lives.
struct FigureImages {
    ImageBuffer sprite;
    ImageBuffer background;
};

struct Walker {
    int x, y, prevX;
};

void SetPen(int colour) {
    SetColor(colour);
    SetFillStyle(SolidFill, colour);
}

// Where the flying figure is drawn; near the right edge and over the top bar it is not.
bool FigureShown(int x, int y) {
    return x < FirstHiddenColumn && y > TopBarBottom;
}

void SaveBackground(ImageBuffer& background, int x, int y) {
    GetImage(x, y - 15, x + 6, y, background);
}

void RestoreBackground(const ImageBuffer& background, int x, int y) {
    if (FigureShown(x, y)) PutImage(x, y - 15, background, NormalPut);
}

// The background is saved and the sprite put wherever the figure is shown; the sprite only once it
// has left the launch point.
void ShowFigureAt(FigureImages& images, Float48 t) {
    const int x = Match.shotX;
    const int y = Match.shotY;
    if (FigureShown(x, y)) SaveBackground(images.background, x, y);
    SetPen(White);
    if (t > 0.1 && FigureShown(x, y)) PutImage(x, y - 15, images.sprite, NormalPut);
}

// Drawn once in a corner of the top bar and taken back, the right foot left out.
ImageBuffer MakeSprite() {
    ImageBuffer saved;
    ImageBuffer sprite;
    GetImage(1, 1, 6, 15, saved);
    SetFillStyle(SolidFill, Black);
    Bar(1, 1, 6, 15);
    SetPen(White);
    DrawWalker(4, 15);
    GetImage(1, 1, 6, 15, sprite);
    PutImage(1, 1, saved, NormalPut);
    return sprite;
}

// The figure leaves (x, y): the flight's position starts there, with the background under it saved.
void TakeOff(int x, int y, FigureImages& images) {
    Match.shotX = static_cast<std::int16_t>(x);
    Match.shotY = static_cast<std::int16_t>(y);
    SaveBackground(images.background, x, y);
}

// The throw from the barrel: a shell's flight that only the ground ends, without trail.
int FlyFigure(int x0, int y0, int power, int angle, FigureImages& images) {
    const int weight = Weapons[HumanBomb].weight;
    int lastKey = NoKey;
    Float48 t = 0;
    TakeOff(x0, y0, images);
    do {
        // Remembered: Enter read in the air sets the bomb off on landing.
        if (const auto key = PollFlightKey(nullptr)) lastKey = *key;
        t += 0.01;
        if (Options.soundOn == 1) Sound(static_cast<unsigned>(800 - Match.shotY));
        FillBlock(Match.shotX, MarkerRow, Black, MarkerSize);
        RestoreBackground(images.background, Match.shotX, Match.shotY);
        MoveShotTo(ShellPosition(x0, y0, power, angle, weight, Match.wind, t));
        ShowFigureAt(images, t);
        FillBlock(Match.shotX, MarkerRow, White, MarkerSize);
        FlightStep();
        Match.shotLanded = WalkerGroundRow(Match.shotX) <= Match.shotY ? 1 : 0;
    } while (Match.shotLanded != 1);
    RestoreBackground(images.background, Match.shotX, Match.shotY);
    NoSound();
    return lastKey;
}

// A little flight of its own, without wind or weight. The walker is left at the last point above
// the ground.
void Jump(Walker& w, int angle, FigureImages& images) {
    const int jx = w.x;
    const int jy = w.y;
    Float48 t = 0;
    TakeOff(jx, jy, images);
    do {
        SetPen(Black);
        DrawWalker(Match.shotX, Match.shotY);
        t += 0.01;
        w.x = Match.shotX;
        w.y = Match.shotY;
        RestoreBackground(images.background, Match.shotX, Match.shotY);
        MoveShotTo(ShellPosition(jx, jy, JumpPower, angle, 1, 0, t));
        ShowFigureAt(images, t);
        FlightStep();
    } while (WalkerGroundRow(Match.shotX) >= Match.shotY);
    RestoreBackground(images.background, Match.shotX, Match.shotY);
    SetPen(Black);
    DrawWalker(Match.shotX, Match.shotY);
    w.prevX = w.x;
}

void Stride(Walker& w, int delta) {
    if (Options.soundOn == 1) Sound(600);
    w.prevX = w.x;
    w.x += delta;
    Delay(1);
}

// The figure keeps to the ground under it, unless that is a step too high or too deep: then the
// move is undone.
void Settle(Walker& w) {
    w.x = WrapColumn(w.x);
    const int savedY = w.y;
    w.y = WalkerGroundRow(w.x);
    if (std::abs(savedY - w.y) >= StepLimit) {
        w.x = w.prevX;
        w.y = savedY;
    }
    NoSound();
}

// The figure may have walked over them.
void RedrawTanks() {
    for (int i = 0; i <= Options.lastPlayer; ++i) {
        const Player& p = Players[i];
        if (i != Match.currentPlayer && p.health > 0) DrawTank(p.x, p.y, p.angle, p.colour);
    }
    const Player& me = Current();
    DrawTank(me.x, me.y, me.angle, White);
}

// An extended key counts by its second code, so the arrows and "K", "M" walk alike.
int ReadWalkKey() {
    const std::uint8_t key = ReadKey();
    return key == 0 ? ReadKey() : key;
}

void ActOnWalkKey(Walker& w, int key, FigureImages& images) {
    RedrawTanks();
    SetPen(Black);
    DrawWalker(w.x, w.y);
    switch (key) {
    case ScanLeft: Stride(w, -WalkStride); break;
    case ScanRight: Stride(w, +WalkStride); break;
    case ':': Jump(w, JumpRightAngle, images); break;
    case ';': Jump(w, JumpLeftAngle, images); break;
    default: break;
    }
    Settle(w);
}

// Until Enter, the last key read in the air included; returns where the figure stands.
Walker Walk(int lastKey, FigureImages& images) {
    Walker w{Match.shotX, Match.shotY, Match.shotX};
    do {
        SetPen(White);
        DrawWalker(w.x, w.y);
        WaitPoint("walk");
        if (KeyPressed()) {
            lastKey = ReadWalkKey();
            ActOnWalkKey(w, lastKey, images);
        }
    } while (lastKey != KeyEnter);
    return w;
}

} // namespace

int WalkerGroundRow(int x) {
    const int k = 3 - WrapColumn(x) % 4;
    int highest = Terrain[WrapColumn(x)];
    for (int i = x - k; i <= x + k; ++i) highest = std::min<int>(highest, Terrain[WrapColumn(i)]);
    return highest - 2;
}

void DrawWalker(int a, int b) {
    const int phase = WrapColumn(a) % 4;
    if (phase == 3) {
        Line(a, b, a, b - 10);
    } else {
        const int e = a - (3 - phase);
        const int f = a + (3 - phase);
        Line(e, b, a, b - 4);
        Line(a, b - 4, f, b);
        Line(a, b - 4, a, b - 10);
        Line(a, b - 8, e, b - 4);
        Line(a, b - 8, f, b - 4);
    }
    PieSlice(a, b - 12, 0, 360, 2);
    PutPixel(a - 2, b - 13, Black);
}

void FlyHumanBomb(int x0, int y0, int power, int angle) {
    const Player& me = Current();
    DrawTank(me.x, me.y, me.angle, White);
    FigureImages images;
    images.sprite = MakeSprite();
    const int lastKey = FlyFigure(x0, y0, power, angle, images);
    const Walker w = Walk(lastKey, images);
    images = {};
    Match.shotX = static_cast<std::int16_t>(w.x);
    Match.shotY = static_cast<std::int16_t>(w.y);
    Explode(w.x, w.y, HumanBomb);
    ApplyBlastDamage();
    DigCrater();
}

void KamikazeBlast() {
    Match.activeWeapon = Kamikaze;
    const Player& me = Current();
    Match.shotX = me.x;
    Match.shotY = me.y;
    Explode(me.x, me.y, Kamikaze);
    ApplyBlastDamage();
    DigCrater();
}

} // namespace kovrel
