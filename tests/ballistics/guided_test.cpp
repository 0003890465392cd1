#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "ballistics/flight.h"
#include "ballistics/special_weapons.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "records/records.h"
#include "screens/in_game_options.h"
#include "support/battlefield_fixture.h"

namespace kovrel {

namespace {

bool SameSteps(const std::vector<ShotStep>& a, const std::vector<ShotStep>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

bool FlashWentOff() {
    const Rgb flash = Video.graphicsPalette[Magenta];
    const Rgb standard = StandardPalette[Magenta];
    return flash.r != standard.r || flash.g != standard.g || flash.b != standard.b;
}

// Distance in rows of (x, y) from the line through (x1, y1) and (x2, y2), measured down its column.
double RowsOffLine(ShotStep p, double x1, double y1, double x2, double y2) {
    return p.y - (y1 + (y2 - y1) * (p.x - x1) / (x2 - x1));
}

class GuidedTest : public BattlefieldTest {
  protected:
    void Arm(WeaponKind kind, int ground) {
        SetUp();
        FlatGround(ground);
        PlaceTank(0, 40, ground - 7);
        PlaceTank(1, 560, ground - 7);
        Match.activeWeapon = kind;
    }
};

} // namespace

TEST_F(GuidedTest, StraightToTheTargetThenAPlainShellInTheDirectionItWasGoing) {
    struct Case {
        const char* what;
        int x0, y0, tx, ty, angle;
    };
    const Case cases[] = {
        {"straight below: dx 0 counts as 1", 300, 100, 300, 200, -89},
        {"straight above", 300, 200, 300, 100, 89},
        {"up to the right", 200, 200, 300, 100, 45},
        {"up to the left adds 180", 300, 200, 200, 100, 135},
        {"down to the left adds 180", 300, 100, 200, 200, 225},
        {"level to the left: dy 0 counts as 1", 300, 200, 200, 200, 179},
        {"the target at the start: straight to the last leg", 300, 200, 300, 200, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last leg alone: power 10 from the target point, flown to impact.
        Arm(HomingMissile, 470);
        Match.guidedFlight = 1;
        FlyShell(c.tx, c.ty, 10, c.angle);
        const std::vector<ShotStep> lastLeg = host.steps;

        Arm(HomingMissile, 470);
        FlyGuided(c.x0, c.y0, c.tx, c.ty, PauseFlightForOptions);
        EXPECT_EQ(Match.guidedFlight, 1);
        EXPECT_EQ(Match.shotLanded, 1);
        ASSERT_GE(host.steps.size(), lastLeg.size());
        const std::size_t guided = host.steps.size() - lastLeg.size();
        EXPECT_TRUE(SameSteps({host.steps.begin() + static_cast<long>(guided), host.steps.end()}, lastLeg));
        // A tenth of a pixel a step along the line, ending on the target point.
        const double distance = std::hypot(c.tx - c.x0, c.ty - c.y0);
        EXPECT_GE(static_cast<double>(guided), 10 * distance);
        EXPECT_LE(static_cast<double>(guided), 10 * distance + 1);
        if (guided > 0) {
            EXPECT_EQ(host.steps[guided - 1].x, c.tx);
            EXPECT_EQ(host.steps[guided - 1].y, c.ty);
        }
    }
}

TEST_F(GuidedTest, APathBelowTheGroundExplodesWhereItEntersIt) {
    Arm(HomingMissile, 400);
    PlaceTank(1, 320, 393); // 15 from where the path goes in
    FlyGuided(300, 300, 310, 450, PauseFlightForOptions);
    EXPECT_EQ(Match.shotLanded, 1);
    EXPECT_EQ(Match.shotX, 307);
    EXPECT_EQ(Match.shotY, 400);
    EXPECT_EQ(host.steps.back().x, 307); // no last leg
    EXPECT_EQ(host.steps.back().y, 400);
    EXPECT_TRUE(FlashWentOff());
    // The crater and the damage are the homing missile's own (force 15, radius 20).
    EXPECT_EQ(Terrain[307], 420);
    EXPECT_EQ(Players[1].health, 100 - 4);
    EXPECT_EQ(Players[0].hits, 1);
}

TEST_F(GuidedTest, ThePigeonClimbsNearTheGroundButNeverWithinTwentyColumnsOfTheTarget) {
    for (const WeaponKind kind : {HomingMissile, Pigeon}) {
        SCOPED_TRACE(kind);
        Arm(kind, 400);
        FlyGuided(200, 300, 300, 400, PauseFlightForOptions); // the target lies on the ground
        ASSERT_EQ(Match.shotLanded, 1);
        EXPECT_EQ(Match.shotX, 300);
        EXPECT_EQ(Match.shotY, 400);
        const auto lastStretch =
            std::find_if(host.steps.begin(), host.steps.end(), [](ShotStep p) { return p.x >= 280; });
        ASSERT_NE(lastStretch, host.steps.end());
        double highest = 0; // rows above the straight path from the start
        for (auto p = host.steps.begin(); p != lastStretch; ++p)
            highest = std::max(highest, -RowsOffLine(*p, 200, 300, 300, 400));
        if (kind == 8) {
            EXPECT_LE(highest, 1);
        } else {
            EXPECT_GT(highest, 10);
        }
        double bow = 0; // rows off the straight line from the stretch's first point to the target
        for (auto p = lastStretch; p != host.steps.end(); ++p)
            bow = std::max(bow, std::abs(RowsOffLine(*p, lastStretch->x, lastStretch->y, 300, 400)));
        EXPECT_LE(bow, 2.5); // the ends are rounded; a climb here bows the path by several rows
    }
}

TEST_F(GuidedTest, AKeyReadOnTheWayIsLeftInLastKey) {
    struct Case {
        std::uint8_t key;
        std::uint8_t soundOn;
    };
    for (const Case& c : {Case{'x', 1}, Case{'s', 0}, Case{KeyEscape, 1}}) {
        SCOPED_TRACE(c.key);
        Arm(HomingMissile, 470);
        host.onStep = [&] {
            if (host.steps.size() == 50) PushCharacter(c.key);
        };
        FillMenuItems();    // the options menu, whose Enter takes the entry under the pointer
        host.onWait = [&] { // the options menu goes back to the flight
            if (host.waits.size() > 1000) throw std::runtime_error("the options menu stays open");
            if (KeyboardEmpty()) PushCharacter(KeyEnter);
        };
        FlyGuided(300, 200, 300, 100, PauseFlightForOptions);
        EXPECT_EQ(Match.lastKey, c.key);
        EXPECT_EQ(Options.soundOn, c.soundOn);
        EXPECT_EQ(std::count(host.waits.begin(), host.waits.end(), "menu:Options") > 0, c.key == KeyEscape);
        EXPECT_EQ(Match.shotLanded, 1);
        EXPECT_GT(host.steps.size(), 1000u);
    }
}

} // namespace kovrel
