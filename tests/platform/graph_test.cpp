/*
 * Checks the drawing library by what its calls leave in the framebuffer, Video.graphics, which
 * holds one colour number a pixel. Many tests draw a shape, then give Mismatches a rule for the
 * colour expected at each point; it walks the whole screen, so it also catches pixels lit where
 * none belong. Where rounding leaves the exact edge open, the rule returns the pixel itself, which
 * matches whatever it is. The library's state is global, so the fixture resets it around each
 * test. Later tests cover the palette, the marked rows, mode changes and the error that drawing
 * outside graphics mode raises.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/at.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/video.h"

namespace kovrel {

namespace {

class Graphics : public ::testing::Test {
  protected:
    // InitGraph comes after the resets, so a test starts in graphics mode with nothing left over
    // from the one before. The text echo is off for the length of the test, and TearDown turns it
    // on again.
    void SetUp() override {
        ResetVideo();
        ResetGraphics();
        ResetCrt();
        SetTextEcho(TextEcho::Off);
        InitGraph("");
    }
    void TearDown() override {
        ResetGraphics();
        ResetVideo();
        SetTextEcho(TextEcho::Out);
    }
};

// Reads the framebuffer directly, row after row, rather than through GetPixel, so that checks of
// drawing do not rest on another library call. The point (3, 2) is at index 2 * 640 + 3 = 1283.
int Pixel(int x, int y) {
    return At(Video.graphics, y * ScreenWidth + x);
}

// Pixels of the screen whose colour differs from what expected(x, y) says, with the first one found.
std::string Mismatches(const std::function<int(int, int)>& expected) {
    // An empty result means a full match, so callers compare with "" and a failure prints the
    // number of wrong pixels and the first of them.
    int count = 0;
    std::string first;
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            if (Pixel(x, y) == expected(x, y)) continue;
            if (count++ == 0)
                first = " first at (" + std::to_string(x) + ", " + std::to_string(y) +
                        "): " + std::to_string(Pixel(x, y)) + " instead of " + std::to_string(expected(x, y));
        }
    }
    return count == 0 ? "" : std::to_string(count) + " wrong pixels," + first;
}

int CountColour(int colour) {
    int count = 0;
    for (std::uint8_t p : Video.graphics) count += p == colour;
    return count;
}

// Both corners belong to the box, and Contains expects them in order: a box with x1 greater than
// x2 holds no point, which serves as the empty box.
struct Box {
    int x1, y1, x2, y2;
    bool Contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

TEST_F(Graphics, BarFillsCornersIncludedInAnyOrderAndClipped) {
    struct Case {
        Box bar;
        Box lit; // on screen
    };
    // Column 640 is one past the right edge, so that bar ends at 639. The last bar lies wholly to
    // the left of the screen, and its lit box {1, 1, 0, 0} is the empty one.
    const Case cases[] = {
        {{10, 20, 30, 25}, {10, 20, 30, 25}}, {{30, 25, 10, 20}, {10, 20, 30, 25}},
        {{5, 7, 5, 7}, {5, 7, 5, 7}},         {{-5, -3, 3, 2}, {0, 0, 3, 2}},
        {{0, 0, 640, 25}, {0, 0, 639, 25}},   {{600, 470, 2000, 900}, {600, 470, 639, 479}},
        {{-50, 10, -1, 20}, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        // Mismatches looks at the whole screen, so what the previous case drew has to go first.
        ClearViewPort();
        SetFillStyle(SolidFill, Yellow);
        Bar(c.bar.x1, c.bar.y1, c.bar.x2, c.bar.y2);
        EXPECT_EQ(Mismatches([&](int x, int y) { return c.lit.Contains(x, y) ? Yellow : Black; }), "")
            << "Bar " << c.bar.x1 << "," << c.bar.y1 << " " << c.bar.x2 << "," << c.bar.y2;
    }
}

TEST_F(Graphics, LinesIncludeBothEndsAndClipFarEndpoints) {
    struct Case {
        int x1, y1, x2, y2, thickness;
        std::function<bool(int, int)> lit;
    };
    // A thick line is three pixels across, one on either side of its path, but no longer than a
    // thin one: at y = 10 it covers rows 9 to 11 and still columns 10 to 20. The far endpoints
    // span 60000 pixels, more than a signed 16-bit number holds, and the visible part must stay
    // exactly on its row, column or diagonal.
    const Case cases[] = {
        {10, 10, 20, 10, NormWidth, [](int x, int y) { return y == 10 && x >= 10 && x <= 20; }},
        {20, 10, 10, 10, ThickWidth, [](int x, int y) { return y >= 9 && y <= 11 && x >= 10 && x <= 20; }},
        {50, 5, 50, 15, ThickWidth, [](int x, int y) { return x >= 49 && x <= 51 && y >= 5 && y <= 15; }},
        {3, 3, 8, 8, NormWidth, [](int x, int y) { return x == y && x >= 3 && x <= 8; }},
        {-30000, 240, 30000, 240, NormWidth, [](int, int y) { return y == 240; }},
        {320, 30000, 320, -30000, NormWidth, [](int x, int) { return x == 320; }},
        {-1000, -1000, 1000, 1000, NormWidth, [](int x, int y) { return x == y; }},
    };
    for (const Case& c : cases) {
        ClearViewPort();
        SetColor(LightRed);
        SetLineStyle(SolidLn, 1, c.thickness);
        Line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(Mismatches([&](int x, int y) { return c.lit(x, y) ? LightRed : Black; }), "")
            << "Line " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " thickness " << c.thickness;
    }
}

TEST_F(Graphics, ShallowLineHasOnePixelPerColumnStepsOfOneRow) {
    SetColor(White);
    // 41 columns for a drop of 11 rows, so the line goes along x and each column gets a single
    // pixel.
    Line(100, 50, 140, 61);
    int previous = -1;
    for (int x = 100; x <= 140; ++x) {
        int lit = 0, row = -1;
        for (int y = 40; y < 70; ++y) {
            // Counts the lit pixels of the column and keeps the row of the last one; once the
            // count is known to be 1, that row is the line's.
            if (Pixel(x, y) == White) ++lit, row = y;
        }
        ASSERT_EQ(lit, 1) << "column " << x;
        if (previous >= 0) {
            EXPECT_LE(row - previous, 1);
        }
        previous = row;
    }
    EXPECT_EQ(Pixel(100, 50), White);
    EXPECT_EQ(Pixel(140, 61), White);
    // Columns 100 to 140 make 41 pixels; a larger count would mean pixels lit outside the area
    // scanned above.
    EXPECT_EQ(CountColour(White), 41);
}

TEST_F(Graphics, RectangleOutlinesWithThinOrThickEdges) {
    SetColor(LightBlue);
    // The corners are given bottom right first, and the outline must be the same as in the usual
    // order.
    Rectangle(30, 20, 10, 10);
    const Box outer{10, 10, 30, 20}, inner{11, 11, 29, 19};
    EXPECT_EQ(Mismatches([&](int x, int y) {
                  return outer.Contains(x, y) && !inner.Contains(x, y) ? LightBlue : 0;
              }),
              "");

    // Clearing the screen keeps the drawing colour, so the second rectangle is light blue as well.
    ClearViewPort();
    SetLineStyle(SolidLn, 1, ThickWidth);
    Rectangle(10, 10, 30, 20);
    // The edge at 10 covers 9 to 11 and the one at 30 covers 29 to 31, so the hole runs from 12 to
    // 28. Unlike the ends of a lone thick line, the corners are filled out: (9, 9) is lit.
    const Box thickOuter{9, 9, 31, 21}, thickInner{12, 12, 28, 18};
    EXPECT_EQ(Mismatches([&](int x, int y) {
                  return thickOuter.Contains(x, y) && !thickInner.Contains(x, y) ? LightBlue : 0;
              }),
              "");
}

// The outline and the inside get different colours, so that tests can tell the edge from the fill.
void DrawPie(int x, int y, int start, int end, int radius) {
    SetColor(White);
    SetFillStyle(SolidFill, Yellow);
    PieSlice(x, y, start, end, radius);
}

TEST_F(Graphics, FullDiscIsSymmetricalWithItsOutlineOnTheEdge) {
    const int cx = 100, cy = 100, r = 12;
    DrawPie(cx, cy, 0, 360, r);
    // The square goes one pixel beyond the radius to catch stray pixels outside. Each point is
    // compared with its mirror images left to right, top to bottom and across the diagonal, which
    // together give the eight-fold symmetry of a circle.
    for (int dy = -r - 1; dy <= r + 1; ++dy) {
        for (int dx = -r - 1; dx <= r + 1; ++dx) {
            const int p = Pixel(cx + dx, cy + dy);
            ASSERT_EQ(p, Pixel(cx - dx, cy + dy)) << dx << "," << dy;
            ASSERT_EQ(p, Pixel(cx + dx, cy - dy)) << dx << "," << dy;
            ASSERT_EQ(p, Pixel(cx + dy, cy + dx)) << dx << "," << dy;
        }
    }
    for (auto [x, y] : {std::pair{cx, cy - r}, {cx, cy + r}, {cx - r, cy}, {cx + r, cy}})
        EXPECT_EQ(Pixel(x, y), White);
    EXPECT_EQ(Pixel(cx, cy - r - 1), Black);
    EXPECT_EQ(Pixel(cx + r + 1, cy), Black);
    EXPECT_EQ(Pixel(cx, cy), Yellow);
    EXPECT_EQ(Pixel(cx + r - 1, cy), Yellow);
    // The area for radius 12 is about 452 pixels. The tolerance is the circumference, about 75, or
    // one pixel more or less all along the edge.
    EXPECT_NEAR(CountColour(White) + CountColour(Yellow), 3.14159 * r * r, 2 * 3.14159 * r);
}

TEST_F(Graphics, SectorsCoverTheirAnglesCounterClockwiseFromTheRight) {
    // Points at radius 6 around (233, 15) at the given angle (y grows down), with a radius-9 pie.
    struct Case {
        int end;
        std::vector<int> inside, outside; // angles of test points
    };
    const Case cases[] = {
        {90, {10, 45, 80}, {100, 180, 270, 350}}, {180, {10, 95, 170}, {190, 270, 350}},
        {270, {10, 135, 260}, {280, 315, 350}},   {45, {5, 40}, {50, 90, 180, 300}},
        {300, {10, 180, 290}, {320, 340}},
    };
    const int cx = 233, cy = 15;
    for (const Case& c : cases) {
        ClearViewPort();
        DrawPie(cx, cy, 0, c.end, 9);
        // The sine is subtracted because rows grow downwards. At 45 degrees both offsets are 4.24,
        // rounded to 4, which gives the point (237, 11).
        auto at = [&](int angle) {
            const double a = angle * 3.14159265358979 / 180;
            return Pixel(cx + static_cast<int>(std::lround(6 * std::cos(a))),
                         cy - static_cast<int>(std::lround(6 * std::sin(a))));
        };
        for (int angle : c.inside) EXPECT_EQ(at(angle), Yellow) << "end " << c.end << " angle " << angle;
        for (int angle : c.outside) EXPECT_EQ(at(angle), Black) << "end " << c.end << " angle " << angle;
        EXPECT_EQ(Pixel(cx + 9, cy), White) << "the start radius is outlined";
    }
}

TEST_F(Graphics, QuarterSectorLightsOnlyTheUpperRightQuadrant) {
    const int cx = 300, cy = 200, r = 30;
    DrawPie(cx, cy, 0, 90, r);
    // Inside the quadrant the rule returns the pixel itself, so this checks the rest of the screen
    // alone; the area and the three points below check the quadrant.
    EXPECT_EQ(Mismatches([&](int x, int y) {
                  const int p = Pixel(x, y);
                  return x < cx || y > cy ? Black : p; // nothing lit left of or below the centre
              }),
              "");
    EXPECT_NEAR(CountColour(Yellow) + CountColour(White), 3.14159 * r * r / 4, 2 * r);
    EXPECT_EQ(Pixel(cx + r, cy), White);
    EXPECT_EQ(Pixel(cx, cy - r), White);
    EXPECT_EQ(Pixel(cx + 10, cy - 10), Yellow);
}

TEST_F(Graphics, HugeDiscsFarOffScreenShowTheirVisiblePart) {
    struct Case {
        int x, y, r;
    };
    // The first disc reaches down to row 300, the second right to column 100, the third left to
    // column 499. The last one stops at row 1000, below the screen, so nothing of it may show.
    const Case cases[] = {{320, -700, 1000}, {-900, 240, 1000}, {1500, 100, 1001}, {320, 2000, 1000}};
    for (const Case& c : cases) {
        ClearViewPort();
        DrawPie(c.x, c.y, 0, 360, c.r);
        // Well inside the circle: filled; well outside: untouched; the edge band may go either way.
        EXPECT_EQ(Mismatches([&](int x, int y) {
                      const long long d2 = 1LL * (x - c.x) * (x - c.x) + 1LL * (y - c.y) * (y - c.y);
                      // The casts make every return an int, like Pixel's, because a lambda without
                      // a declared return type must deduce the same one from all its returns.
                      if (d2 <= 1LL * (c.r - 2) * (c.r - 2)) return static_cast<int>(Yellow);
                      if (d2 >= 1LL * (c.r + 1) * (c.r + 1)) return static_cast<int>(Black);
                      return Pixel(x, y);
                  }),
                  "")
            << c.x << "," << c.y << " r " << c.r;
    }
}

TEST_F(Graphics, FloodFillStopsAtTheBorderAndLeavesEnclosedHoles) {
    SetColor(White);
    Circle(200, 200, 50);
    Circle(200, 200, 20);
    PutPixel(235, 210, Green); // the fill colour inside is no boundary
    PutPixel(240, 190, Red);   // nor is any other colour
    SetFillStyle(SolidFill, Green);
    // The seed is 35 pixels from the centre, between the two circles of radius 20 and 50.
    FloodFill(235, 200, White);
    EXPECT_EQ(Pixel(235, 200), Green);
    EXPECT_EQ(Pixel(240, 190), Green);
    // This point is a quarter turn from the seed, so the fill has to go round the inner circle to
    // reach it.
    EXPECT_EQ(Pixel(200, 235), Green);
    EXPECT_EQ(Pixel(200, 200), Black) << "the hole inside the inner circle";
    EXPECT_EQ(Pixel(200, 260), Black) << "outside the ring";
    EXPECT_EQ(Pixel(250, 200), White);
    EXPECT_EQ(Mismatches([](int x, int y) {
                  const int d2 = (x - 200) * (x - 200) + (y - 200) * (y - 200);
                  // Two pixels on either side of each circle are left out, since the exact place
                  // of the outline depends on rounding.
                  if (d2 <= 18 * 18 || d2 >= 52 * 52) return static_cast<int>(Black);
                  if (d2 >= 22 * 22 && d2 <= 48 * 48) return static_cast<int>(Green);
                  return Pixel(x, y);
              }),
              "");
}

TEST_F(Graphics, FloodFillCoversTheWholeScreenEvenOverItsOwnColour) {
    SetFillStyle(SolidFill, Green);
    FloodFill(320, 240, White);
    // No pixel is white, so the fill meets no border and must stop at the edges of the screen.
    EXPECT_EQ(CountColour(Green), ScreenWidth * ScreenHeight);
    FloodFill(0, 479, White); // everything is already the fill colour: it must still end
    EXPECT_EQ(CountColour(Green), ScreenWidth * ScreenHeight);

    SetColor(White);
    PutPixel(10, 10, White);
    SetFillStyle(SolidFill, Red);
    FloodFill(10, 10, White); // the seed is the border: nothing
    EXPECT_EQ(CountColour(Red), 0);
}

TEST_F(Graphics, GroundFillUnderASteepOutlineNeverLeaksIntoTheSky) {
    SetColor(White);
    // A zigzag with its peaks at row 150 on even columns and its valleys at row 400 on odd ones.
    // Each line drops or climbs 250 rows within one column, so its pixels form long vertical runs
    // that meet at a corner, where a fill moving diagonally could slip through.
    for (int j = 0; j < 639; ++j) Line(j, j % 2 == 0 ? 150 : 400, j + 1, (j + 1) % 2 == 0 ? 150 : 400);
    SetFillStyle(SolidFill, Green);
    FloodFill(1, 479, White);
    // Row 100 is above the peaks and row 450 below the valleys, so neither holds outline pixels:
    // one must be all sky, the other all ground.
    for (int x = 0; x < ScreenWidth; ++x) {
        ASSERT_EQ(Pixel(x, 100), Black) << x;
        ASSERT_EQ(Pixel(x, 450), Green) << x;
    }
}

TEST_F(Graphics, SavedImagePartlyOffScreenComesBackExactly) {
    // The next column adds 7 and the next row adds 3, modulo 16, so an image put back one column
    // or one row off does not match.
    auto pattern = [](int x, int y) { return (x * 7 + y * 3) % 16; };
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) PutPixel(x, y, pattern(x, y));
    }
    const Box saved{-10, -5, 20, 15};
    // The corners are given in reverse here and for GetImage; the size check below shows that the
    // order does not change the size.
    ImageBuffer image(ImageSize(20, 15, -10, -5));
    GetImage(20, 15, -10, -5, image);
    EXPECT_EQ(image.size(), ImageSize(-10, -5, 20, 15));

    ClearViewPort();
    PutImage(saved.x1, saved.y1, image, NormalPut);
    EXPECT_EQ(Mismatches([&](int x, int y) { return saved.Contains(x, y) ? pattern(x, y) : 0; }), "");

    // Elsewhere, even partly off the other edges: the saved on-screen part lands shifted, the part
    // that was off the screen is not put.
    for (const auto& at : {std::pair{300, 200}, {620, 465}}) {
        // Plain names: clang 14 lambdas cannot capture structured bindings.
        const int px = at.first, py = at.second;
        SetFillStyle(SolidFill, Cyan);
        Bar(0, 0, 639, 479);
        PutImage(px, py, image, NormalPut);
        EXPECT_EQ(Mismatches([&](int x, int y) {
                      // Maps a screen point back to where it was saved. With px = 300, x = 310
                      // gives 310 - 300 - 10 = 0, the first column that was on screen; columns 300
                      // to 309 come from off the screen and stay cyan. At (620, 465) only columns
                      // 630 to 639 and rows 470 to 479 are left to show the image.
                      const int sx = x - px + saved.x1, sy = y - py + saved.y1;
                      return saved.Contains(sx, sy) && sx >= 0 && sy >= 0 ? pattern(sx, sy) : Cyan;
                  }),
                  "")
            << px << "," << py;
    }
}

TEST_F(Graphics, TextAtSizeTwoDoublesEveryFontPixelOverATransparentBackground) {
    const std::array<std::uint8_t, 8> letterA = {0x38, 0x6c, 0xc6, 0xfe, 0xc6, 0xc6, 0xc6, 0x00};
    // The expected picture below is worked out from this glyph, so the font must hold exactly it.
    ASSERT_EQ(Font8x8['A'], letterA);
    SetFillStyle(SolidFill, Blue);
    Bar(0, 0, 639, 479);
    SetColor(Yellow);
    SetTextStyle(DefaultFont, HorizDir, 2);
    OutTextXY(50, 60, "AA");
    EXPECT_EQ(TextWidth("AA"), 32);
    EXPECT_EQ(TextHeight("AA"), 16);
    EXPECT_EQ(Mismatches([&](int x, int y) {
                  // Two screen pixels make one font pixel, and the modulo starts the second letter
                  // over: x = 66 gives 16 / 2 % 8 = 0. Left of or above the text the values mean
                  // nothing, but the range check returns before they are used.
                  const int column = (x - 50) / 2 % 8, row = (y - 60) / 2;
                  if (x < 50 || x >= 82 || y < 60 || y >= 76) return static_cast<int>(Blue);
                  return At(letterA, row) & (0x80 >> column) ? static_cast<int>(Yellow)
                                                             : static_cast<int>(Blue);
              }),
              "");
    SetTextStyle(DefaultFont, HorizDir, 1);
    EXPECT_EQ(TextWidth("Kovrel"), 48);
    EXPECT_EQ(TextHeight("Kovrel"), 8);
    OutTextXY(636, 476, "AB"); // clipped at the corner
    // Column 2 of the top row of the letter, lit because 0x80 >> 2 is 0x20, a bit set in 0x38. The
    // text is cut off after four columns and four rows.
    EXPECT_EQ(Pixel(638, 476), Yellow);
}

TEST_F(Graphics, FontsHoldTheCodePageCharactersTheGameWrites) {
    // Each of these characters must have a drawing in both fonts, and in the small one it must not
    // be a copy of the plain letter e.
    for (std::uint8_t c : {std::uint8_t{130}, std::uint8_t{133}, std::uint8_t{135}, std::uint8_t{138}}) {
        EXPECT_NE(Font8x8[c], Font8x8['e']) << int(c);
        EXPECT_NE(Font8x8[c], (std::array<std::uint8_t, 8>{})) << int(c);
        EXPECT_NE(Font8x16[c], (std::array<std::uint8_t, 16>{})) << int(c);
    }
    EXPECT_EQ(Font8x8[' '], (std::array<std::uint8_t, 8>{}));
    EXPECT_EQ(Font8x8[219], (std::array<std::uint8_t, 8>{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
}

TEST_F(Graphics, PixelsOffTheScreenAreIgnoredAndReadAsZero) {
    // One step past each edge, then a point far away. Without a bounds check, (640, 0) would be
    // index 640, which is the pixel (0, 1); the count after the loop looks at the whole screen and
    // would see it.
    for (auto [x, y] : {std::pair{-1, 0}, {640, 0}, {0, -1}, {0, 480}, {-5000, 9000}}) {
        PutPixel(x, y, White);
        EXPECT_EQ(GetPixel(x, y), 0);
    }
    EXPECT_EQ(CountColour(White), 0);
    PutPixel(639, 479, LightGreen);
    EXPECT_EQ(GetPixel(639, 479), LightGreen);
    EXPECT_EQ(Pixel(639, 479), LightGreen);
}

TEST_F(Graphics, PaletteChangesRecolourWithoutTouchingTheFramebuffer) {
    SetFillStyle(SolidFill, Magenta);
    Bar(0, 0, 9, 9);
    const auto before = Video.graphics;
    // 300 is more than a colour component holds and must be held at 255, not wrapped round to 44.
    SetRGBPalette(Magenta, 10, 20, 300);
    EXPECT_EQ(Video.graphics, before);
    EXPECT_EQ(Video.graphicsPalette[Magenta].r, 10);
    EXPECT_EQ(Video.graphicsPalette[Magenta].g, 20);
    EXPECT_EQ(Video.graphicsPalette[Magenta].b, 255);
    RenderedScreen screen;
    RenderScreen(screen);
    ASSERT_EQ(screen.width, 640);
    // The rendered pixel packs red, green and blue from the high byte down: 10, 20 and 255 are 0A,
    // 14 and FF. Pixel 10 is the first one to the right of the bar.
    EXPECT_EQ(screen.pixels[0], 0x0A14FFu);
    EXPECT_EQ(screen.pixels[10], 0x000000u);
    InitGraph("");
    EXPECT_EQ(Video.graphicsPalette[Magenta].r, 0xAA);
}

// Every way of drawing marks the rows it changes, so that a host that looks again at the marked rows
// alone misses nothing.
TEST_F(Graphics, DrawingMarksEveryRowItChanges) {
    std::vector<std::uint8_t> before;
    // What the screen holds now, and no row marked.
    const auto fromHere = [&] {
        before.assign(Video.graphics.begin(), Video.graphics.end());
        ForgetGraphicsRowsDrawn();
    };
    ImageBuffer image(ImageSize(0, 0, 30, 20));
    const std::pair<const char*, std::function<void()>> drawings[] = {
        {"PutPixel", [] { PutPixel(100, 200, Red); }},
        {"Line", [] { Line(10, 300, 600, 40); }},
        {"Rectangle, thick",
         [] {
             SetLineStyle(SolidLn, 0, ThickWidth);
             Rectangle(50, 60, 200, 250);
         }},
        {"Circle", [] { Circle(320, 240, 90); }},
        {"Bar", [] { Bar(5, 470, 300, 479); }},
        {"PieSlice", [] { PieSlice(300, 100, 30, 200, 60); }},
        {"FloodFill",
         [&] {
             SetColor(White);
             Rectangle(400, 300, 500, 420);
             // The border has just marked its own rows, which would hide rows the fill forgets to
             // mark, so the record starts over here.
             fromHere();
             FloodFill(450, 350, White);
         }},
        {"OutTextXY at size 2",
         [] {
             SetTextStyle(DefaultFont, HorizDir, 2);
             OutTextXY(20, 440, "Kovrel");
         }},
        {"PutImage", [&] { PutImage(500, 10, image, NormalPut); }},
        {"ClearViewPort", [] { ClearViewPort(); }},
        {"SetGraphMode", [] { SetGraphMode(VgaHiMode); }},
    };
    for (const auto& [name, draw] : drawings) {
        ResetVideo();
        InitGraph("");
        // Stripes that every drawing changes somewhere, and a saved patch to put elsewhere.
        SetFillStyle(SolidFill, LightBlue);
        // Two rows out of every four are light blue and the others black, so a drawing that covers
        // several rows meets both. The later colours, green and red, differ from both.
        for (int y = 0; y < ScreenHeight; y += 4) Bar(0, y, ScreenWidth - 1, y + 1);
        SetFillStyle(SolidFill, Yellow);
        Bar(0, 0, 30, 20);
        GetImage(0, 0, 30, 20, image);
        SetFillStyle(SolidFill, Green);
        SetColor(Red);
        fromHere();
        draw();
        // One range from first to last, both included. Rows inside it that did not change are
        // accepted; a changed row outside it is the failure looked for.
        const RowRange marked = GraphicsRowsDrawn();
        int changed = 0;
        for (int y = 0; y < ScreenHeight; ++y) {
            const auto row = static_cast<std::ptrdiff_t>(y * ScreenWidth);
            if (std::equal(before.begin() + row, before.begin() + row + ScreenWidth,
                           Video.graphics.begin() + row))
                continue;
            ++changed;
            EXPECT_TRUE(y >= marked.first && y <= marked.last)
                << name << ": row " << y << " changed unmarked";
        }
        // A drawing that changed nothing would pass the loop above without proving anything.
        EXPECT_GT(changed, 0) << name << " changed nothing";
    }
}

// Counts the mode changes it is told of and does nothing else; its clock stays at 0.
struct CountingHost final : Host {
    int modeChanges = 0;
    void Poll() override {}
    void WaitPoint(std::string_view) override {}
    void Delay(unsigned) override {}
    void FlightStep() override {}
    std::uint32_t Milliseconds() override { return 0; }
    void VideoModeChanged() override { ++modeChanges; }
};

TEST_F(Graphics, ModeChangesClearTheScreenAndTellTheHost) {
    CountingHost host;
    // The library now holds a pointer to a local object, which the last line of the test takes
    // back. The checks between are EXPECT ones, which go on after a failure; an ASSERT would
    // return early and leave the pointer dangling.
    SetHost(&host);
    SetColor(Red);
    SetFillStyle(SolidFill, Red);
    Bar(0, 0, 10, 10);
    RestoreCrtMode();
    EXPECT_EQ(Video.mode, VideoMode::Text);
    EXPECT_FALSE(GraphicsActive());
    SetGraphMode(VgaHiMode);
    EXPECT_EQ(Video.mode, VideoMode::Graphics);
    EXPECT_TRUE(GraphicsActive());
    EXPECT_EQ(CountColour(Black), ScreenWidth * ScreenHeight);
    SetColor(Red);
    CloseGraph();
    EXPECT_EQ(Video.mode, VideoMode::Text);
    InitGraph("");
    // The colour was red before the close, so white shows that InitGraph puts the drawing colour
    // back.
    EXPECT_EQ(GetColor(), White);
    // RestoreCrtMode, SetGraphMode, CloseGraph and InitGraph count one each. The InitGraph of
    // SetUp came before this host was set.
    EXPECT_EQ(host.modeChanges, 4);
    SetHost(nullptr);
}

// Joins the cells in order with no line breaks, so text written from the top left corner starts
// the string.
std::string TextScreen() {
    std::string text;
    for (const TextCell& cell : Video.text) text += static_cast<char>(cell.character);
    return text;
}

TEST_F(Graphics, DrawingOutsideGraphicsModeEndsWithTheLibraryError) {
    ImageBuffer image(ImageSize(0, 0, 3, 3));
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"ClearViewPort", [] { ClearViewPort(); }},
        {"PutPixel", [] { PutPixel(1, 1, 1); }},
        {"GetPixel", [] { GetPixel(1, 1); }},
        {"Line", [] { Line(0, 0, 5, 5); }},
        {"Rectangle", [] { Rectangle(0, 0, 5, 5); }},
        {"Circle", [] { Circle(5, 5, 3); }},
        {"Bar", [] { Bar(0, 0, 5, 5); }},
        {"PieSlice", [] { PieSlice(5, 5, 0, 360, 3); }},
        {"FloodFill", [] { FloodFill(5, 5, 15); }},
        {"OutTextXY", [] { OutTextXY(0, 0, "x"); }},
        {"GetImage", [&] { GetImage(0, 0, 3, 3, image); }},
        {"PutImage", [&] { PutImage(0, 0, image, NormalPut); }},
    };
    for (const auto& [name, call] : calls) {
        // Each call gets an empty text screen, so that a message left by the previous one cannot
        // pass for its own, and an image saved while graphics mode was still on, for PutImage to
        // use.
        ResetVideo();
        ResetCrt();
        InitGraph("");
        GetImage(0, 0, 3, 3, image);
        CloseGraph();
        // Stays -1 if the call returns instead of ending the program.
        int code = -1;
        try {
            call();
        } catch (const ProgramExit& exit) {
            code = exit.code;
        }
        EXPECT_EQ(code, 1) << name;
        // rfind with position 0 tries the start of the string alone, so the message must be the
        // first thing on the screen.
        EXPECT_EQ(TextScreen().rfind("BGI Error: Graphics not initialized (use InitGraph)", 0), 0u) << name;
    }
    // The state setters and measures work without a graphics mode.
    SetColor(Yellow);
    // The loop ended with graphics mode closed, and it stays closed here. Two letters of 8 pixels
    // at size 2 measure 32.
    SetFillStyle(SolidFill, Red);
    SetTextStyle(DefaultFont, HorizDir, 2);
    EXPECT_EQ(TextWidth("ab"), 32);
    EXPECT_EQ(GetColor(), Yellow);
}

} // namespace

} // namespace kovrel
