// What a pass of the game's loop costs the hosts at a wait point with the main menu on the screen: the
// recorder's state hash, and the window's test of whether the picture changed.
#include <benchmark/benchmark.h>

#include "game/state_json.h"
#include "hosts/record/recording.h"
#include "platform/graph.h"
#include "platform/screen_output.h"
#include "platform/video.h"
#include "records/records.h"
#include "ui/menus.h"

namespace kovrel {

namespace {

void MainMenuOnTheScreen() {
    ResetAllRecords();
    ResetVideo();
    ResetGraphics();
    InitGraph("");
    FillWeaponTable();
    FillMenuItems();
    SetFillStyle(SolidFill, Blue);
    Bar(100, 80, 540, 400);
    SetColor(White);
    for (int i = 0; i < 8; ++i) OutTextXY(120, 100 + 20 * i, MainMenuItems[i].text);
}

void BM_StateHashAtTheMainMenu(benchmark::State& state) {
    MainMenuOnTheScreen();
    SetRecordsText(StateJson);
    for (auto _ : state) benchmark::DoNotOptimize(StateHash("menu:Menu principal"));
    SetRecordsText({});
    CloseGraph();
}
BENCHMARK(BM_StateHashAtTheMainMenu)->Unit(benchmark::kMicrosecond);

void BM_RecordsJsonAtTheMainMenu(benchmark::State& state) {
    MainMenuOnTheScreen();
    for (auto _ : state) benchmark::DoNotOptimize(StateJson("menu:Menu principal"));
    CloseGraph();
}
BENCHMARK(BM_RecordsJsonAtTheMainMenu)->Unit(benchmark::kMicrosecond);

void BM_ScreenUnchanged(benchmark::State& state) {
    MainMenuOnTheScreen();
    PresentedScreen shown;
    RememberPresented(shown);
    for (auto _ : state) benchmark::DoNotOptimize(ScreenChangedSince(shown));
    CloseGraph();
}
BENCHMARK(BM_ScreenUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace kovrel
