/*
 * Gives tests a repeatable battlefield and records what the game asks of its host. Set-up resets
 * the machine, opens graphics, registers the watching host and then fills the shared game records;
 * tear-down closes graphics before it lets go of the host. In between, the host's callbacks append
 * to its lists and run whichever hooks a test has set.
 */
#include "support/battlefield_fixture.h"

#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/video.h"
#include "records/records.h"
#include "support/capture_host.h"

namespace kovrel {

void WatchingHost::WaitPoint(std::string_view label) {
    waits.emplace_back(label);
    if (onWait) onWait();
}

void WatchingHost::Delay(unsigned milliseconds) {
    delays.push_back(milliseconds);
    // Among these callbacks only a pause moves time: delays of 20 and 30 bring the clock to 50.
    clock += milliseconds;
    if (onDelay) onDelay();
}

void WatchingHost::FlightStep() {
    steps.push_back({Match.shotX, Match.shotY});
    if (onStep) onStep();
}

void WatchingHost::Forget() {
    steps.clear();
    waits.clear();
    delays.clear();
    onStep = nullptr;
    onWait = nullptr;
    onDelay = nullptr;
    clock = 0;
}

void Battlefield::SetUp() {
    StartGraphicsForTest();
}

void Battlefield::TearDown() {
    CloseGraph();
}

void BattlefieldTest::SetUp() {
    // Tests must set their hooks after this call, since it drops them with the last case's
    // records.
    host.Forget();
    Battlefield::SetUp();
    SetHost(&host);
    FillWeaponTable();
    for (int i = 0; i < MaxPlayers; ++i) {
        ResetPlayer(i);
        Players[i].name = "Joueur " + std::to_string(i + 1);
    }
    Options.soundOn = 1;
    Options.lastPlayer = 1;
    NoSound();
    SetRandomSeed(1);
    FlatGround(400);
    // Out of the way of the shots unless a test moves them.
    PlaceTank(0, 40, 393);
    PlaceTank(1, 560, 393);
}

void BattlefieldTest::TearDown() {
    Battlefield::TearDown();
    // The host is a member of the fixture, so it must be unregistered before the fixture is
    // destroyed.
    SetHost(nullptr);
    ClearKeyboard();
    NoSound();
}

void FlatGround(int row) {
    Terrain.fill(static_cast<std::int16_t>(row));
}

void PlaceTank(int i, int x, int y) {
    Players[i].x = static_cast<std::int16_t>(x);
    Players[i].y = static_cast<std::int16_t>(y);
    Players[i].health = 100;
}

int CountPixels(int x1, int y1, int x2, int y2, int colour) {
    int count = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) count += GetPixel(x, y) == colour ? 1 : 0;
    return count;
}

} // namespace kovrel
