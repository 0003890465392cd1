// Battlefields for the tests. Battlefield: a clean machine in graphics mode with clean records.
// BattlefieldTest, for the flight and blast tests: on top of that, start-up records, flat ground, two
// tanks and a host that watches the game at its flight steps, wait points and pauses.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/at.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/video.h"
#include "records/records.h"

namespace kovrel {

struct ShotStep {
    int x, y;
};

// Records what the game hands the host; each hook may look at the screen at that moment.
class WatchingHost final : public Host {
  public:
    void Poll() override {}
    void WaitPoint(std::string_view label) override;
    void Delay(unsigned milliseconds) override;
    void FlightStep() override;
    std::uint32_t Milliseconds() override { return clock; }

    std::vector<ShotStep> steps;    // Match.shotX, shotY at every flight step
    std::vector<std::string> waits; // wait-point labels, one per pass
    std::vector<unsigned> delays;   // every pause asked for
    std::function<void()> onStep;   // after the step was recorded
    std::function<void()> onWait;   // after the label was recorded
    std::function<void()> onDelay;  // after the pause was recorded
    std::uint32_t clock = 0;

    void Forget(); // every record and hook gone
};

class Battlefield : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

class BattlefieldTest : public Battlefield {
  protected:
    // Tests that run several cases call it again before each.
    void SetUp() override;
    void TearDown() override;

    WatchingHost host;
};

// Every column's ground at this row.
void FlatGround(int row);
// A living tank in slot i with its top row at y.
void PlaceTank(int i, int x, int y);
// The palette index at (x, y) of the framebuffer, whatever the viewport.
inline int Pixel(int x, int y) {
    return At(Video.graphics, y * ScreenWidth + x);
}
// Palette indexes in a rectangle of the framebuffer, inclusive.
int CountPixels(int x1, int y1, int x2, int y2, int colour);

} // namespace kovrel
