// A small battlefield for the flight and blast tests: graphics on, start-up records, flat ground,
// and a host that watches the game at its flight steps, wait points and pauses.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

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

class BattlefieldTest : public ::testing::Test {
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
// Palette indexes in a rectangle of the framebuffer, inclusive.
int CountPixels(int x1, int y1, int x2, int y2, int colour);
