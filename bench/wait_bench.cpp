// What a pass of the game's loop costs the hosts at a wait point with the main menu on the screen: the
// recorder's state hash and the records' text, and the window's test of whether the picture changed;
// and a whole pass of an input box whose caret blinks, recorded into a file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "game/state_json.h"
#include "hosts/record/recorder.h"
#include "hosts/record/recording.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/screen_output.h"
#include "platform/video.h"
#include "records/records.h"
#include "ui/dialogs.h"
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

// With input set, the pointer moves before each hash, so the whole screen is digested again.
void BM_StateHashAtTheMainMenu(benchmark::State& state) {
    MainMenuOnTheScreen();
    SetRecordsDigest(StateJsonDigest);
    int x = 0;
    for (auto _ : state) {
        if (state.range(0) != 0) MouseDriverMotion(x ^= 1, 0);
        benchmark::DoNotOptimize(StateHash("menu:Menu principal"));
    }
    SetRecordsDigest({});
    CloseGraph();
}
BENCHMARK(BM_StateHashAtTheMainMenu)->ArgName("input")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RecordsJsonAtTheMainMenu(benchmark::State& state) {
    MainMenuOnTheScreen();
    for (auto _ : state) benchmark::DoNotOptimize(StateJson("menu:Menu principal"));
    CloseGraph();
}
BENCHMARK(BM_RecordsJsonAtTheMainMenu)->Unit(benchmark::kMicrosecond);

// The same with a record changed before each: the whole text is written again.
void BM_RecordsJsonChangedAtTheMainMenu(benchmark::State& state) {
    MainMenuOnTheScreen();
    for (auto _ : state) {
        ++Match.wind;
        benchmark::DoNotOptimize(StateJson("menu:Menu principal"));
    }
    CloseGraph();
}
BENCHMARK(BM_RecordsJsonChangedAtTheMainMenu)->Unit(benchmark::kMicrosecond);

void BM_ScreenUnchanged(benchmark::State& state) {
    MainMenuOnTheScreen();
    PresentedScreen shown;
    RememberPresented(shown);
    for (auto _ : state) benchmark::DoNotOptimize(ScreenChangedSince(shown));
    CloseGraph();
}
BENCHMARK(BM_ScreenUnchanged)->Unit(benchmark::kMicrosecond);

// A host whose every wait ends at the caret's next blink, as the window's does while nobody types: each
// pass of the input box's loop is one iteration. With cold set, the caches are emptied before each
// wait ends, as the rest of the desktop empties them in the third of a second between two blinks.
class BlinkingHost final : public Host {
  public:
    BlinkingHost(benchmark::State& state, bool cold) : state_(state), cold_(cold) {}
    void Poll() override {}
    void WaitPoint(std::string_view /*label*/) override {
        if (cold_ && running_) {
            state_.PauseTiming();
            for (std::size_t i = 0; i < other_.size(); i += 64) other_[i] = static_cast<char>(other_[i] + 1);
            state_.ResumeTiming();
        }
        running_ = state_.KeepRunning();
        if (!running_) PushCharacter(KeyEscape);
        clock_ += 333;
    }
    void Delay(unsigned milliseconds) override { clock_ += milliseconds; }
    void FlightStep() override {}
    std::uint32_t Milliseconds() override { return clock_; }

  private:
    benchmark::State& state_;
    bool cold_;
    bool running_ = false;
    std::uint32_t clock_ = 0;
    std::vector<char> other_ = std::vector<char>(std::size_t{32} << 20);
};

void BM_InputBoxBlinkRecorded(benchmark::State& state) {
    MainMenuOnTheScreen();
    SetRecordsDigest(StateJsonDigest);
    char path[] = "/tmp/kovrel-bench-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    {
        BlinkingHost blinking(state, state.range(0) != 0);
        RecordingHeader header;
        header.seed = 1;
        RecordingHost recorder(blinking, FileLogWriter(fd), header);
        RunOnHost(recorder, [] {
            InputBox("Nom du joueur", "Joueur 1 :", "Zoe", 12, false);
            return 0;
        });
    }
    ::close(fd);
    ::unlink(path);
    SetRecordsDigest({});
    CloseGraph();
}
BENCHMARK(BM_InputBoxBlinkRecorded)->ArgName("cold")->Arg(0)->Unit(benchmark::kMicrosecond);
// Emptying the caches takes far longer than a pass: a fixed count keeps the run short.
BENCHMARK(BM_InputBoxBlinkRecorded)->ArgName("cold")->Arg(1)->Iterations(500)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace kovrel
