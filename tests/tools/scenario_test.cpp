// The scenario runner: the facts' language on a small set of records, and whole runs that must fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "hosts/script/script_host.h"
#include "support/case_name.h"
#include "support/mini_json.h"
#include "support/scenario.h"
#include "support/scenario_facts.h"
#include "support/temp_folder.h"

namespace kovrel {

// A failure as the runner reports it, for gtest's messages.
void PrintTo(const ScenarioFailure& f, std::ostream* os) {
    *os << "line " << f.line << ": " << f.message;
}

namespace {

// Three player records of which two are in the game.
constexpr const char* Records = R"({
  "players": [{"name": "Ana", "health": 0, "x": 635, "shots": 3},
              {"name": "Joueur 2", "health": 40, "x": 10, "shots": 4},
              {"name": "Joueur 3", "health": 100, "x": 0, "shots": 0}],
  "options": {"lastPlayer": 1, "rounds": 2},
  "match": {"currentPlayer": 1},
  "menus": {"NumberItems": [{"text": "1", "enabled": 0}, {"text": "2", "enabled": 1},
                            {"text": "Annuler", "enabled": 1}]},
  "wait": "turn:2"
})";

struct FactCase {
    const char* name;
    const char* fact;  // what follows expect
    const char* found; // empty: the fact holds
};

// lastPlayer is 1, so players holds items 0 and 1 and Joueur 3 must not count: the shots add up to
// 3 + 4 = 7, and health > 0 leaves only Joueur 2 although Joueur 3 has 100. The x case works out
// as (635 + 10) % 640 = 5. A range on the right stands for a list, and a number equals its text,
// so 1..2 matches "1" and "2".
constexpr FactCase FactCases[] = {
    {"FieldOfARecord", "match.currentPlayer = 1", ""},
    {"FieldThatDiffers", "options.rounds = 3", "found 2"},
    {"PlayersAreThoseInTheGame", "count of players = 2", ""},
    {"SumOverThePlayers", "sum of players.shots = 7", ""},
    {"IndexFromARecord", "players[match.currentPlayer].name = \"Joueur 2\"", ""},
    {"ArithmeticAsTheGameDoes", "(players[0].x + 10) % 640 = 5", ""},
    {"Filter", "count of players where health > 0 = 1", ""},
    {"FilterOnTheItemItself", "count of players.x where it < 100 = 1", ""},
    {"NumberAndItsText", "menus.NumberItems[0..1].text = 1..2", ""},
    {"ListWithARangeAndAText", "menus.NumberItems.text = 1..2, \"Annuler\"", ""},
    {"ListsDifferInLength", "menus.NumberItems.text = 1..2", "found [\"1\", \"2\", \"Annuler\"]"},
    {"Every", "every menus.NumberItems.enabled = 1", "item 0 of [0, 1, 1] is 0"},
    {"In", "players[1].health in 1..50", ""},
    {"Starting", "count of players.name starting \"Joueur\" = 1", ""},
    {"TextAgainstText", "wait = \"turn:1\"", "found \"turn:2\""},
    {"PlayerOutsideTheGame", "players[2].health = 100", "players has no item 2 (it has 2)"},
    {"UnknownField", "match.curentPlayer = 1", "match has no field curentPlayer"},
    {"UnknownName", "rounds = 2", "nothing is called rounds"},
    {"StatusOnlyAtTheEnd", "status = 0", "the status is known only at the end"},
    {"OrderOnTexts", "wait > 1", "the left side is not a number: \"turn:2\""},
};

class Facts : public ::testing::TestWithParam<FactCase> {};

TEST_P(Facts, HoldOrSayWhatWasFound) {
    const FactCase& c = GetParam();
    const std::optional<JsonValue> state = ParseJson(Records);
    ASSERT_TRUE(state);
    std::string error;
    // Parsing has to succeed even for the cases that expect a message: an unknown name or field is
    // found only when the fact meets the records.
    const std::optional<Fact> fact = ParseFact(c.fact, false, error);
    ASSERT_TRUE(fact) << error;
    const std::vector<std::string> labels;
    std::map<std::string, JsonValue> kept;
    // The moment holds pointers to the locals above, which must outlive the check. The labels and
    // kept values are empty, so the names in these facts can come from Records alone.
    FactMoment moment{&*state, &labels, &kept, {}, {}};
    EXPECT_EQ(CheckFact(*fact, moment), c.found);
}

INSTANTIATE_TEST_SUITE_P(ScenarioFacts, Facts, ::testing::ValuesIn(FactCases), CaseName);

TEST(ScenarioFacts, UnreadableFactsSayWhy) {
    // The first element is spelled std::pair to fix the type of the list; the others are bare
    // braces, from which no type could be deduced.
    for (const auto& [text, why] :
         {std::pair{"match.currentPlayer", "a comparison (=, !=, <, <=, >, >=, in) expected at the end"},
          {"players[0 = 1", "']' expected before '='"},
          {"wait = \"turn:1", "a text lacks its closing quote"},
          {"sum of = 1", "a value expected before '='"},
          {"x = 1 2", "unexpected '2'"}}) {
        std::string error;
        EXPECT_FALSE(ParseFact(text, false, error)) << text;
        EXPECT_EQ(error, why) << text;
    }
}

// From the title to the main menu and out through the quit question.
constexpr const char* ToTheMenuAndOut = "key x\nawait menu:Menu principal\n";
// Starts at the main menu: Esc raises the quit question, and Left then Enter answer it so that the
// program ends.
constexpr const char* Out = "key Esc\nawait message:Quitter\nkey Left\nkey Enter\n";

struct RunCase {
    const char* name;
    std::string scenario;
    std::vector<ScenarioFailure> failures;
};

const RunCase RunCases[] = {
    {"AllHold",
     std::string(ToTheMenuAndOut) + "keep start = options.rounds\nexpect wait = \"menu:Menu principal\"\n" +
         Out + "at the end\nexpect options.rounds = start\nexpect labels[1] = \"message:Quitter Kovrel ?\"\n",
     {}},
    {"AFactThatDoesNotHold",
     std::string(ToTheMenuAndOut) + "expect options.rounds = 3\n" + Out,
     {{3, "expect options.rounds = 3: found 2"}}},
    {"WheneverAtTheWaitPointsItNames",
     "whenever menu: expect wait = \"menu:Options\"\n" + std::string(ToTheMenuAndOut) + Out,
     {{1, "whenever menu: expect wait = \"menu:Options\" (at menu:Menu principal): found \"menu:Menu "
          "principal\""}}},
    {"FactsAfterTheProgramEndedAreNotReached",
     std::string(ToTheMenuAndOut) + Out + "await menu:\nexpect wait = 1\n",
     {{8, "not reached: the run ended with status 4 before it"},
      {0, "the program ended with status 4: an await found nothing to wait for"}}},
    {"TheScriptRunningOutFails",
     ToTheMenuAndOut,
     {{0, "the program ended with status 3: the script ran out while the program still ran"}}},
    {"AStatusStatedAtTheEnd", std::string(ToTheMenuAndOut) + "at the end\nexpect status = 3\n", {}},
    {"RepeatedKeys",
     std::string(ToTheMenuAndOut) +
         "key Down 9 times\nkey Enter\nawait message:Quitter\nexpect wait = \"message:Quitter Kovrel ?\"\n" +
         "key Left\nkey Enter\n",
     {}},
};

class Runs : public ::testing::TestWithParam<RunCase> {};

TEST_P(Runs, ReportEveryFactThatFails) {
    const RunCase& c = GetParam();
    const TempFolder out("scenario");
    const ScenarioRun run = RunScenario(c.scenario, out.path);
    // Compares whole lists, so a missing, extra or misplaced failure shows up; PrintTo makes the
    // difference readable.
    EXPECT_EQ(run.failures, c.failures);
}

INSTANTIATE_TEST_SUITE_P(ScenarioRunner, Runs, ::testing::ValuesIn(RunCases), CaseName);

TEST(ScenarioRunner, UnreadableLinesStopTheRunBeforeItStarts) {
    const TempFolder out("scenario");
    const ScenarioRun run = RunScenario("seed x\nkey Nowhere\nexpect 1 =\nat the end\nkey x\n", out.path);
    EXPECT_EQ(run.status, ScriptUnreadable);
    EXPECT_EQ(run.failures,
              (std::vector<ScenarioFailure>{{1, "the seed is a number"},
                                            {2, "unknown key name 'Nowhere'"},
                                            {3, "cannot read this fact: a value expected at the end"},
                                            {5, "only expect and keep may follow 'at the end'"}}));
}

TEST(ScenarioRunner, EachCheckLeavesTheRecordsItSaw) {
    const TempFolder out("scenario");
    const ScenarioRun run =
        RunScenario(std::string(ToTheMenuAndOut) + "expect options.rounds = 2\n" + Out, out.path);
    EXPECT_TRUE(run.failures.empty());
    // The 3 matches the line of the expect, after the two lines that lead to the menu; it is no
    // count of checks, as there is only one.
    const std::filesystem::path check = out.path / "check-3.json";
    ASSERT_TRUE(std::filesystem::exists(check));
    const auto state = ParseJson(FileText(check));
    ASSERT_TRUE(state);
    // The file shows the moment of the check, before Out brought up the quit question.
    EXPECT_EQ((*state)["wait"].text, "menu:Menu principal");
}

} // namespace

} // namespace kovrel
