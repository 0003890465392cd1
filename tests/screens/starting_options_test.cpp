#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <ostream>
#include <string>

#include "battlefield/tanks.h"
#include "hosts/script/script_host.h"
#include "platform/at.h"
#include "platform/cp437.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "records/records.h"
#include "screens/starting_options.h"
#include "support/case_name.h"
#include "support/dialog_harness.h"
#include "support/forwarding_host.h"
#include "support/replay_runner.h"
#include "support/screen_text.h"
#include "ui/menus.h"

namespace kovrel {

namespace {

// Answers the help window (and its missing-file message) so that F1 can be scripted whatever the
// help viewer shows.
class HelpAnsweringHost final : public ForwardingHost {
  public:
    using ForwardingHost::ForwardingHost;
    void WaitPoint(std::string_view label) override {
        if (KeyboardEmpty() && label.starts_with("key:help")) PushCharacter(' ');
        if (KeyboardEmpty() && label.starts_with("message:Erreur")) PushCharacter(KeyEnter);
        ForwardingHost::WaitPoint(label);
    }
};

// The screen run as the main menu runs it, on fresh menu arrays; `before` may change the records or
// draw on the cleared screen, `after` runs once the screen has closed.
DialogRun RunOptions(
    const std::string& script, const std::function<void()>& before = [] {},
    const std::function<void()>& after = [] {}) {
    return RunDialog(script, [&] {
        HelpAnsweringHost host(CurrentHost());
        UnderHost(host, [&] {
            FillMenuItems();
            ClearViewPort();
            before();
            StartingOptionsScreen();
            ClearViewPort();
            after();
        });
    });
}

std::string Repeat(const std::string& line, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += line + "\n";
    return s;
}

std::string Moves(int from, int to) {
    return to > from ? Repeat("key Down", to - from) : Repeat("key Up", from - to);
}

constexpr const char* AtOptions = "await menu:Options de départ\n";

// With the menu pointer on entry `from`: open line `entry`, whose list starts on `k`, and choose `j`.
std::string Choose(int from, int entry, int k, int j) {
    return std::string(AtOptions) + Moves(from, entry) + "key Enter\nawait list:\n" + Moves(k, j) +
           "key Enter\n" + AtOptions;
}

// The pointer off every line, so that all of them show their own colour, then the screen.
std::string DumpMenu(const std::string& name) {
    return std::string(AtOptions) + "mouse 5 5\nwait 200\ndump " + name + "\n";
}

// The pointer on the start of line L.
std::string PointAt(int entry) {
    return "mouse 72 " + std::to_string(132 + 20 * entry) + "\nwait 200\n";
}

// Line L of the options menu as the screen shows it.
std::string MenuLine(const ScreenBytes& screen, int entry, int colour = LightGreen) {
    return TextOn(screen, 70, 130 + 20 * entry, colour);
}

void ExpectNumberItemsRestored() {
    for (int i = 0; i < NumberItems.size(); ++i) {
        EXPECT_EQ(NumberItems[i].text, std::to_string(i + 1)) << "entry " << i;
        EXPECT_EQ(NumberItems[i].enabled, 1) << "entry " << i;
    }
}

const std::array<const char*, 8> DefaultLines = {
    "- Crédits de départ : 1000",
    "- Position de départ : Aléatoire",
    "- Terrain : Assez accidenté",
    "Intelligence artificielle :",
    "- Sélection des joueurs : Tire svt sur les ordinateurs",
    "- Intelligence : Intelligent",
    "- Sacrifice pour la patrie : Si ça vaut le coup",
    "Ok",
};

class StartingOptions : public ::testing::Test {
  protected:
    void TearDown() override { SetMenuLayout(100, 80, 60, 20); }
};

TEST_F(StartingOptions, ShowsTheCurrentValuesAgainOnTheNextVisit) {
    const std::string script = DumpMenu("first.bin") + PointAt(0) + "key Enter\nawait list:1000\n" +
                               Moves(1, 3) + "key Enter\n" + Choose(0, 5, 0, 1) + "key Esc\n" +
                               DumpMenu("second.bin") + "key Esc\n";
    const DialogRun run = RunDialog(script, [] {
        FillMenuItems();
        for (int visit = 0; visit < 2; ++visit) {
            ClearViewPort();
            StartingOptionsScreen();
        }
    });
    ASSERT_EQ(run.status, 0);
    const ScreenBytes first = run.Dump("first.bin"), second = run.Dump("second.bin");
    EXPECT_EQ(TextOn(first, 252, 70, LightCyan), "Options de départ");
    for (int entry = 0; entry < 8; ++entry)
        EXPECT_EQ(MenuLine(first, entry, entry == 3 ? LightGray : LightGreen), At(DefaultLines, entry));
    EXPECT_EQ(MenuLine(second, 0), "- Crédits de départ : 3000");
    EXPECT_EQ(MenuLine(second, 5), "- Intelligence : Moyen");
    for (int entry : {1, 2, 4, 6}) EXPECT_EQ(MenuLine(second, entry), At(DefaultLines, entry));
    EXPECT_EQ(Options.startCredits, 3000);
    EXPECT_EQ(Options.intelligence, 1);
}

// What a line's list stores; the options not named keep their defaults.
struct Stored {
    int startCredits = 1000, randomStart = 1, roughness = 20, roughnessA = 40, roughnessB = 40,
        targetChoice = 6, intelligence = 0, sacrifice = 3;
};

struct LineCase {
    const char* name;
    int entry;
    const char* current; // the list's title: the value the line shows
    int k, j;            // the item the list starts on, the one chosen
    const char* line;    // the line's text afterwards
    Stored stored;
};

Stored With(const std::function<void(Stored&)>& change) {
    Stored s;
    change(s);
    return s;
}

const LineCase LineCases[] = {
    {"CreditsZero", 0, "1000", 1, 0, "- Crédits de départ : 0", With([](Stored& s) { s.startCredits = 0; })},
    {"CreditsSame", 0, "1000", 1, 1, "- Crédits de départ : 1000", {}},
    {"Credits5000", 0, "1000", 1, 5, "- Crédits de départ : 5000",
     With([](Stored& s) { s.startCredits = 5000; })},
    {"PositionFixed", 1, "Aléatoire", 0, 1, "- Position de départ : Déterminée",
     With([](Stored& s) { s.randomStart = 0; })},
    {"PositionRandom", 1, "Aléatoire", 0, 0, "- Position de départ : Aléatoire", {}},
    {"TerrainVeryRough", 2, "Assez accidenté", 1, 0, "- Terrain : Très accidenté", With([](Stored& s) {
         s.roughness = 50;
         s.roughnessA = 20;
         s.roughnessB = 30;
     })},
    {"TerrainRough", 2, "Assez accidenté", 1, 1, "- Terrain : Assez accidenté", {}},
    {"TerrainGentle", 2, "Assez accidenté", 1, 2, "- Terrain : Peu accidenté", With([](Stored& s) {
         s.roughness = 10;
         s.roughnessA = 500;
         s.roughnessB = 500;
     })},
    {"TargetComputersAlways", 4, "Tire svt sur les ordinateurs", 1, 0,
     "- Sélection des joueurs : Tire tjrs sur les ordinateurs",
     With([](Stored& s) { s.targetChoice = 1000; })},
    {"TargetComputersOften",
     4,
     "Tire svt sur les ordinateurs",
     1,
     1,
     "- Sélection des joueurs : Tire svt sur les ordinateurs",
     {}},
    {"TargetPlayersAlways", 4, "Tire svt sur les ordinateurs", 1, 2,
     "- Sélection des joueurs : Tire tjrs sur les joueurs", With([](Stored& s) { s.targetChoice = 0; })},
    {"TargetAny", 4, "Tire svt sur les ordinateurs", 1, 3, "- Sélection des joueurs : Indifférent",
     With([](Stored& s) { s.targetChoice = -1; })},
    {"Intelligent", 5, "Intelligent", 0, 0, "- Intelligence : Intelligent", {}},
    {"Average", 5, "Intelligent", 0, 1, "- Intelligence : Moyen",
     With([](Stored& s) { s.intelligence = 1; })},
    {"Dumb", 5, "Intelligent", 0, 2, "- Intelligence : Vraiment con",
     With([](Stored& s) { s.intelligence = 2; })},
    {"SacrificeForNothing", 6, "Si ça vaut le coup", 1, 0, "- Sacrifice pour la patrie : Pour un rien",
     With([](Stored& s) { s.sacrifice = 1; })},
    {"SacrificeWorthIt",
     6,
     "Si ça vaut le coup",
     1,
     1,
     "- Sacrifice pour la patrie : Si ça vaut le coup",
     {}},
    {"SacrificeNever", 6, "Si ça vaut le coup", 1, 2, "- Sacrifice pour la patrie : Ca va pas, non !?",
     With([](Stored& s) { s.sacrifice = 8; })},
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class StartingOptionsLines : public ::testing::TestWithParam<LineCase> {
  protected:
    void TearDown() override { SetMenuLayout(100, 80, 60, 20); }
};

TEST_P(StartingOptionsLines, ListOverTheValueStoresTheChoiceAndRewritesTheLine) {
    const LineCase& c = GetParam();
    const std::string script = std::string(AtOptions) + Moves(0, c.entry) +
                               "key Enter\nawait list:" + c.current + "\ndump list.bin\n" + Moves(c.k, c.j) +
                               "key Enter\n" + DumpMenu("after.bin") + "key Esc\n";
    const DialogRun run = RunOptions(script);
    ASSERT_EQ(run.status, 0);

    // The list's header stands over the value at the end of the line, 5 pixels right of it.
    const std::string before = At(DefaultLines, c.entry);
    const std::string value = c.current;
    const int valueX = 70 + 8 * static_cast<int>(Dos(before).size() - Dos(value).size());
    EXPECT_EQ(TextOn(run.Dump("list.bin"), valueX + 5, 130 + 20 * c.entry, LightCyan), value);

    const ScreenBytes after = run.Dump("after.bin");
    EXPECT_EQ(MenuLine(after, c.entry), c.line); // nothing of a longer old value is left
    EXPECT_EQ(Utf8FromCp437(StartOptionItems[c.entry].text), c.line);
    const Stored& s = c.stored;
    EXPECT_EQ(Options.startCredits, s.startCredits);
    EXPECT_EQ(Options.randomStart, s.randomStart);
    EXPECT_EQ(Options.roughness, s.roughness);
    EXPECT_EQ(Options.roughnessA, s.roughnessA);
    EXPECT_EQ(Options.roughnessB, s.roughnessB);
    EXPECT_EQ(Options.targetChoice, s.targetChoice);
    EXPECT_EQ(Options.intelligence, s.intelligence);
    EXPECT_EQ(Options.sacrifice, s.sacrifice);
    ExpectNumberItemsRestored();
}

INSTANTIATE_TEST_SUITE_P(StartingOptions, StartingOptionsLines, ::testing::ValuesIn(LineCases), CaseName);

// A list opened on a value set before shows it as its title and starts on it.
TEST_F(StartingOptions, ListsStartOnTheValueSet) {
    struct Case {
        int entry;
        std::function<void()> set;
        const char* title;
    };
    const Case cases[] = {
        {0, [] { Options.startCredits = 4000; }, "4000"},
        {1, [] { Options.randomStart = 0; }, "Déterminée"},
        {2, [] { Options.roughness = 10; }, "Peu accidenté"},
        {4, [] { Options.targetChoice = -1; }, "Indifférent"},
        {5, [] { Options.intelligence = 2; }, "Vraiment con"},
        {6, [] { Options.sacrifice = 8; }, "Ca va pas, non !?"},
    };
    for (const Case& c : cases) {
        // Enter at once chooses the item the list starts on: the value stays.
        const std::string script = std::string(AtOptions) + Moves(0, c.entry) +
                                   "key Enter\nawait list:" + c.title + "\nkey Enter\n" + AtOptions +
                                   "key Esc\n";
        const DialogRun run = RunOptions(script, c.set);
        ASSERT_EQ(run.status, 0) << c.title;
        EXPECT_NE(Utf8FromCp437(StartOptionItems[c.entry].text).find(c.title), std::string::npos) << c.title;
    }
}

TEST_F(StartingOptions, PositionChangeAloneClearsThePlacedTanks) {
    struct Case {
        int randomStart, chosen, tanksPlaced;
    };
    for (const Case c : {Case{1, 0, 1}, Case{1, 1, 0}, Case{0, 1, 1}, Case{0, 0, 0}}) {
        const int k = c.randomStart == 1 ? 0 : 1;
        const DialogRun run = RunOptions(Choose(0, 1, k, c.chosen) + "key Esc\n", [&] {
            Options.randomStart = static_cast<std::uint8_t>(c.randomStart);
            Match.tanksPlaced = 1;
        });
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(Options.randomStart, c.chosen == 0 ? 1 : 0);
        EXPECT_EQ(Match.tanksPlaced, c.tanksPlaced)
            << "randomStart " << c.randomStart << ", chose " << c.chosen;
    }
}

TEST_F(StartingOptions, TheHeadingIsPassedOverAndCannotBeChosen) {
    // The arrows stop the pointer on the heading; Enter there waits until an arrow replaces it.
    const std::string script =
        std::string(AtOptions) + Moves(0, 3) + "key Enter\nwait 500\ndump heading.bin\n" + AtOptions +
        "key Down\nkey Enter\nawait list:Tire svt\nkey Down\nkey Enter\n" + AtOptions + "key Esc\n";
    const DialogRun run = RunOptions(script);
    ASSERT_EQ(run.status, 0);
    const ScreenBytes heading = run.Dump("heading.bin");
    EXPECT_EQ(MenuLine(heading, 3, LightGray), "Intelligence artificielle :");
    EXPECT_EQ(MenuLine(heading, 0), DefaultLines[0]);
    EXPECT_EQ(Options.targetChoice, 0);
}

TEST_F(StartingOptions, OkAndEscLeaveKeepingTheChanges) {
    for (const char* leave : {"key Up\nkey Enter\n", "key Esc\n"}) {
        // The menu opens again on the credits line: Up wraps to "Ok".
        const DialogRun run = RunOptions(Choose(0, 0, 1, 5) + leave);
        ASSERT_EQ(run.status, 0) << leave;
        EXPECT_EQ(Options.startCredits, 5000) << leave;
    }
}

TEST_F(StartingOptions, HelpReturnsToTheMenuOnTheSameEntry) {
    // The terrain line chosen last, F1 leaves the pointer on it: Enter alone opens its list again.
    const std::string script = Choose(0, 2, 1, 2) + "key F1\n" + AtOptions + "wait 200\ndump back.bin\n" +
                               "key Enter\nawait list:Peu accidenté\nkey Up\nkey Enter\n" + AtOptions +
                               "key Esc\n";
    // A mark outside the frame, which the menu never draws over: gone once the help has been shown.
    const DialogRun run = RunOptions(script, [] { PutPixel(10, 470, White); });
    ASSERT_EQ(run.status, 0);
    const ScreenBytes back = run.Dump("back.bin");
    EXPECT_EQ(PixelAt(back, 10, 470), Black);
    EXPECT_EQ(MenuLine(back, 2, LightCyan), "- Terrain : Peu accidenté");
    for (int entry : {0, 1, 4, 5, 6, 7}) EXPECT_EQ(MenuLine(back, entry), At(DefaultLines, entry));
    EXPECT_EQ(Options.roughness, 20);
}

TEST_F(StartingOptions, TheMainMenuLayoutComesBack) {
    int chosen = 99;
    const DialogRun run = RunOptions(
        std::string(AtOptions) + "key Esc\nawait menu:Menu principal\nwait 1\n" +
            "dump main.bin\nkey Enter\n",
        [] {}, [&] { chosen = MenuBox("Menu principal", "", MainMenuItems, 9, 0); });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(MenuMargin, 100);
    EXPECT_EQ(MenuItemLeft, 80);
    EXPECT_EQ(MenuItemTop, 60);
    EXPECT_EQ(MenuItemStep, 20);
    const ScreenBytes main = run.Dump("main.bin");
    EXPECT_EQ(TextOn(main, 180, 160, LightCyan), "- Nouvelle partie");
    EXPECT_EQ(TextOn(main, 180, 180, LightGreen), "- Nombre de joueurs : 2");
    EXPECT_EQ(PixelAt(main, 100, 240), Red);
    ExpectNumberItemsRestored();
}

// A whole game: fixed start positions chosen in the options, then each tank placed with a click.
TEST(StartingOptionsWholeGame, FixedPositionsArePlacedWithClicks) {
    constexpr int FirstX = 200, SecondX = 450;
    const std::string script =
        "key x\nawait menu:Menu principal\n" + Repeat("key Down", 6) + "key Enter\n" + AtOptions +
        "key Down\nkey Enter\nawait list:Aléatoire\nkey Down\nkey Enter\n" + AtOptions +
        "key Esc\nawait menu:Menu principal\n" + Repeat("key Up", 6) + "key Enter\nawait place:1\nclick " +
        std::to_string(FirstX) + " 300\nawait place:2\nclick " + std::to_string(SecondX) +
        " 100\nawait message:Emplacement\nkey Enter\nawait turn:\n";
    EXPECT_EQ(RunReplay(script), ScriptRanOut); // the game goes on at the first turn
    EXPECT_EQ(Options.randomStart, 0);
    EXPECT_EQ(Utf8FromCp437(StartOptionItems[1].text), "- Position de départ : Déterminée");
    EXPECT_EQ(Match.tanksPlaced, 1);
    EXPECT_EQ(Players[0].x, FirstX);
    EXPECT_EQ(Players[1].x, SecondX);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Players[i].y, TankRestRow(Players[i].x)) << "player " << i + 1;
    EXPECT_EQ(MenuMargin, 100);
}

} // namespace

} // namespace kovrel
