#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "ballistics/explosions.h"
#include "ballistics/flight.h"
#include "battlefield/scene.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/random.h"
#include "platform/video.h"
#include "records/records.h"

namespace kovrel {

namespace {

// Counts the steps of one flight, so that the timed flights can run on the host that shows nothing.
class StepCounter final : public Host {
  public:
    void Poll() override {}
    void WaitPoint(std::string_view) override {}
    void Delay(unsigned) override {}
    void FlightStep() override { ++steps; }
    std::uint32_t Milliseconds() override { return 0; }
    std::int64_t steps = 0;
};

// Two tanks far from the blasts, so that nobody is eliminated and no key is awaited.
void FreshBattlefield() {
    SetHost(nullptr);
    ResetAllRecords();
    FillWeaponTable();
    for (int i = 0; i < MaxPlayers; ++i) ResetPlayer(i);
    Options.soundOn = 1;
    ResetVideo();
    ResetGraphics();
    InitGraph("");
    SetRandomSeed(2024);
    GenerateTerrain();
    for (int i : {0, 1}) {
        Players[i].x = static_cast<std::int16_t>(40 + 520 * i);
        Players[i].y = static_cast<std::int16_t>(Terrain[Players[i].x] - 7);
    }
}

// A class 1 shell at power 20 and 45 degrees, about 2,830 steps, landing with its flash and crater.
void FireShell() {
    Match.shotX = 0;
    Match.shotY = 0;
    FlyShell(49, Terrain[49] - 40, 20, 45);
}

void BM_ShellFlight(benchmark::State& state) {
    FreshBattlefield();
    const auto ground = Terrain;
    StepCounter counter;
    SetHost(&counter);
    FireShell();
    SetHost(nullptr);
    for (auto _ : state) {
        Terrain = ground;
        FireShell();
        benchmark::DoNotOptimize(Video.graphics.data());
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(counter.steps));
    state.counters["steps_per_second"] =
        benchmark::Counter(static_cast<double>(counter.steps) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    CloseGraph();
}
BENCHMARK(BM_ShellFlight)->Unit(benchmark::kMicrosecond);

// What follows an impact: the flash, the damage, the crater and the whole battlefield drawn anew.
void BM_BlastCraterRedraw(benchmark::State& state) {
    FreshBattlefield();
    const auto ground = Terrain;
    Match.activeWeapon = ShellClass4; // the widest shell blast, radius 80
    for (auto _ : state) {
        Terrain = ground;
        Match.shotX = 320;
        Match.shotY = Terrain[320];
        Explode(Match.shotX, Match.shotY, Match.activeWeapon);
        ApplyBlastDamage();
        DigCrater();
        DrawScene(0, 640);
        benchmark::DoNotOptimize(Video.graphics.data());
    }
    CloseGraph();
}
BENCHMARK(BM_BlastCraterRedraw)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace kovrel
