#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <vector>

#include "ballistics/flight.h"
#include "ballistics/special_weapons.h"
#include "platform/at.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/video.h"
#include "records/records.h"
#include "screens/in_game_options.h"
#include "support/battlefield_fixture.h"

namespace kovrel {

namespace {

using Track = std::vector<ShotStep>;

// Sorts the flight steps out into one track per sub-projectile: each pass moves the flying ones in
// order, and one stops at the step where it meets the ground or a tank (the ground only changes
// once all have landed).
class SalvoTracks {
  public:
    explicit SalvoTracks(int n) : of(static_cast<std::size_t>(n)), landed_(static_cast<std::size_t>(n)) {}
    void Record() {
        do cursor_ = (cursor_ + 1) % of.size();
        while (landed_[cursor_]);
        of[cursor_].push_back({Match.shotX, Match.shotY});
        if (ShotHits(Match.shotX, Match.shotY)) landed_[cursor_] = true;
    }
    std::size_t Shortest() const {
        std::size_t n = of[0].size();
        for (const Track& t : of) n = std::min(n, t.size());
        return n;
    }

    std::vector<Track> of;

  private:
    std::vector<bool> landed_;
    std::size_t cursor_ = SIZE_MAX;
};

// The time of each pass while all n fly: 0.01 per sub-projectile.
std::vector<double> PassTimes(int n, std::size_t passes) {
    std::vector<double> times;
    double t = 0;
    for (std::size_t i = 0; i < passes; ++i) times.push_back(t += 0.01 * n);
    return times;
}

int Grey() {
    return Video.graphicsPalette[Magenta].r;
}

class SubProjectileTest : public BattlefieldTest {
  protected:
    // Arms the kind as the main loop does and sorts the steps into tracks.
    SalvoTracks& Arm(WeaponKind kind) {
        Match.activeWeapon = kind;
        Match.subCount = Weapons[kind].count;
        tracks = SalvoTracks(Match.subCount);
        host.onStep = [this] {
            tracks.Record();
            if (onStep) onStep();
        };
        return tracks;
    }

    // Each track follows the flight model from its start, power and angle until the first landing.
    void ExpectOnParabolas(const std::vector<int>& powers, const std::vector<int>& angles, int x0, int y0) {
        const std::vector<double> times = PassTimes(Match.subCount, tracks.Shortest());
        const int weight = Weapons[Match.activeWeapon].weight;
        for (std::size_t j = 0; j < tracks.of.size(); ++j) {
            for (std::size_t i = 0; i < times.size(); ++i) {
                const ShellPoint p =
                    ShellPosition(x0, y0, powers[j], angles[j], weight, Match.wind, times[i]);
                ASSERT_EQ(tracks.of[j][i].x, WrapColumn(p.x)) << "entry " << j + 1 << " step " << i;
                ASSERT_EQ(tracks.of[j][i].y, p.y) << "entry " << j + 1 << " step " << i;
            }
        }
    }

    SalvoTracks tracks{1};
    std::function<void()> onStep;
};

} // namespace

TEST_F(SubProjectileTest, MirvShellsLeaveTheBarrelTogetherWithGradedPowers) {
    PlaceTank(0, 100, 393);
    Players[0].angle = 60;
    Players[0].power = 30;
    const std::vector<int> before(Terrain.begin(), Terrain.end());
    Arm(Mirv);
    FlySubProjectiles(PauseFlightForOptions);
    // The barrel tip of a tank at (100, 393) aiming at 60 degrees.
    ExpectOnParabolas({29, 30, 31, 32, 33}, {60, 60, 60, 60, 60}, 105, 385);
    for (const Track& t : tracks.of) {
        SCOPED_TRACE(t.back().x);
        EXPECT_GE(Terrain[t.back().x], std::min(t.back().y + Weapons[6].radius, 480));
    }
    EXPECT_NE(std::vector<int>(Terrain.begin(), Terrain.end()), before);
    // The joint flash went off at every impact and each disc was wiped out again.
    EXPECT_EQ(Grey(), 255 - 4 * 15);
    EXPECT_EQ(CountPixels(0, 0, 639, 479, Magenta), 0);
    EXPECT_EQ(SpeakerFrequency(), 0u);
}

TEST_F(SubProjectileTest, CrossTheEdgeWithoutATrailAcrossTheSeam) {
    FlatGround(470);
    PlaceTank(0, 600, 463);
    PlaceTank(1, 500, 463);
    Players[0].angle = 45;
    Players[0].power = 40;
    Arm(Mirv);
    FlySubProjectiles(PauseFlightForOptions);
    for (const Track& t : tracks.of) {
        const auto seam =
            std::adjacent_find(t.begin(), t.end(), [](ShotStep a, ShotStep b) { return a.x > b.x + 600; });
        ASSERT_NE(seam, t.end());
        EXPECT_EQ(seam->x, 639);
        EXPECT_EQ(std::next(seam)->x, 0);
        EXPECT_LE(std::abs(std::next(seam)->y - seam->y), 1);
        EXPECT_GT(t.back().x, 300);
        EXPECT_LT(t.back().x, 445);
    }
    // Nothing drawn between the landings and the firing tank; the trails are on the left.
    EXPECT_EQ(CountPixels(450, 36, 585, 479, White), 0);
    EXPECT_GT(CountPixels(0, 36, 300, 479, White), 0);
}

TEST_F(SubProjectileTest, AirstrikeBombsFallFromAboveTheScreenWithTheMarkerFollowing) {
    Match.targetX = 300;
    bool markerAlwaysThere = true;
    onStep = [&] {
        const int x = Match.shotX;
        const int right = std::min(x + 4, 639);
        markerAlwaysThere = markerAlwaysThere && CountPixels(x, 31, right, 35, White) == 5 * (right - x + 1);
    };
    Arm(Airstrike);
    FlySubProjectiles(PauseFlightForOptions);
    ExpectOnParabolas({1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0}, 200, -50);
    for (const Track& t : tracks.of) {
        EXPECT_EQ(t.front().y, -50);
        EXPECT_GE(t.back().y, 400);
        EXPECT_LE(t.back().y, 402);
        // The trail shows every point in the playfield, clear of the marker and of the blast.
        for (const ShotStep& p : t)
            if (p.y >= 40 && p.y <= 380) {
                ASSERT_EQ(GetPixel(p.x, p.y), White) << p.x << ", " << p.y;
            }
    }
    // The six fall side by side, 100 columns left of the target, about 30 columns apart.
    for (int j = 1; j <= 6; ++j) EXPECT_NEAR(At(tracks.of, j - 1).back().x, 200 + 30 * j, 1) << j;
    EXPECT_TRUE(markerAlwaysThere);
    EXPECT_EQ(CountPixels(0, 0, 639, 30, White), 0);
}

TEST_F(SubProjectileTest, FragmentsBlowOutwardsAndDownwards) {
    Match.shotX = 300;
    Match.shotY = 300;
    Arm(FragmentationBomb);
    FlySubProjectiles(PauseFlightForOptions);
    struct Case {
        int entry, direction; // -1 left, 0 straight down, +1 right
        bool horizontal;      // leaves the split point level
    };
    const Case cases[] = {{1, 1, true}, {2, 1, false}, {3, 0, false}, {4, -1, false}, {5, -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const Track& t = tracks.of[static_cast<std::size_t>(c.entry - 1)];
        const Track& mirror = tracks.of[static_cast<std::size_t>(5 - c.entry)];
        ASSERT_GT(t.size(), 30u);
        EXPECT_EQ(t[9].y == 300, c.horizontal); // at t = 0.5 the level ones have not dropped a row
        EXPECT_GT(t[29].y, 300);
        const int sign = (t.back().x > 300) - (t.back().x < 300);
        EXPECT_EQ(sign, c.direction);
        if (c.direction == 0) {
            for (const ShotStep& p : t) ASSERT_EQ(p.x, 300);
        }
        for (std::size_t i = 0; i < std::min(t.size(), mirror.size()); ++i) {
            ASSERT_NEAR(t[i].x - 300, 300 - mirror[i].x, 1) << i;
            ASSERT_NEAR(t[i].y, mirror[i].y, 1) << i;
        }
        EXPECT_EQ(t.back().y, 400);
    }
    // Early trails start from a point behind the start along the parabola: above the split point
    // for the fragment that goes straight down.
    EXPECT_EQ(GetPixel(300, 299), White);
}

TEST_F(SubProjectileTest, ClusterBombletsFanOutAfterTheFirstImpactHasHurt) {
    Match.activeWeapon = ClusterBomb;
    PlaceTank(1, 300, 393);
    FlyShell(300, 200, 0, 90); // onto the tank's top row: the first impact, no flash
    ASSERT_EQ(Match.shotY, 393);
    const int afterFirst = 100 - Weapons[4].force;
    ASSERT_EQ(Players[1].health, afterFirst);
    // The fan the bomblets will get from the same generator.
    SetRandomSeed(7);
    std::vector<int> angles, powers;
    int angle = 0;
    for (int j = 0; j < 5; ++j) {
        angles.push_back(angle += 25 + Random(15));
        powers.push_back(15 + Random(10));
    }
    SetRandomSeed(7);
    bool healthHeld = true;
    std::vector<int> greys;
    int firstFlash = 0;
    onStep = [&] {
        healthHeld = healthHeld && Players[1].health == afterFirst;
        if (greys.empty() || greys.back() != Grey()) greys.push_back(Grey());
        if (firstFlash == 0) firstFlash = CountPixels(280, 373, 320, 413, Magenta);
    };
    Arm(ClusterBomb);
    FlySubProjectiles(PauseFlightForOptions);
    ExpectOnParabolas(powers, angles, 300, 390);
    EXPECT_TRUE(healthHeld);
    // Sixteen frames of the first impact's flash, one a pass, darkening, then the joint flash.
    std::vector<int> expected;
    expected.reserve(16);
    for (int c = 0; c < 16; ++c) expected.push_back(255 - 4 * c);
    EXPECT_EQ(greys, expected);
    EXPECT_GT(firstFlash, 1000); // a disc of radius 20 round the first impact
    for (const Track& t : tracks.of)
        EXPECT_GE(Terrain[t.back().x], std::min(t.back().y + Weapons[4].radius, 480)) << t.back().x;
}

TEST_F(SubProjectileTest, DamageComesAfterAllHaveLandedInEntryOrder) {
    // The bombs reach the tanks' top row near columns 200 + 29.8 j; bombs 2 and 5 each finish one.
    Options.lastPlayer = 2;
    Match.targetX = 300;
    PlaceTank(1, 351, 393);
    PlaceTank(2, 262, 393);
    Players[1].health = 5;
    Players[2].health = 5;
    std::vector<int> eliminated;
    host.onWait = [&] {
        for (int i : {1, 2})
            if (Players[i].health <= 0 &&
                std::find(eliminated.begin(), eliminated.end(), i) == eliminated.end())
                eliminated.push_back(i);
        PushCharacter(' ');
    };
    bool untouched = true;
    onStep = [&] { untouched = untouched && Players[1].health == 5 && Players[2].health == 5; };
    Arm(Airstrike);
    FlySubProjectiles(PauseFlightForOptions);
    EXPECT_TRUE(untouched);
    EXPECT_EQ(eliminated, (std::vector<int>{2, 1}));
    EXPECT_EQ(Players[0].victims, 2);
    EXPECT_EQ(Players[0].hits, 2);
}

TEST_F(SubProjectileTest, LandingInOnePlaceEachDigsAndHurtsSeparately) {
    // Split inside the ground: all five land at once where they start.
    Match.shotX = 300;
    Match.shotY = 440;
    PlaceTank(1, 310, 435); // 11 from the blast: 7 each
    Options.lastPlayer = 2;
    PlaceTank(2, 290, 435);
    Players[2].health = 7; // the first finishes it, the others spare it
    int messages = 0;
    host.onWait = [&] {
        ++messages;
        PushCharacter(' ');
    };
    Arm(FragmentationBomb);
    FlySubProjectiles(PauseFlightForOptions);
    for (const Track& t : tracks.of) {
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].x, 300);
        EXPECT_EQ(t[0].y, 440);
    }
    EXPECT_EQ(Players[1].health, 100 - 5 * 7);
    EXPECT_EQ(Players[2].health, 0);
    EXPECT_EQ(Players[2].damageTaken, 7);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(Players[0].hits, 6);
    EXPECT_EQ(Players[0].damageDealt, 42);
    EXPECT_EQ(Players[0].victims, 1);
    // One crater would leave the ground at 440; the second already drops it to the circle's bottom.
    EXPECT_EQ(Terrain[300], 460);
}

TEST_F(SubProjectileTest, KeysDuringTheFlight) {
    struct Case {
        std::vector<std::uint8_t> keys; // one every ten steps
        std::uint8_t soundOn;
        bool options;
    };
    const Case cases[] = {
        {{}, 1, false}, {{'s'}, 0, false}, {{KeyEscape, 'S'}, 0, true}, {{'x', 's', 'S'}, 1, false}};
    for (const Case& c : cases) {
        SetUp();
        PlaceTank(0, 100, 393);
        Players[0].angle = 60;
        Players[0].power = 30;
        onStep = [&] {
            const std::size_t i = host.steps.size() / 10 - 1;
            if (host.steps.size() % 10 == 0 && i < c.keys.size()) PushCharacter(c.keys[i]);
        };
        FillMenuItems();    // the options menu, whose Enter takes the entry under the pointer
        host.onWait = [&] { // the options menu goes back to the flight
            if (host.waits.size() > 1000) throw std::runtime_error("the options menu stays open");
            if (KeyboardEmpty()) PushCharacter(KeyEnter);
        };
        Arm(Mirv);
        FlySubProjectiles(PauseFlightForOptions);
        SCOPED_TRACE(c.keys.size());
        EXPECT_EQ(Options.soundOn, c.soundOn);
        EXPECT_TRUE(KeyboardEmpty());
        EXPECT_EQ(std::count(host.waits.begin(), host.waits.end(), "menu:Options") > 0, c.options);
        // The flight went on to the ground.
        for (const Track& t : tracks.of) EXPECT_GE(t.back().y, 400);
    }
}

} // namespace kovrel
