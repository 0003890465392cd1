#include "battlefield/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/graph.h"
#include "platform/random.h"
#include "records/float48.h"
#include "records/records.h"

namespace kovrel {

namespace {

constexpr int SlopeLimit = 4;
constexpr int FirstStretchEnd = 600; // the last pair of the first stretch starts here

// The ground keeps between rows 200 and 400 by leaning back once it strays. Gives the last slope.
int GenerateFirstStretch() {
    int h = Random(200) + 140;
    int d = 0;
    for (int c = 0; c <= FirstStretchEnd; c += 2) {
        d = std::clamp(d + Random(3) - 1, -SlopeLimit, SlopeLimit);
        if (h > 400) --d;
        if (h < 200) ++d;
        h += d;
        Terrain[c] = static_cast<std::int16_t>(h);
        h += d;
        Terrain[c + 1] = static_cast<std::int16_t>(h);
    }
    return d;
}

// The last columns steer back toward column 0 so that the field joins up where it wraps; at four
// rows a column at most, a large gap stays partly open.
void GenerateClosingStretch(int d) {
    int h = Terrain[FirstStretchEnd];
    for (int k = FirstStretchEnd + 1; k < FieldWidth - 1; ++k) {
        d += Random(3) - 1;
        d += Terrain[k] < Terrain[0] ? 1 : -1;
        d = std::clamp(d, -SlopeLimit, SlopeLimit);
        h += d;
        Terrain[k + 1] = static_cast<std::int16_t>(h);
    }
}

void GenerateMoon() {
    Sky.moonX = static_cast<std::int16_t>(Random(500) + 70);
    const int range = Terrain[Sky.moonX] - 150;
    // Over high ground the moon stays in the sky at row 50 rather than sinking off screen.
    Sky.moonY = static_cast<std::int16_t>(range > 0 ? Random(range) + 50 : 50);
    Sky.moonRadius = static_cast<std::int16_t>(Random(10) + 20);
    Sky.moonPhase = static_cast<std::int16_t>(Random(201) - 100);
}

bool ReservedStarColour(int colour) {
    return colour == Black || colour == Green || colour == Magenta;
}

Star GenerateStar() {
    Star s;
    int x = Random(640);
    const int y = Random(450) + 30;
    const int r = Sky.moonRadius;
    if (x >= Sky.moonX - r && x <= Sky.moonX + r && y >= Sky.moonY - r && y <= Sky.moonY + r) x += 2 * r;
    s.x = static_cast<std::int16_t>(x);
    s.y = static_cast<std::int16_t>(y);
    s.size = static_cast<std::uint8_t>(Random(10) == 0 ? Random(3) : 0);
    if (s.size == 0) {
        s.colour = White;
    } else {
        int colour;
        do colour = Random(16);
        while (ReservedStarColour(colour));
        s.colour = static_cast<std::uint8_t>(colour);
    }
    return s;
}

void AdvanceMoonPhase() {
    int phase = Sky.moonPhase + 1;
    if (phase == 0) phase = 5;
    if (phase > 100) phase = -100;
    Sky.moonPhase = static_cast<std::int16_t>(phase);
}

void FilledDisc(int x, int y, int radius, int colour) {
    SetColor(colour);
    SetFillStyle(SolidFill, colour);
    PieSlice(x, y, 0, 360, radius);
}

// A black disc whose edge runs through the moon's top and bottom and crosses its axis at 2a from the
// centre leaves the lit crescent.
void DrawMoon() {
    const int r = Sky.moonRadius;
    const Float48 a = static_cast<std::int16_t>(r * Sky.moonPhase) / Float48{200};
    const Float48 halfSquared = (r / Float48{2}) * (r / Float48{2});
    FilledDisc(Sky.moonX, Sky.moonY, r, White);
    const int shadowX = Sky.moonX + Round((a * a - halfSquared) / a);
    const int shadowRadius = Round(2 * (halfSquared + a * a) / std::abs(2 * a));
    FilledDisc(shadowX, Sky.moonY, shadowRadius, Black);
}

void DrawStars(int first, int last) {
    for (const Star& s : Sky.stars) {
        if (s.x < 0 || s.x >= FieldWidth || s.x < first || s.x > last) continue;
        if (s.y >= Terrain[s.x]) continue;
        if (s.size == 0)
            PutPixel(s.x, s.y, White);
        else
            FilledDisc(s.x, s.y, s.size, s.colour);
    }
}

void DrawOutline(int first, int last) {
    SetColor(White);
    for (int j = std::max(first - 1, 0); j < last && j + 1 < FieldWidth; ++j)
        Line(j, Terrain[j], j + 1, Terrain[j + 1]);
}

// One fill normally covers the ground; only pieces that craters cut off need another seed. A column
// dug to the bottom row holds no ground to seed from.
void FillGround() {
    SetColor(White);
    SetFillStyle(SolidFill, Green);
    for (int k = 1; k < FieldWidth; ++k)
        if (Terrain[k] < 479 && GetPixel(k, 479) != Green) FloodFill(k, 479, White);
}

// Light grey, dark along the top and left edges and white along the bottom and right: a sunk panel.
void DrawTopBar() {
    SetFillStyle(SolidFill, LightGray);
    Bar(0, 0, 640, 25);
    SetFillStyle(SolidFill, White);
    Bar(0, 26, 640, 30);
    Bar(636, 0, 640, 30);
    SetFillStyle(SolidFill, DarkGray);
    Bar(0, 0, 4, 25);
    Bar(0, 0, 635, 4);
}

} // namespace

// The roughness chosen in the starting options is kept and shown there but does not shape the ground.
void GenerateTerrain() {
    GenerateClosingStretch(GenerateFirstStretch());
    GenerateMoon();
    for (Star& s : Sky.stars) s = GenerateStar();
}

void DrawScene(int first, int last) {
    SetFillStyle(SolidFill, Black);
    Bar(0, 31, 639, 479);
    AdvanceMoonPhase();
    DrawMoon();
    DrawStars(first, last);
    DrawOutline(first, last);
    FillGround();
    DrawTopBar();
    SetColor(White);
}

} // namespace kovrel
