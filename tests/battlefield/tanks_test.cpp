/*
 * Checks the shape of a tank, the row where it rests and the wording of the prompt that asks for
 * its position. The resting row depends on the body's width, which runs from 8 columns left of the
 * tank's own to 4 right, and the drawing tests pin that same outline. Tests that draw use the
 * Battlefield fixture; the others need only the terrain or a string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battlefield/placement.h"
#include "battlefield/scene.h"
#include "battlefield/tanks.h"
#include "support/battlefield_fixture.h"

namespace kovrel {

TEST(TankRestRow, RestsOnTheHighestGroundUnderTheBodyAcrossTheSeam) {
    struct Bump {
        int column, row;
    };
    // The expected row is the smallest terrain row under the body, less 6: a bump at row 250 gives
    // 244. Columns 634 and 8 lie just outside the body of tank 3, so their bumps leave 294. Tank
    // 636 reaches column 640, which wraps to 0, while tank 635 stops at 639.
    struct Case {
        int tank;
        std::vector<Bump> bumps;
        int rest;
    };
    // The body of a tank in column 3 spans columns 635 to 639 and 0 to 7.
    const Case cases[] = {{3, {}, 294},           {3, {{635, 250}}, 244}, {3, {{639, 260}, {0, 270}}, 254},
                          {3, {{7, 280}}, 274},   {3, {{3, 290}}, 284},   {3, {{634, 100}, {8, 100}}, 294},
                          {636, {{0, 200}}, 194}, {635, {{0, 200}}, 294}};
    for (const Case& c : cases) {
        // Levels the ground again so that no bump carries over from the case before.
        FlatGround(300);
        for (const Bump& b : c.bumps) Terrain[b.column] = static_cast<std::int16_t>(b.row);
        EXPECT_EQ(TankRestRow(c.tank), c.rest) << "tank " << c.tank << ", " << c.bumps.size() << " bumps";
    }
}

TEST_F(Battlefield, TankBodyRowsAndBarrel) {
    const int x = 100, y = 200;
    DrawTank(x, y, 90, LightBlue);
    struct Row {
        int dy, left, right;
    };
    // The inclusive extent of each body row, relative to the tank's column; the pixel beyond each
    // end must stay black.
    for (const Row r :
         {Row{0, -2, 2}, {1, -3, 3}, {2, -8, 4}, {3, -8, 4}, {4, -8, 4}, {5, -7, 3}, {6, -6, 2}}) {
        for (int dx = r.left; dx <= r.right; ++dx)
            EXPECT_EQ(Pixel(x + dx, y + r.dy), LightBlue) << dx << "," << r.dy;
        EXPECT_EQ(Pixel(x + r.left - 1, y + r.dy), Black) << r.dy;
        EXPECT_EQ(Pixel(x + r.right + 1, y + r.dy), Black) << r.dy;
    }
    EXPECT_EQ(Pixel(x, y + 7), Black);
    // At 90 degrees the barrel stands straight up, nine pixels above the body's top row.
    for (int dy = 1; dy <= 9; ++dy) EXPECT_EQ(Pixel(x, y - dy), LightBlue) << dy;
    EXPECT_EQ(Pixel(x, y - 10), Black);
}

TEST_F(Battlefield, BarrelEndsNineAwayRounded) {
    struct Case {
        int angle, endX, endY;
    };
    // The end is 9 * cos and 9 * sin, rounded, with rows counted upwards: 160 degrees gives -8.46
    // and 3.08, hence (100 - 8, 200 - 3) = (92, 197).
    for (const Case c : {Case{0, 109, 200}, {45, 106, 194}, {160, 92, 197}, {180, 91, 200}, {135, 94, 194}}) {
        ClearViewPort();
        DrawTank(100, 200, c.angle, White);
        EXPECT_EQ(Pixel(c.endX, c.endY), White) << c.angle;
        // Nothing past the end, on the barrel's own line.
        const int stepX = c.endX > 100 ? 1 : c.endX < 100 ? -1 : 0;
        const int stepY = c.endY < 200 ? -1 : 0;
        EXPECT_EQ(Pixel(c.endX + stepX, c.endY + stepY), Black) << c.angle;
    }
}

TEST(PlacementPrompt, ElidesBeforeAVowelOrY) {
    struct Case {
        PString name;
        bool elided;
    };
    // Case does not matter, but accented vowels, digits and an empty name all take the full "de ".
    const Case cases[] = {{"Alice", true}, {"yves", true},        {"Ursule", true},
                          {"oscar", true}, {Dos("Émile"), false}, {Dos("éric"), false},
                          {"2pac", false}, {"Bob", false},        {"", false}};
    for (const Case& c : cases) {
        const PString expected =
            Dos(c.elided ? "Définissez la position d'" : "Définissez la position de ") + c.name;
        EXPECT_EQ(PlacementPrompt(c.name), expected) << Utf8FromCp437(c.name);
    }
    // Confirms that the accented letter is a single CP437 byte, so the cases above test a real
    // first character and not half of a UTF-8 pair.
    EXPECT_EQ(static_cast<std::uint8_t>(Dos("Émile")[0]), 144);
}

} // namespace kovrel
