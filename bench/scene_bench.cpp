/*
 * Times DrawScene across 640 columns, first on terrain as generated, then on the same terrain
 * after CutCraters has lowered it. The fixed seed gives both cases the same starting ground.
 * Preparation and CloseGraph stay outside the timed loops.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "battlefield/scene.h"
#include "platform/graph.h"
#include "platform/random.h"
#include "platform/video.h"
#include "records/records.h"

namespace kovrel {

namespace {

void FreshBattlefield() {
    ResetAllRecords();
    ResetVideo();
    ResetGraphics();
    InitGraph("");
    SetRandomSeed(2024);
    GenerateTerrain();
}

// Thirty round bites of radius 40 centred on the first ground line, wrapping across the seam.
void CutCraters() {
    constexpr int radius = 40;
    // Each bite is centred on this copy, so overlapping craters don't dig deeper from one
    // another's floors.
    const auto surface = Terrain;
    for (int i = 0; i < 30; ++i) {
        const int cx = Random(640);
        const int cy = surface[cx];
        for (int dx = -radius; dx <= radius; ++dx) {
            // The first remainder can be negative: cx 10 and dx -40 give -30, which becomes column
            // 610.
            const int c = ((cx + dx) % 640 + 640) % 640;
            const int floor = cy + static_cast<int>(std::sqrt(radius * radius - dx * dx));
            Terrain[c] = static_cast<std::int16_t>(std::min(480, std::max<int>(Terrain[c], floor)));
        }
    }
}

void BM_DrawSceneFresh(benchmark::State& state) {
    FreshBattlefield();
    for (auto _ : state) {
        DrawScene(0, 640);
        benchmark::DoNotOptimize(Video.graphics.data());
    }
    CloseGraph();
}
BENCHMARK(BM_DrawSceneFresh)->Unit(benchmark::kMicrosecond);

void BM_DrawSceneCratered(benchmark::State& state) {
    FreshBattlefield();
    CutCraters();
    for (auto _ : state) {
        DrawScene(0, 640);
        benchmark::DoNotOptimize(Video.graphics.data());
    }
    CloseGraph();
}
BENCHMARK(BM_DrawSceneCratered)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace kovrel
