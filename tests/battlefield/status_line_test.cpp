/*
 * Checks the status line pixel by pixel against copies of the framebuffer. SetUpPlayer prepares
 * player 1, StatusLineOnBar draws the line on a bare grey bar and returns a copy of the frame, and
 * the tests look at that copy. The copy matters because ExpectText then draws its reference text
 * over the live screen. The last test works on a full scene instead and checks that drawing in the
 * bar's colour restores it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battlefield/scene.h"
#include "battlefield/tanks.h"
#include "platform/at.h"
#include "support/battlefield_fixture.h"

namespace kovrel {

namespace {

// A text and the column where it starts; the row is 10 for every field.
struct Field {
    int x;
    PString text;
};

// The status line's text at (x, 10) against the same text drawn alone on a clean grey bar, and the
// character cell after it left blank.
void ExpectText(const std::vector<std::uint8_t>& line, const Field& f) {
    SetFillStyle(SolidFill, LightGray);
    Bar(0, 0, 639, 30);
    SetColor(White);
    SetTextStyle(DefaultFont, HorizDir, 1);
    OutTextXY(f.x, 10, f.text);
    // With 8-pixel characters "Force : 34" ends the check at 130 + 80 + 8 = 218, an excluded
    // bound, so it stops just short of the separator in column 218.
    const int right = f.x + TextWidth(f.text) + 8;
    for (int y = 10; y < 18; ++y)
        for (int x = f.x; x < right; ++x)
            ASSERT_EQ(At(line, y * ScreenWidth + x), Pixel(x, y))
                << "'" << f.text << "' at " << x << "," << y;
}

std::vector<std::uint8_t> StatusLineOnBar(int player) {
    SetFillStyle(SolidFill, LightGray);
    Bar(0, 0, 639, 30);
    DrawStatusLine(player, White);
    return {Video.graphics.begin(), Video.graphics.end()};
}

// The weapon's name comes from p.weapon, but the count comes from the active kind's stock. The two
// stocks differ, so "Cluster bomb (17)" proves which one was read; 3 would be the other.
void SetUpPlayer(int angle, int health) {
    FillWeaponTable();
    ResetPlayer(1);
    Player& p = Players[1];
    p.name = "Joueur 2";
    p.angle = static_cast<std::int16_t>(angle);
    p.health = static_cast<std::int16_t>(health);
    p.power = 34;
    p.weapon = ClusterBomb;
    p.inventory[4] = 3;
    p.inventory[6] = 17;
    Match.activeWeapon = Mirv; // the count comes from the active kind
    Match.wind = -3;
}

} // namespace

TEST_F(Battlefield, StatusLineFieldsAtTheirColumns) {
    struct Case {
        int angle;
        const char* tilt;
        const char* arrow;
    };
    // The tilt is the distance from vertical: 160 gives 160 - 90 = 70 to the left, 45 gives 90 -
    // 45 = 45 to the right. At 90 the arrow is two blanks, so its cells must be empty.
    for (const Case c : {Case{160, "Angle : 70", "<-"}, {45, "Angle : 45", "->"}, {90, "Angle : 0", "  "}}) {
        SetUpPlayer(c.angle, 100);
        const auto line = StatusLineOnBar(1);
        for (const Field& f :
             {Field{10, c.tilt}, Field{100, c.arrow}, Field{130, "Force : 34"}, Field{250, "Joueur 2"},
              Field{360, "Cluster bomb (17)"}, Field{560, "Vent : -3"}})
            ExpectText(line, f);
        // Separators between the fields: white at rows 6 and 24 and bar grey one row beyond, which
        // pins both ends.
        for (int x : {127, 218, 247, 357, 557}) {
            EXPECT_EQ(At(line, 6 * ScreenWidth + x), White) << x;
            EXPECT_EQ(At(line, 24 * ScreenWidth + x), White) << x;
            EXPECT_EQ(At(line, 5 * ScreenWidth + x), LightGray) << x;
            EXPECT_EQ(At(line, 25 * ScreenWidth + x), LightGray) << x;
        }
    }
}

TEST_F(Battlefield, HealthSectorShrinksWithHealth) {
    struct Case {
        int health;
        bool upperRight, upperLeft, lowerLeft, lowerRight;
    };
    // Sectors run counter-clockwise from the right.
    for (const Case c : {Case{100, true, true, true, true},
                         {50, true, true, false, false},
                         {25, true, false, false, false},
                         {75, true, true, true, false},
                         {0, false, false, false, false},
                         {-30, false, false, false, false}}) {
        SetUpPlayer(90, c.health);
        const auto line = StatusLineOnBar(1);
        // Each probe lies on a diagonal from the centre (233, 15), in the middle of its quarter,
        // away from the sector's edges. A quarter stands for 25 health, and a negative dy is up.
        auto lit = [&](int dx, int dy) { return At(line, (15 + dy) * ScreenWidth + 233 + dx) == White; };
        EXPECT_EQ(lit(4, -4), c.upperRight) << c.health;
        EXPECT_EQ(lit(-4, -4), c.upperLeft) << c.health;
        EXPECT_EQ(lit(-4, 4), c.lowerLeft) << c.health;
        EXPECT_EQ(lit(4, 4), c.lowerRight) << c.health;
    }
}

TEST_F(Battlefield, StatusLineInTheBarColourWipesItOut) {
    FlatGround(300);
    DrawScene(0, 640);
    const std::vector<std::uint8_t> bar(Video.graphics.begin(), Video.graphics.end());
    SetUpPlayer(160, 64);
    // The player must not change between the two draws, because the second one has to cover
    // exactly the pixels of the first. The inequality shows that there was something to wipe.
    DrawStatusLine(1, White);
    EXPECT_NE(std::vector<std::uint8_t>(Video.graphics.begin(), Video.graphics.end()), bar);
    DrawStatusLine(1, LightGray);
    EXPECT_EQ(std::vector<std::uint8_t>(Video.graphics.begin(), Video.graphics.end()), bar);
}

} // namespace kovrel
