#include "soak/soak_host.h"

#include <array>

#include "game/startup.h"
#include "platform/cp437.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse_driver.h"
#include "platform/random.h"
#include "records/records.h"
#include "soak/record_rules.h"
#include "ui/mouse.h"

namespace kovrel {

namespace {

// Virtual time as in the replay tool: a wait-point pass takes a millisecond, a flight step 1/1.92.
constexpr std::uint64_t TicksPerMs = 60 * FlightStepsPerFrame;
constexpr std::uint64_t TicksPerFlightStep = 1000;
constexpr std::uint64_t TicksPerMinute = 60 * 1000 * TicksPerMs;
// Longer than any round of eight computers takes: past it the program is taken to stand still.
constexpr std::uint64_t StillLimit = 4 * 60 * TicksPerMinute;

// ---- Random input ----

enum class Press {
    Character,    // code is a code page 437 character
    Extended,     // code is the scan code of an extended key
    AnyCharacter, // a character drawn from the whole code page
    CommandWord,  // one of the typed commands, as a player who knows them
};

struct RandomKey {
    Press press;
    std::uint8_t code;
    int weight;
};

// What a person at the game presses, and how often: the keys the game reads most, then the rest.
constexpr std::array<RandomKey, 24> RandomKeys = {{
    {Press::Character, KeyEnter, 14},    {Press::Character, KeyEscape, 3}, {Press::Extended, ScanUp, 8},
    {Press::Extended, ScanDown, 8},      {Press::Extended, ScanLeft, 8},   {Press::Extended, ScanRight, 8},
    {Press::Extended, ScanPgUp, 3},      {Press::Extended, ScanPgDn, 3},   {Press::Character, ' ', 4},
    {Press::Character, ';', 2},          {Press::Character, ':', 2},       {Press::Character, 's', 2},
    {Press::Character, 'S', 1},          {Press::Extended, ScanF1, 1},     {Press::Extended, ScanDel, 1},
    {Press::Extended, ScanIns, 1},       {Press::Extended, ScanHome, 1},   {Press::Extended, ScanEnd, 1},
    {Press::Character, KeyBackspace, 2}, {Press::Character, KeyTab, 1},    {Press::Character, 'K', 1},
    {Press::Character, 'M', 1},          {Press::AnyCharacter, 0, 10},     {Press::CommandWord, 0, 1},
}};

constexpr std::array<const char*, 4> CommandWords = {"mire", "vue", "tuer", "fournir"};

int Draw(SoakRun& run, int n) {
    return static_cast<int>(run.dice() % static_cast<std::uint32_t>(n));
}

int TotalWeight() {
    int total = 0;
    for (const RandomKey& k : RandomKeys) total += k.weight;
    return total;
}

void TypeCommandWord(SoakRun& run) {
    const std::string word = CommandWords[static_cast<std::size_t>(Draw(run, CommandWords.size()))];
    for (char c : word) PushCharacter(static_cast<std::uint8_t>(c));
    if (word != "fournir") PushCharacter(static_cast<std::uint8_t>('1' + Draw(run, 9)));
}

void PressRandomKey(SoakRun& run) {
    int pick = Draw(run, TotalWeight());
    const RandomKey* key = RandomKeys.data();
    while (pick >= key->weight) pick -= (key++)->weight;
    switch (key->press) {
    case Press::Character: PushCharacter(key->code); break;
    case Press::Extended: PushExtended(key->code); break;
    case Press::AnyCharacter: PushCharacter(static_cast<std::uint8_t>(1 + Draw(run, 255))); break;
    case Press::CommandWord: TypeCommandWord(run); break;
    }
}

// A click lasts one pass of the loop that sees it, as a quick one does.
void ClickSomewhere(SoakRun& run) {
    MouseDriverMotion(Draw(run, 640), Draw(run, 480));
    MouseDriverButtons(Draw(run, 8) == 0 ? 2 : 1);
    run.clickDown = true;
}

void RandomInputAt(SoakRun& run) {
    if (run.clickDown) {
        MouseDriverButtons(0);
        run.clickDown = false;
    }
    if (run.passes >= run.passLimit) throw ProgramExit{0};
    const int roll = Draw(run, 100);
    if (roll < 30 && KeyboardEmpty())
        PressRandomKey(run);
    else if (roll < 38)
        ClickSomewhere(run);
    else if (roll < 46)
        MouseDriverMotion(Draw(run, 640), Draw(run, 480));
}

// In the air and while the computer plays, now and then.
void RandomInputMeanwhile(SoakRun& run) {
    if (run.kind == SoakKind::RandomInput && Draw(run, 50) == 0 && KeyboardEmpty()) PressRandomKey(run);
}

// ---- Computers only ----

// The settings a person would make in the menus, made directly: the menus are the random run's part.
void SetUpComputerGames(SoakRun& run) {
    constexpr std::array<int, 4> targetChoices = {1000, 6, 0, -1};
    constexpr std::array<int, 3> sacrifices = {1, 3, 8};
    Options.lastPlayer = static_cast<std::int16_t>(1 + Draw(run, MaxPlayers - 1));
    Options.rounds = static_cast<std::int16_t>(1 + Draw(run, 10));
    Match.roundsLeft = Options.rounds; // as the menu's round count does
    Options.intelligence = static_cast<std::int16_t>(Draw(run, 3));
    Options.targetChoice = static_cast<std::int16_t>(targetChoices[static_cast<std::size_t>(Draw(run, 4))]);
    Options.sacrifice = static_cast<std::int16_t>(sacrifices[static_cast<std::size_t>(Draw(run, 3))]);
    for (Player& p : Players) p.human = 0;
    run.configured = true;
}

void Answer(std::uint8_t key) {
    if (KeyboardEmpty()) PushCharacter(key);
}

void ComputerGamesAt(SoakRun& run, std::string_view label) {
    if (label == "menu:Menu principal") {
        if (run.games >= run.gameLimit) throw ProgramExit{0};
        if (!run.configured) SetUpComputerGames(run);
        run.gameStarted = run.clock;
        Answer(KeyEnter); // "- Nouvelle partie"
    } else if (label == "title" || label == "key:eliminated" || label == "key:statistics") {
        Answer(' ');
    } else if (label == "message:Emplacement des joueurs" ||
               (label.starts_with("menu:") && label.ends_with(Dos(" tour terminé")))) {
        Answer(KeyEnter); // the positions are fine; go on with the game
    } else {
        throw SoakFailure{
            {"wait point", "the computers' game stopped at the wait point " + std::string(label)}};
    }
}

// Shots fired, from what the records count (which start again with each game that does not carry
// the results, and with each start of the program).
void CountShots(SoakRun& run) {
    int shots = 0;
    for (const Player& p : Players) shots += p.shots;
    if (shots > run.shotsSeen) run.shots += shots - run.shotsSeen;
    run.shotsSeen = shots;
}

// The machine as it is when the program is started again.
void RestartMachine() {
    ResetAllRecords();
    ResetMachine();
    ResetMouseWords();
}

std::string Minutes(std::uint64_t ticks) {
    return std::to_string(ticks / TicksPerMinute) + " minutes";
}

} // namespace

void SoakHost::Check(const char* where) {
    CountShots(run_);
    for (const RuleBreak& b : BrokenRecordRules(run_.kind == SoakKind::Computers)) {
        if (!run_.brokenRules.insert(b.rule).second) continue;
        run_.broken.push_back(
            {b.rule, SoakSummary(run_) + ", " + where + " after " + LastWaitPoint() + ": " + b.detail});
    }
    if (run_.clock - run_.lastWaitPoint > StillLimit)
        throw SoakFailure{{"standstill", "no wait point for " + Minutes(StillLimit) + " of play"}};
    if (run_.kind == SoakKind::Computers && run_.configured && run_.clock - run_.gameStarted > StillLimit)
        throw SoakFailure{{"endless game", "game " + std::to_string(run_.games + 1) +
                                               " has not ended after " + Minutes(StillLimit) + " of play"}};
}

std::string SoakHost::LastWaitPoint() const {
    return lastLabel_.empty() ? "no wait point" : "the wait point " + Utf8FromCp437(lastLabel_);
}

void SoakHost::WaitPoint(std::string_view label) {
    run_.clock += TicksPerMs;
    run_.lastWaitPoint = run_.clock;
    ++run_.passes;
    Check("at a wait point");
    // The table after the last round (the options menu shows it during a game too).
    if (label == "key:statistics" && lastLabel_ != label && Match.roundsLeft == 0) ++run_.games;
    lastLabel_ = std::string(label);
    if (run_.kind == SoakKind::Computers)
        ComputerGamesAt(run_, label);
    else
        RandomInputAt(run_);
}

void SoakHost::Delay(unsigned milliseconds) {
    run_.clock += milliseconds * TicksPerMs;
    Check("after a pause");
}

void SoakHost::FlightStep() {
    run_.clock += TicksPerFlightStep;
    Check("in a flight");
    if (++flightSteps_ < FlightStepsPerFrame) return;
    flightSteps_ = 0;
    RandomInputMeanwhile(run_);
}

std::uint32_t SoakHost::Milliseconds() {
    return static_cast<std::uint32_t>(run_.clock / TicksPerMs);
}

void SoakHost::PollPoint() {
    Check("at the computer's key poll");
    RandomInputMeanwhile(run_);
}

int RunSoak(SoakRun& run) {
    run.dice.seed(run.seed);
    SetTextEcho(TextEcho::Off);
    SetFixedSeed(true, run.seed);
    SoakHost host(run);
    SetHost(&host);
    struct Restore {
        ~Restore() { SetHost(nullptr); }
    } restore;
    // A random player quits now and then: the program is started again until the passes are spent.
    int code = 0;
    do {
        RestartMachine();
        ++run.lives;
        code = KovrelMain();
    } while (run.kind == SoakKind::RandomInput && run.passes < run.passLimit);
    if (run.kind == SoakKind::Computers && run.games < run.gameLimit)
        throw SoakFailure{
            {"program end", "the program ended by itself during game " + std::to_string(run.games + 1)}};
    return code;
}

std::string SoakSummary(const SoakRun& run) {
    return std::string(run.kind == SoakKind::Computers ? "computers" : "random") + " seed " +
           std::to_string(run.seed) + ": " + std::to_string(run.lives) + " starts, " +
           std::to_string(run.passes) + " passes, " + std::to_string(run.games) + " games, " +
           std::to_string(run.shots) + " shots, " + std::to_string(run.clock / TicksPerMs / 1000) +
           " s of play";
}

} // namespace kovrel
