/*
 * Plays complete tank placements through PlaceTanks with a scripted player, then checks where the
 * tanks rest and what stays on the screen. PlaceTanks reports its waits to PlayerHost, whose front
 * step moves the mouse, works the button or types a key, so a script advances by at most one step
 * per wait. Steps are queued before PlaceTanks is called, and the checks inside them run during
 * that call. The fixture fixes the ground, sky and players, so rows and colours can be stated in
 * advance.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "battlefield/placement.h"
#include "battlefield/scene.h"
#include "battlefield/tanks.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/random.h"
#include "support/battlefield_fixture.h"
#include "ui/mouse.h"

namespace kovrel {

namespace {

// A host that plays the player: at each wait point whose label starts with the next step's prefix,
// it carries out that step.
class PlayerHost : public Host {
  public:
    // The prefix is matched against the start of the label, so "message:" fits a message whatever
    // its text.
    struct Step {
        std::string prefix;
        std::function<void()> act;
    };
    std::deque<Step> steps;
    std::vector<std::string> labels;

    void Poll() override {}
    void WaitPoint(std::string_view label) override {
        labels.emplace_back(label);
        // A loop that never gets the input it needs would wait forever; after 10000 waits the
        // exception ends the test instead.
        if (labels.size() > 10000) throw std::runtime_error("stuck at " + std::string(label));
        if (!steps.empty() && label.starts_with(steps.front().prefix)) {
            // Copied because pop_front destroys the front element, and popped before it acts so
            // that the act meets a queue already moved on.
            const Step step = steps.front();
            steps.pop_front();
            step.act();
        }
    }
    // Delays return at once and the clock stays at 0, so no test waits in real time.
    void Delay(unsigned) override {}
    void FlightStep() override {}
    std::uint32_t Milliseconds() override { return 0; }
    // Counts all recorded waits with this prefix, whether or not a step answered them.
    int Count(std::string_view prefix) const {
        int n = 0;
        for (const std::string& l : labels) n += l.starts_with(prefix) ? 1 : 0;
        return n;
    }
};

// The motion comes first, so the button goes down with the pointer already at (x, y).
void Press(int x, int y) {
    MouseDriverMotion(x, y);
    MouseDriverButtons(1);
}

void Release() {
    MouseDriverButtons(0);
}

// Both corners are included and pixels run row by row: (190, 190) to (210, 210) gives 21 * 21 =
// 441 bytes.
std::vector<std::uint8_t> Region(int x1, int y1, int x2, int y2) {
    std::vector<std::uint8_t> r;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) r.push_back(static_cast<std::uint8_t>(Pixel(x, y)));
    return r;
}

class Placement : public Battlefield {
  protected:
    PlayerHost host;
    void SetUp() override {
        Battlefield::SetUp();
        SetHost(&host);
        FlatGround(300);
        // Rows 250 to 288 over columns 0 to 19, then a flat 300. Column 0 is the highest, so a
        // tank whose body reaches it rests at 250 - 6 = 244.
        for (int c = 0; c < 20; ++c)
            Terrain[c] = static_cast<std::int16_t>(250 + 2 * c); // a slope by the seam
        // The moon covers columns 480 to 520 and the stars share one spot at (600, 40), which
        // leaves plain sky where the tests compare regions.
        Sky.moonX = 500;
        Sky.moonY = 80;
        Sky.moonRadius = 20;
        Sky.moonPhase = 10;
        for (Star& s : Sky.stars) s = Star{600, 40, 0, 15};
        // Different colours let a pixel tell whose tank was drawn.
        const int colours[] = {9, 11, 12};
        for (int i = 0; i < 3; ++i) {
            Players[i].colour = static_cast<std::int16_t>(colours[i]);
            Players[i].angle = 160;
            Players[i].name = "Joueur " + std::to_string(i + 1);
        }
    }
    void TearDown() override {
        // The host is a member of this fixture, so it is detached before the fixture is destroyed.
        SetHost(nullptr);
        Battlefield::TearDown();
    }
    // Two players who place their tanks with the mouse, the pointer starting at (x, y).
    void PlaceByHand(int x, int y) {
        Options.randomStart = 0;
        // This is the index of the last player, not a count: 1 means two players.
        Options.lastPlayer = 1;
        MouseDriverMotion(x, y);
        // The program's own pointer position starts out equal to the driver's.
        MouseX = static_cast<std::uint16_t>(x);
        MouseY = static_cast<std::uint16_t>(y);
    }
    void Answer(std::uint8_t key) {
        // The key is captured by value because the step runs long after Answer has returned.
        host.steps.push_back({"message:", [key] { PushCharacter(key); }});
    }
};

} // namespace

TEST_F(Placement, RandomPositionsRestOnTheGroundAndAreDrawn) {
    Options.randomStart = 1;
    Options.lastPlayer = 2;
    SetRandomSeed(5);
    Answer(KeyEnter);
    PlaceTanks();
    EXPECT_EQ(host.Count("message:"), 1);
    EXPECT_EQ(host.Count("place:"), 0);
    for (int i = 0; i <= 2; ++i) {
        const Player& p = Players[i];
        EXPECT_GE(p.x, 1);
        EXPECT_LE(p.x, 639);
        EXPECT_EQ(p.y, TankRestRow(p.x));
        EXPECT_EQ(Pixel(p.x, p.y + 3), p.colour) << i;
    }
}

TEST_F(Placement, AnsweringNonPlacesEveryTankAgainOnAFreshScene) {
    Options.randomStart = 1;
    Options.lastPlayer = 2;
    SetRandomSeed(9);
    std::vector<int> firstXs;
    // The positions are noted before Escape turns them down, since the second round overwrites
    // them.
    host.steps.push_back({"message:", [&] {
                              for (int i = 0; i <= 2; ++i) firstXs.push_back(Players[i].x);
                              PushCharacter(KeyEscape);
                          }});
    Answer(KeyEnter);
    PlaceTanks();
    EXPECT_EQ(host.Count("message:Emplacement des joueurs"), 2);
    EXPECT_EQ(Sky.moonPhase, 12); // one redraw for each round of placement
    ASSERT_EQ(firstXs.size(), 3u);
    EXPECT_NE(firstXs, (std::vector<int>{Players[0].x, Players[1].x, Players[2].x}));
}

TEST_F(Placement, MouseClicksDropEachTankOntoTheGroundOfItsColumn) {
    PlaceByHand(5, 5);
    std::vector<std::uint8_t> sceneUnder;
    std::vector<std::uint8_t> topBarDuringPrompt;
    // The pointer is still at (5, 5), outside the cursor zone, so this region holds the bare
    // scene.
    host.steps.push_back({"place:1", [&] {
                              sceneUnder = Region(190, 190, 210, 210);
                              topBarDuringPrompt = Region(0, 0, 639, 30);
                              MouseDriverMotion(200, 200);
                          }});
    host.steps.push_back({"place:1", [&] {
                              EXPECT_EQ(Pixel(200, 203), 9); // the cursor is the tank itself
                              EXPECT_EQ(Pixel(193, 203), 9);
                              MouseDriverMotion(300, 150);
                          }});
    host.steps.push_back({"place:1", [&] {
                              EXPECT_EQ(Region(190, 190, 210, 210), sceneUnder); // put back exactly
                              EXPECT_EQ(Pixel(300, 153), 9);
                              Press(3, 100);
                          }});
    // The press at (3, 100) ended the first player's turn, so the button comes up during the
    // second player's. Without this the next press would not be a new one.
    host.steps.push_back({"place:2", [] { Release(); }});
    host.steps.push_back({"place:2", [] { Press(400, 469); }}); // below the cursor zone
    host.steps.push_back({"place:2", [] { Release(); }});
    Answer(KeyEnter);
    PlaceTanks();

    // Checks inside a step that never ran would be skipped silently, so an empty queue is required
    // first.
    ASSERT_TRUE(host.steps.empty()) << host.steps.size() << " steps left";
    EXPECT_EQ(Players[0].x, 3);
    EXPECT_EQ(Players[0].y, TankRestRow(3));
    EXPECT_EQ(Players[0].y, 244);
    EXPECT_EQ(Players[1].x, 400);
    EXPECT_EQ(Players[1].y, 294);
    EXPECT_EQ(Pixel(3, 247), 9);
    EXPECT_EQ(Pixel(400, 297), 11);
    EXPECT_EQ(Region(300 - 10, 150 - 10, 300 + 10, 150 + 10), sceneUnder) << "no cursor left behind";

    // The prompt named the first player and was wiped out from the bar afterwards.
    const auto topBarAfter = Region(0, 0, 639, 30);
    // A fresh scene gives the bar to compare with. The redraw also advances the moon's phase, but
    // the moon starts at row 60, well below the bar.
    DrawScene(0, 639);
    EXPECT_EQ(topBarAfter, Region(0, 0, 639, 30));
    EXPECT_NE(topBarDuringPrompt, topBarAfter);
}

TEST_F(Placement, NoCursorNearTheEdges) {
    PlaceByHand(320, 240);
    std::vector<std::uint8_t> screen;
    struct Spot {
        int x, y;
    };
    const Spot edges[] = {{9, 200}, {629, 200}, {300, 9}, {300, 469}, {10, 10}, {628, 468}};
    for (const Spot s : edges) {
        host.steps.push_back({"place:1", [s] { MouseDriverMotion(s.x, s.y); }});
        // Each spot takes two waits: one moves the pointer, and the next looks at what was drawn
        // for it. The spot is captured by value because the loop variable is gone by then, while
        // screen is shared by reference.
        host.steps.push_back({"place:1", [&, s] {
                                  const bool inside = s.x >= 10 && s.x <= 628 && s.y >= 10 && s.y <= 468;
                                  const auto now = Region(0, 0, 639, 479);
                                  if (screen.empty()) screen = now; // the first spot shows none
                                  EXPECT_EQ(now == screen, !inside) << s.x << "," << s.y;
                              }});
    }
    // Clicks outside the cursor zone still place a tank, and only the column counts: row 300 here
    // and row 479 below both end at the resting row.
    host.steps.push_back({"place:1", [] { Press(629, 300); }});
    host.steps.push_back({"place:2", [] { Release(); }});
    host.steps.push_back({"place:2", [] { Press(0, 479); }});
    host.steps.push_back({"place:2", [] { Release(); }});
    Answer(KeyEnter);
    PlaceTanks();
    ASSERT_TRUE(host.steps.empty());
    EXPECT_EQ(Players[0].x, 629);
    EXPECT_EQ(Players[0].y, 294);
    EXPECT_EQ(Players[1].x, 0);
    EXPECT_EQ(Players[1].y, TankRestRow(0));
}

} // namespace kovrel
