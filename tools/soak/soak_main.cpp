// kovrel-soak: the whole program played by random input, or by computers only, for one seed; the
// game's records are checked at every moment the game hands over to the host.
//   kovrel-soak random SEED [PASSES]     random keys and clicks for PASSES wait-point passes
//   kovrel-soak computers SEED [GAMES]   computers only, GAMES games in a row
// Exit status 0 when the run held; 1 when a rule broke (the first time each did, on standard error,
// the run going on) or the program stood still (with the records); 2 for a wrong command line.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

#include "game/state_json.h"
#include "platform/dos.h"
#include "soak/soak_host.h"

namespace kovrel {

namespace {

std::optional<long> Number(std::string_view text) {
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < 0) return {};
    return value;
}

int Usage() {
    std::fprintf(stderr, "usage: kovrel-soak random|computers SEED [PASSES|GAMES]\n");
    return 2;
}

} // namespace

} // namespace kovrel

using namespace kovrel;

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) return Usage();
    SoakRun run;
    const std::string_view kind = argv[1];
    if (kind != "random" && kind != "computers") return Usage();
    run.kind = kind == "random" ? SoakKind::RandomInput : SoakKind::Computers;
    const auto seed = Number(argv[2]);
    const auto limit =
        argc == 4 ? Number(argv[3]) : std::optional<long>(run.kind == SoakKind::Computers ? 10 : 20000);
    if (!seed || !limit) return Usage();
    run.seed = static_cast<std::uint32_t>(*seed);
    run.passLimit = *limit;
    run.gameLimit = static_cast<int>(*limit);
    SetDosCurrentDirectory(KOVREL_GAME_DIR);
    try {
        const int code = RunSoak(run);
        std::printf("%s, exit code %d\n", SoakSummary(run).c_str(), code);
    } catch (const SoakFailure& failure) {
        run.broken.push_back({failure.what.rule,
                              SoakSummary(run) + ": " + failure.what.detail + "\nrecords: " + StateJson("")});
    }
    for (const RuleBreak& b : run.broken)
        std::fprintf(stderr, "BROKEN [%s] %s\n", b.rule.c_str(), b.detail.c_str());
    return run.broken.empty() ? 0 : 1;
}
