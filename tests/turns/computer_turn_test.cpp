#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ballistics/flight.h"
#include "battlefield/tanks.h"
#include "platform/at.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "records/records.h"
#include "support/battlefield_fixture.h"
#include "support/case_name.h"
#include "support/dialog_harness.h"
#include "support/forwarding_host.h"
#include "support/screen_text.h"
#include "turns/computer_turn.h"

namespace kovrel {

namespace {

using Stock = std::array<std::int16_t, WeaponKinds>;
constexpr Stock FullStock = {99, 99, 99, 99, 3, 3, 3, 3, 3, 3, 2, 1};

// Only this kind in stock: the weapon draw can end nowhere else.
Stock Only(WeaponKind kind) {
    Stock stock{};
    stock[static_cast<std::size_t>(kind)] = 9;
    return stock;
}

struct Tank {
    int x;
    int human = 1;
    int health = 100;
    int rise = 0; // rows above the flat ground
};

constexpr std::array<std::int16_t, MaxPlayers> Colours = {9, 10, 11, 13, 14, 2, 3, 6}; // no light red

// Counts the keyboard polls: the computer polls once at the start of each attempt and once per
// retreat step.
class PollCounter final : public ForwardingHost {
  public:
    using ForwardingHost::ForwardingHost;
    void KeyWanted() override {
        ++polls;
        ForwardingHost::KeyWanted();
    }
    int polls = 0;
};

// Slot 0 is the computer at column own; the others follow in slots 1, 2, ...
void Arrange(int own, const std::vector<Tank>& others, const Stock& stock = FullStock) {
    Options.lastPlayer = static_cast<std::int16_t>(others.size());
    Match.currentPlayer = 0;
    Match.movedThisTurn = 0;
    for (int i = 0; i <= Options.lastPlayer; ++i) {
        const Tank t = i == 0 ? Tank{own, 0} : others[static_cast<std::size_t>(i - 1)];
        Player& p = Players[i];
        p.x = static_cast<std::int16_t>(t.x);
        p.y = static_cast<std::int16_t>(TankRestRow(t.x) - t.rise);
        p.human = static_cast<std::uint8_t>(t.human);
        p.health = static_cast<std::int16_t>(t.health);
        p.colour = At(Colours, i);
        p.angle = 160;
        p.power = 20;
        p.weapon = ShellClass1;
        p.inventory.entries = i == 0 ? stock : FullStock;
    }
}

class ComputerTurnTest : public BattlefieldTest {
  protected:
    // One turn from a clean screen, with the generator seeded; the host's hooks stay.
    void Play(std::uint32_t seed) {
        ClearViewPort();
        host.steps.clear();
        host.waits.clear();
        host.delays.clear();
        // Small seeds start the generator on small numbers: spread them first.
        SetRandomSeed(seed * 2654435761u + 12345u);
        ComputerTurn();
    }

    // Runs the turn for seeds 1..n, arranging the records before each.
    void ForSeeds(int n, const std::function<void()>& arrange, const std::function<void(int)>& check) {
        for (int seed = 1; seed <= n; ++seed) {
            arrange();
            Play(static_cast<std::uint32_t>(seed));
            check(seed);
        }
    }
};

// The player marked with the light red circle of radius 9 around (x - 2, y + 2), or -1.
int MarkedTank() {
    for (int i = 0; i <= Options.lastPlayer; ++i) {
        const int cx = Players[i].x - 2;
        const int cy = Players[i].y + 2;
        if (GetPixel(cx + 9, cy) == LightRed && GetPixel(cx - 9, cy) == LightRed &&
            GetPixel(cx, cy - 9) == LightRed && GetPixel(cx, cy + 9) == LightRed)
            return i;
    }
    return -1;
}

bool NoCircle() {
    return CountPixels(0, 0, 639, 479, LightRed) == 0;
}

int NearestOther(int x) {
    int nearest = 640;
    for (int i = 1; i <= Options.lastPlayer; ++i) nearest = std::min(nearest, std::abs(Players[i].x - x));
    return nearest;
}

bool OwnTankWhite() {
    return GetPixel(Players[0].x, Players[0].y + 3) == White;
}

// ---- Crowding: kamikaze and retreat ----

struct KamikazeCase {
    const char* name;
    int sacrifice;
    std::vector<Tank> others;
    int kamikazeCount;
};

void PrintTo(const KamikazeCase& c, std::ostream* os) {
    *os << c.name;
}

const KamikazeCase KamikazeCases[] = {
    {"OneLivingNeighbour", 1, {{150}, {400}}, 1},
    {"AWreckCounts", 1, {{60, 1, 0}, {400}}, 1},
    {"ComputerNeighbour", 1, {{169, 0}, {400}}, 1},
    {"CountIsNotTested", 1, {{150}, {400}}, 0},
    {"ThreeCloseFromSacrifice3", 3, {{130}, {50, 1, 0}, {160, 0}, {400}}, 1},
};

class Kamikaze : public ComputerTurnTest, public ::testing::WithParamInterface<KamikazeCase> {};

TEST_P(Kamikaze, ChosenAtOnceWithoutATarget) {
    const KamikazeCase& c = GetParam();
    Stock stock = FullStock;
    stock[11] = static_cast<std::int16_t>(c.kamikazeCount);
    ForSeeds(
        10,
        [&] {
            Arrange(100, c.others, stock);
            Options.sacrifice = static_cast<std::int16_t>(c.sacrifice);
        },
        [&](int seed) {
            EXPECT_EQ(Players[0].weapon, 11) << seed;
            EXPECT_EQ(Match.activeWeapon, 11) << seed;
            EXPECT_EQ(Players[0].inventory[11], c.kamikazeCount) << seed;
            EXPECT_EQ(Players[0].x, 100);
            EXPECT_EQ(Match.movedThisTurn, 0);
            EXPECT_TRUE(host.delays.empty());
            EXPECT_TRUE(NoCircle()) << seed;
            EXPECT_TRUE(OwnTankWhite());
        });
}

INSTANTIATE_TEST_SUITE_P(ComputerTurn, Kamikaze, ::testing::ValuesIn(KamikazeCases), CaseName);

TEST_F(ComputerTurnTest, RetreatDrivesOnePixelAtATimeUntilClear) {
    std::set<int> directions;
    std::vector<int> before; // the own column before each step
    ForSeeds(
        30,
        [&] {
            Arrange(300, {{270}, {340, 0}, {600}});
            before.clear();
            host.onDelay = [&] { before.push_back(Players[0].x); };
        },
        [&](int seed) {
            const int finalX = Players[0].x;
            ASSERT_FALSE(before.empty()) << seed;
            EXPECT_EQ(before.front(), 300);
            before.push_back(finalX);
            const int direction = WrapColumn(before[1] - before[0]) == 1 ? 1 : -1;
            directions.insert(direction);
            for (std::size_t i = 1; i < before.size(); ++i)
                ASSERT_EQ(WrapColumn(before[i] - before[i - 1] - direction), 0) << seed << " step " << i;
            // It stops on the first column clear of every tank, and pauses 20 ms before each pixel.
            for (std::size_t i = 1; i + 1 < before.size(); ++i)
                ASSERT_LT(NearestOther(before[i]), 70) << seed;
            EXPECT_GE(NearestOther(finalX), 70) << seed;
            EXPECT_EQ(Match.nearestDistance, NearestOther(finalX));
            EXPECT_EQ(host.delays, std::vector<unsigned>(before.size() - 1, 20u)) << seed;
            EXPECT_EQ(Players[0].y, TankRestRow(finalX));
            EXPECT_EQ(Match.movedThisTurn, 1);
            EXPECT_EQ(Players[0].inventory.entries, FullStock) << seed;
            EXPECT_TRUE(NoCircle()) << seed;
            EXPECT_TRUE(OwnTankWhite());
            EXPECT_TRUE(host.waits.empty());
            EXPECT_EQ(Options.crowdDistance, 70);
        });
    EXPECT_EQ(directions, (std::set<int>{-1, 1}));
}

TEST_F(ComputerTurnTest, RoundTripWithoutRoomLowersTheCrowdDistanceForGood) {
    // Eight tanks (two of them wrecks) over the whole field: no column is 70 from every other tank,
    // but some are 60 away.
    const std::vector<Tank> others = {{60}, {61, 1, 0}, {190, 0}, {191, 1, 0}, {320}, {450, 0}, {580}};
    ForSeeds(
        6, [&] { Arrange(100, others); },
        [&](int seed) {
            EXPECT_EQ(Options.crowdDistance, 60) << seed;
            EXPECT_GT(host.delays.size(), 640u) << seed;
            EXPECT_LE(host.delays.size(), 640u + 640u) << seed;
            EXPECT_EQ(Match.movedThisTurn, 1);
            EXPECT_GE(NearestOther(Players[0].x), 60) << seed;
            EXPECT_TRUE(NoCircle());
            // The next turn keeps the lower distance and finds itself clear: it shoots.
            const int x = Players[0].x;
            Match.movedThisTurn = 0;
            Play(static_cast<std::uint32_t>(seed + 100));
            EXPECT_EQ(Options.crowdDistance, 60) << seed;
            EXPECT_EQ(Players[0].x, x);
            EXPECT_EQ(Match.movedThisTurn, 0);
            EXPECT_GE(MarkedTank(), 1) << seed;
            Options.crowdDistance = 70;
        });
}

// The computer measures plain column differences: a tank just across the seam is far away, and a
// fair target.
TEST_F(ComputerTurnTest, NoLookingAcrossTheSeam) {
    ForSeeds(
        10,
        [&] {
            Arrange(10, {{625}});
            Options.sacrifice = 1;
        },
        [&](int seed) {
            EXPECT_EQ(MarkedTank(), 1) << seed;
            EXPECT_EQ(Match.movedThisTurn, 0);
            EXPECT_NE(Match.activeWeapon, 11);
        });
}

// ---- Target choice ----

struct TargetCase {
    const char* name;
    int targetChoice;
    double minComputer, maxComputer; // share of the turns aimed at the computer opponent
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

// One computer and two human opponents, all in range of every weapon.
const TargetCase TargetCases[] = {
    {"AlwaysComputers", 1000, 0.97, 1.0},
    {"OftenComputers", 6, 0.6, 0.9},
    {"AlwaysPersons", 0, 0.0, 0.0},
    {"Indifferent", -1, 0.2, 0.47},
};

class TargetChoice : public ComputerTurnTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(TargetChoice, ShareOfComputerTargets) {
    const TargetCase& c = GetParam();
    int computer = 0;
    constexpr int Turns = 200;
    ForSeeds(
        Turns,
        [&] {
            Arrange(100, {{250, 0}, {400}, {550}});
            Options.targetChoice = static_cast<std::int16_t>(c.targetChoice);
        },
        [&](int seed) {
            const int marked = MarkedTank();
            ASSERT_GE(marked, 1) << seed;
            if (marked == 1) ++computer;
        });
    const double share = static_cast<double>(computer) / Turns;
    EXPECT_GE(share, c.minComputer);
    EXPECT_LE(share, c.maxComputer);
}

INSTANTIATE_TEST_SUITE_P(ComputerTurn, TargetChoice, ::testing::ValuesIn(TargetCases), CaseName);

struct PersonsOnlyCase {
    const char* name;
    std::vector<Tank> others;
    Stock stock;
    int expectedTarget;
    int minAttempts, maxAttempts;
};

void PrintTo(const PersonsOnlyCase& c, std::ostream* os) {
    *os << c.name;
}

// "Tire tjrs sur les joueurs" with no person to shoot at: the limit rises from 0 until a computer
// can be taken, which needs a limit of 2, so three attempts at least.
const PersonsOnlyCase PersonsOnlyCases[] = {
    {"PersonInRange", {{300, 0}, {450}}, FullStock, 2, 1, 1},
    {"PersonIsAWreck", {{300, 0}, {450, 1, 0}}, FullStock, 1, 3, 1000},
    {"PersonWithinTheBlastRadius", {{300, 0}, {175}}, Only(ShellClass4), 1, 3, 1000},
};

class PersonsOnly : public ComputerTurnTest, public ::testing::WithParamInterface<PersonsOnlyCase> {};

TEST_P(PersonsOnly, LimitRisesUntilAComputerIsTaken) {
    const PersonsOnlyCase& c = GetParam();
    PollCounter counter(host);
    SetHost(&counter);
    ForSeeds(
        20,
        [&] {
            Arrange(100, c.others, c.stock);
            Options.targetChoice = 0;
            counter.polls = 0;
        },
        [&](int seed) {
            EXPECT_EQ(MarkedTank(), c.expectedTarget) << seed;
            EXPECT_GE(counter.polls, c.minAttempts) << seed;
            EXPECT_LE(counter.polls, c.maxAttempts) << seed;
            EXPECT_EQ(Match.movedThisTurn, 0);
        });
    SetHost(&host);
}

INSTANTIATE_TEST_SUITE_P(ComputerTurn, PersonsOnly, ::testing::ValuesIn(PersonsOnlyCases), CaseName);

TEST_F(ComputerTurnTest, TargetMustStandBeyondTheRadius) {
    // Shell class 4 has a radius of 80.
    ForSeeds(
        40,
        [&] {
            Arrange(300, {{220}, {381}, {219, 0}}, Only(ShellClass4));
        },
        [&](int seed) {
            const int marked = MarkedTank();
            EXPECT_TRUE(marked == 2 || marked == 3) << seed << ": " << marked;
        });
}

// No opponent can ever be a target, so the computer gives up its shot.
TEST_F(ComputerTurnTest, NoPossibleTargetGivesUpTheShot) {
    struct Case {
        const char* name;
        std::vector<Tank> others;
        int targetChoice;
    };
    const Case cases[] = {
        {"OnlyOpponentAtTheRadius", {{380}}, 6},
        {"LastTankStanding", {{400, 1, 0}, {550, 0, 0}}, 1000},
        {"LastTankStandingIndifferent", {{400, 1, 0}}, -1},
    };
    for (const Case& c : cases) {
        ForSeeds(
            2,
            [&] {
                Arrange(300, c.others, Only(ShellClass4));
                Options.targetChoice = static_cast<std::int16_t>(c.targetChoice);
            },
            [&](int seed) {
                EXPECT_EQ(Match.movedThisTurn, 1) << c.name << " " << seed;
                EXPECT_EQ(Players[0].x, 300);
                EXPECT_EQ(Players[0].inventory[3], 9) << c.name;
                EXPECT_TRUE(NoCircle()) << c.name;
                EXPECT_TRUE(OwnTankWhite()) << c.name;
                EXPECT_TRUE(host.waits.empty());
            });
    }
}

// ---- Aim ----

struct AimOffsets {
    std::vector<int> dx; // aim column minus the target's, per turn
    std::vector<int> dy;
};

class Aim : public ComputerTurnTest {
  protected:
    // A weapon fired at a point shows the aim point in targetX, targetY: the homing missile unless
    // another kind is given.
    AimOffsets Offsets(int intelligence, int oldAngle, int turns, WeaponKind kind = HomingMissile) {
        AimOffsets offsets;
        ForSeeds(
            turns,
            [&] {
                Arrange(100, {{400}}, Only(kind));
                Options.intelligence = static_cast<std::int16_t>(intelligence);
                Players[0].angle = static_cast<std::int16_t>(oldAngle);
            },
            [&](int) {
                offsets.dx.push_back(Match.targetX - Players[1].x);
                offsets.dy.push_back(Match.targetY - Players[1].y);
                // The barrel turns towards the aim point.
                if (Match.targetX < Players[0].x)
                    EXPECT_GE(Players[0].angle, 91);
                else
                    EXPECT_LE(Players[0].angle, 89);
            });
        return offsets;
    }
};

// Each of the three kinds the computer may draw that fire at a point (the airstrike falls round
// targetX) takes the tank itself as its target.
class TargetAim : public Aim, public ::testing::WithParamInterface<WeaponKind> {};

TEST_P(TargetAim, IntelligentAimsAtTheTank) {
    const AimOffsets o = Offsets(0, 160, 20, GetParam());
    EXPECT_EQ(o.dx, std::vector<int>(20, 0));
    EXPECT_EQ(o.dy, std::vector<int>(20, 0));
}

INSTANTIATE_TEST_SUITE_P(ComputerTurn, TargetAim, ::testing::Values(Airstrike, HomingMissile, Pigeon),
                         KindName);

TEST_F(Aim, AverageMovesTheAimSideways) {
    const AimOffsets o = Offsets(1, 160, 500);
    EXPECT_EQ(*std::min_element(o.dx.begin(), o.dx.end()), -25);
    EXPECT_EQ(*std::max_element(o.dx.begin(), o.dx.end()), 24);
    EXPECT_EQ(o.dy, std::vector<int>(500, 0));
}

TEST_F(Aim, CarelessShootsOneInSevenAcrossTheField) {
    // 639 columns from its own column, the way its barrel pointed before the turn.
    for (const auto& [oldAngle, sweep] : {std::pair{45, 100 + 639}, {160, 100 - 639}, {90, 100 - 639}}) {
        const AimOffsets o = Offsets(2, oldAngle, 700);
        int sweeps = 0;
        std::vector<int> near;
        for (int dx : o.dx) {
            if (dx + 400 == sweep)
                ++sweeps;
            else
                near.push_back(dx);
        }
        EXPECT_GE(sweeps, 700 / 7 - 35) << oldAngle;
        EXPECT_LE(sweeps, 700 / 7 + 35) << oldAngle;
        EXPECT_GE(*std::min_element(near.begin(), near.end()), -100);
        EXPECT_LT(*std::min_element(near.begin(), near.end()), -80);
        EXPECT_LE(*std::max_element(near.begin(), near.end()), 99);
        EXPECT_GT(*std::max_element(near.begin(), near.end()), 80);
    }
}

TEST_F(ComputerTurnTest, AngleIsDrawnTowardsTheTarget) {
    struct Case {
        int own, target, low, high;
    };
    for (const Case c : {Case{100, 400, 40, 89}, Case{500, 200, 91, 130}}) {
        std::set<int> angles;
        ForSeeds(
            800, [&] { Arrange(c.own, {{c.target}}); }, [&](int) { angles.insert(Players[0].angle); });
        EXPECT_EQ(*angles.begin(), c.low);
        EXPECT_EQ(*angles.rbegin(), c.high);
        EXPECT_EQ(angles.size(), static_cast<std::size_t>(c.high - c.low + 1));
    }
}

TEST_F(ComputerTurnTest, WeaponDrawnInStockAndUsedUpAbove3) {
    std::set<int> drawn;
    ForSeeds(
        300, [&] { Arrange(100, {{400}}); },
        [&](int seed) {
            const int w = Players[0].weapon;
            drawn.insert(w);
            EXPECT_EQ(Match.activeWeapon, w);
            Stock expected = FullStock;
            if (w > 3) --expected[static_cast<std::size_t>(w)];
            EXPECT_EQ(Players[0].inventory.entries, expected) << seed;
        });
    EXPECT_EQ(drawn, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(ComputerTurnTest, EmptyKindsAreNeverDrawn) {
    Stock stock = Only(ShellClass3);
    stock[6] = 1;
    std::set<int> drawn;
    ForSeeds(
        60, [&] { Arrange(100, {{400}}, stock); }, [&](int) { drawn.insert(Players[0].weapon); });
    EXPECT_EQ(drawn, (std::set<int>{2, 6}));
}

TEST_F(ComputerTurnTest, TurnEndShowsTheAimInWhite) {
    ForSeeds(
        20, [&] { Arrange(100, {{400}}); },
        [&](int seed) {
            const Player& me = Players[0];
            const std::string angle = "Angle : " + std::to_string(std::abs(me.angle - 90));
            const std::string power = "Force : " + std::to_string(me.power);
            EXPECT_EQ(ScreenText(10, 10, static_cast<int>(angle.size()), White), angle) << seed;
            EXPECT_EQ(ScreenText(130, 10, static_cast<int>(power.size()), White), power) << seed;
            EXPECT_TRUE(OwnTankWhite());
            EXPECT_EQ(MarkedTank(), 1);
            EXPECT_TRUE(host.waits.empty());
            EXPECT_TRUE(host.delays.empty());
        });
}

// ---- Power ----

// Least distance between the shell's path from (x0, y0) and the point, sampled as a flight does.
double Miss(int x0, int y0, int power, int angle, int weight, int wind, int px, int py) {
    double least = std::numeric_limits<double>::max();
    for (int step = 1; step <= 60000; ++step) {
        const ShellPoint p = ShellPosition(x0, y0, power, angle, weight, wind, step * 0.01);
        least = std::min(least, std::hypot(p.x - px, p.y - py));
        if (p.y > std::max(py, y0) + 30) break; // on its way down past the point
    }
    return least;
}

struct PowerCase {
    const char* name;
    WeaponKind kind;
    int own, target, targetRise, wind;
    int aimAbove; // the fragmentation bomb aims this many rows above the tank
};

void PrintTo(const PowerCase& c, std::ostream* os) {
    *os << c.name;
}

const PowerCase PowerCases[] = {
    {"LightShellRight", ShellClass1, 100, 350, 0, 0, 0},
    {"HeavyShellLeft", ShellClass4, 500, 150, 0, 0, 0},
    {"TargetHigher", ShellClass2, 100, 300, 120, 0, 0},
    {"TargetLower", ShellClass3, 400, 150, -60, 0, 0},
    {"WithTheWind", ClusterBomb, 100, 400, 0, 5, 0},
    {"AgainstTheWind", Mirv, 100, 400, 0, -5, 0},
    {"Airstrike", Airstrike, 500, 100, 0, 3, 0},
    {"FragmentationAimsAbove", FragmentationBomb, 100, 300, 0, 0, 50},
};

class Power : public ComputerTurnTest, public ::testing::WithParamInterface<PowerCase> {};

// The power is the whole number that brings the path from the tank's own position nearest the aim
// point: the next power up or down misses it by as much or more.
TEST_P(Power, BestWholePowerThroughTheAimPoint) {
    const PowerCase& c = GetParam();
    ForSeeds(
        25,
        [&] {
            Arrange(c.own, {{c.target, 1, 100, c.targetRise}}, Only(c.kind));
            Match.wind = static_cast<std::int16_t>(c.wind);
        },
        [&](int seed) {
            const Player& me = Players[0];
            ASSERT_EQ(Match.activeWeapon, c.kind);
            ASSERT_EQ(MarkedTank(), 1) << seed;
            const int weight = Weapons[c.kind].weight;
            const int px = Players[1].x;
            const int py = Players[1].y - c.aimAbove;
            auto miss = [&](int power) { return Miss(me.x, me.y, power, me.angle, weight, c.wind, px, py); };
            const double best = miss(me.power);
            const double lower = miss(me.power - 1);
            const double higher = miss(me.power + 1);
            // Within half a step of the exact power, the miss is at most a quarter of the two
            // neighbours' together (give or take the pixel grid).
            EXPECT_LE(best, std::min(lower, higher) + 1.5)
                << seed << ": angle " << me.angle << " power " << me.power;
            EXPECT_LE(best, (lower + higher) / 4 + 1.5) << seed << ": angle " << me.angle;
        });
}

INSTANTIATE_TEST_SUITE_P(ComputerTurn, Power, ::testing::ValuesIn(PowerCases), CaseName);

// Near the barrel's line through the aim point the exact power passes what 16 bits hold: 152 columns
// right and 163 rows up at 47 degrees, the heaviest shell needs 95,116. The largest power is kept.
TEST_F(ComputerTurnTest, PowerBeyondSixteenBitsIsTheLargest) {
    int steep = 0;
    ForSeeds(
        400,
        [&] {
            Arrange(100, {{252, 1, 100, 163}}, Only(ShellClass4));
        },
        [&](int seed) {
            const Player& me = Players[0];
            EXPECT_GE(me.power, 0) << seed << ": angle " << me.angle;
            if (me.angle != 47) return;
            ++steep;
            EXPECT_EQ(me.power, 32767) << seed;
        });
    ASSERT_GT(steep, 0) << "no seed drew the angle 47";
}

TEST_F(ComputerTurnTest, RealShellFromTheTankPositionComesDownOnTheTarget) {
    for (const auto& shot : {std::pair{100, 350}, {520, 260}}) {
        // Plain names: clang 14 lambdas cannot capture structured bindings.
        const int own = shot.first, target = shot.second;
        ForSeeds(
            15, [&] { Arrange(own, {{target}}, Only(ShellClass4)); },
            [&](int seed) {
                const Player me = Players[0];
                // The shooter steps aside, so that the shell leaves from where its tank stood.
                Players[0].y = 470;
                FlyShell(me.x, me.y, me.power, me.angle);
                EXPECT_EQ(Match.shotLanded, 1);
                EXPECT_NEAR(Match.shotX, target, 6)
                    << seed << ": angle " << me.angle << " power " << me.power;
            });
    }
}

// ---- Keys ----

TEST_F(ComputerTurnTest, KeysAreStoredAndSTogglesTheSound) {
    struct Case {
        std::string keys;
        bool retreat;
        int soundOn;
        int expectedSound;
        std::uint8_t expectedLastKey;
    };
    const Case cases[] = {
        {"s", false, 1, 0, 's'}, {"S", false, 0, 1, 'S'}, {"x", false, 1, 1, 'x'},
        {"sx", true, 1, 0, 'x'}, {"sS", true, 0, 0, 'S'},
    };
    for (const Case& c : cases) {
        ForSeeds(
            1,
            [&] {
                if (c.retreat)
                    Arrange(300, {{270}, {340}});
                else
                    Arrange(100, {{400}});
                Options.soundOn = static_cast<std::uint8_t>(c.soundOn);
                Match.lastKey = 0;
                for (char k : c.keys) PushCharacter(static_cast<std::uint8_t>(k));
            },
            [&](int) {
                EXPECT_EQ(Options.soundOn, c.expectedSound) << c.keys;
                EXPECT_EQ(Match.lastKey, c.expectedLastKey) << c.keys;
                EXPECT_EQ(Match.movedThisTurn, c.retreat ? 1 : 0) << c.keys;
                EXPECT_TRUE(KeyboardEmpty());
            });
    }
}

// Esc opens the in-game options; ending the round or the game there ends the turn at once.
struct EscCase {
    const char* name;
    const char* script;
    bool retreat;   // the Esc comes during the first retreat step
    int roundsLeft; // after the turn, from 2
    bool shoots;
};

void PrintTo(const EscCase& c, std::ostream* os) {
    *os << c.name;
}

const EscCase EscCases[] = {
    {"ContinueGoesOnAndShoots", "await menu:Options\nkey Enter\n", false, 2, true},
    {"EndTheRoundStopsTheTurn",
     "await menu:Options\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n", false, 1, false},
    {"QuitTheGameStopsTheTurn",
     "await menu:Options\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n",
     false, 0, false},
    {"EndTheRoundStopsTheRetreat",
     "await menu:Options\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n", true, 1, false},
};

class EscDuringTheTurn : public ::testing::TestWithParam<EscCase> {};

TEST_P(EscDuringTheTurn, OptionsMenuAndWhatFollows) {
    const EscCase& c = GetParam();
    int marked = -2;
    int x = -1;
    const DialogRun run = RunDialog(c.script, [&] {
        FillWeaponTable();
        FillMenuItems();
        for (int i = 0; i < MaxPlayers; ++i) Players[i].name = "Joueur " + std::to_string(i + 1);
        FlatGround(400);
        if (c.retreat)
            Arrange(300, {{270}, {340}});
        else
            Arrange(100, {{400}});
        Match.roundsLeft = 2;
        SetRandomSeed(2654435761u);
        if (c.retreat) PushCharacter('x');
        PushCharacter(KeyEscape);
        ComputerTurn();
        marked = MarkedTank();
        x = Players[0].x;
    });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Match.lastKey, KeyEscape);
    EXPECT_EQ(Match.roundsLeft, c.roundsLeft);
    EXPECT_EQ(marked >= 1, c.shoots) << marked;
    EXPECT_EQ(x, c.retreat ? 300 : 100); // the retreat stopped before its first pixel
    if (!c.shoots) {
        EXPECT_EQ(Players[0].inventory.entries, FullStock);
    }
}

INSTANTIATE_TEST_SUITE_P(ComputerTurn, EscDuringTheTurn, ::testing::ValuesIn(EscCases), CaseName);

} // namespace

} // namespace kovrel
