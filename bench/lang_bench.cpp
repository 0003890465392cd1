#include <benchmark/benchmark.h>

#include <string>

#include "lang/lang.h"
#include "lang/language.h"
#include "platform/dos.h"

namespace kovrel {

namespace {

// The language is chosen before the game starts: a switch is reading and indexing the catalogue
// (lang/en/kovrel.mo of the game folder), then back to French.
void BM_SwitchToEnglishAndBack(benchmark::State& state) {
    SetDosCurrentDirectory(KOVREL_GAME_DIR);
    std::string error;
    for (auto _ : state) {
        if (!SetLanguage("en", error)) state.SkipWithError(error.c_str());
        SetLanguage(French, error);
    }
}
BENCHMARK(BM_SwitchToEnglishAndBack);

// One text looked up, as the status line's are each time it is drawn: in French (its code page 437
// form) and in English (the catalogue's entry, then that form).
void BM_StatusLineText(benchmark::State& state) {
    SetDosCurrentDirectory(KOVREL_GAME_DIR);
    std::string error;
    SetLanguage(state.range(0) == 0 ? std::string(French) : "en", error);
    for (auto _ : state) benchmark::DoNotOptimize(Tr("Force : %s", 20));
    SetLanguage(French, error);
}
BENCHMARK(BM_StatusLineText)->Arg(0)->Arg(1)->ArgNames({"english"});

} // namespace

} // namespace kovrel
