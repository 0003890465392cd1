// The settings a game starts with: their line of text, the game started with them, what a change
// reports, and a recorded game that notes them.
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "game/startup.h"
#include "platform/cp437.h"
#include "records/records.h"
#include "support/recording_runner.h"
#include "support/replay_runner.h"
#include "support/temp_folder.h"

namespace kovrel {

namespace {

// Three players, the second played by the computer, and every option away from its default.
const std::string Kept = "players=3 rounds=4 cumulate=1 credits=2 position=1 terrain=0 targets=3 "
                         "intelligence=2 sacrifice=0 humans=10111111 "
                         "names=Hélène,Zoé%20B,Joueur%203,a%2Cb%3Dc%25,Joueur%205,Joueur%206,Joueur%207,";

// The game started with settings while the object lives; then the defaults again.
struct StartedWith {
    explicit StartedWith(const std::string& text) {
        std::string error;
        EXPECT_TRUE(StartWithSettingsText(text, error)) << error;
    }
    ~StartedWith() { SetSettingsAtStart({}); }
    StartedWith(const StartedWith&) = delete;
    StartedWith& operator=(const StartedWith&) = delete;
};

const std::string ToMenuAndQuit = std::string("key Space\n") + QuitFromMainMenu;

TEST(Settings, TheTextReadsBackAsItWasWritten) {
    std::string error;
    const auto settings = ReadSettingsText(Kept, error);
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(settings->lastPlayer, 2);
    EXPECT_EQ(settings->names[0], Dos("Hélène"));
    EXPECT_EQ(settings->names[1], "Zo\x82 B");
    EXPECT_EQ(settings->names[3], "a,b=c%");
    EXPECT_EQ(settings->names[7], "");
    EXPECT_FALSE(settings->human[1]);
    EXPECT_EQ(SettingsText(*settings), Kept);
    // A word of a later program is left alone, and the order of the words does not matter.
    const auto reordered =
        ReadSettingsText("later=1 " + Kept.substr(Kept.find("rounds")) + " players=3", error);
    ASSERT_TRUE(reordered) << error;
    EXPECT_EQ(SettingsText(*reordered), Kept);
}

TEST(Settings, ATextTheMenusCouldNotHaveSetIsRefused) {
    // Kept with one word replaced (or, with an empty replacement, left out).
    const auto with = [](const std::string& key, const std::string& word) {
        const std::size_t at = Kept.find(key + "=");
        const std::size_t end = std::min(Kept.find(' ', at), Kept.size());
        return Kept.substr(0, at) + word + Kept.substr(end);
    };
    struct Case {
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {with("rounds", ""), "pas de « rounds »"},
        {Kept + " players=2", "« players » deux fois"},
        {Kept + " players", "un mot sans « = »"},
        {with("players", "players=1"), "« players » : une valeur"},
        {with("players", "players=9"), "« players » : une valeur"},
        {with("rounds", "rounds=11"), "« rounds »"},
        {with("rounds", "rounds=4x"), "« rounds »"},
        {with("cumulate", "cumulate=2"), "« cumulate »"},
        {with("credits", "credits=6"), "« credits »"},
        {with("position", "position=2"), "« position »"},
        {with("targets", "targets=-1"), "« targets »"},
        {with("humans", "humans=1011111"), "« humans »"},
        {with("humans", "humans=1011111x"), "« humans »"},
        {with("names", "names=a,b,c,d,e,f,g"), "« names »"},
        {with("names", "names=a,b,c,d,e,f,g,h,i"), "« names »"},
        {with("names", "names=Joueur%20numéro,b,c,d,e,f,g,h"), "« names »"}, // 13 characters
        {with("names", "names=a€,b,c,d,e,f,g,h"), "« names »"},              // not in code page 437
        {with("names", "names=a%2,b,c,d,e,f,g,h"), "« names »"},
        {with("names", "names=a%G1,b,c,d,e,f,g,h"), "« names »"},
        {with("names", "names=a%09,b,c,d,e,f,g,h"), "« names »"}, // a control character
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadSettingsText(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
    }
}

// The players, the options and their menu lines are as if chosen in the menus; the starting credits
// reach the players although results are carried over.
TEST(Settings, TheGameStartsWithThemAndShowsThem) {
    {
        const StartedWith started(Kept);
        ASSERT_EQ(RunReplay(ToMenuAndQuit), 0);
    }
    EXPECT_EQ(SettingsText(CurrentSettings()), Kept);
    EXPECT_EQ(Players[0].name, Dos("Hélène"));
    EXPECT_EQ(Players[1].human, 0);
    EXPECT_EQ(Players[2].credits, 2000);
    EXPECT_EQ(Options.roughness, 50);
    EXPECT_EQ(Options.roughnessB, 30);
    EXPECT_EQ(Options.targetChoice, -1);
    EXPECT_EQ(MainMenuItems[1].text, "- Nombre de joueurs : 3");
    EXPECT_EQ(MainMenuItems[7].text, "- Nombre de tours : 4");
    EXPECT_EQ(StartOptionItems[0].text, Dos("- Crédits de départ : 2000"));
    EXPECT_EQ(StartOptionItems[1].text, Dos("- Position de départ : Déterminée"));
    EXPECT_EQ(StartOptionItems[2].text, Dos("- Terrain : Très accidenté"));
    EXPECT_EQ(StartOptionItems[4].text, Dos("- Sélection des joueurs : Indifférent"));
    EXPECT_EQ(StartOptionItems[5].text, Dos("- Intelligence : Vraiment con"));
    EXPECT_EQ(StartOptionItems[6].text, Dos("- Sacrifice pour la patrie : Pour un rien"));

    // Without them, the game's defaults.
    ASSERT_EQ(RunReplay(ToMenuAndQuit), 0);
    EXPECT_EQ(Players[0].name, "Joueur 1");
    EXPECT_EQ(StartOptionItems[2].text, Dos("- Terrain : Assez accidenté"));
}

TEST(Settings, AChangeIsReportedOnceAndOnlyAfterTheStart) {
    const StartedWith started("");
    EXPECT_FALSE(SettingsChanged()) << "before the game started";
    ASSERT_EQ(RunReplay(ToMenuAndQuit), 0);
    EXPECT_FALSE(SettingsChanged()) << "nothing changed";

    ASSERT_EQ(RunReplay(RenameFirstPlayer("Zoé", true)), 0);
    ASSERT_EQ(Players[0].name, Dos("Zoé"));
    const auto changed = SettingsChanged();
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->find("humans=01111111 names=Zoé,Joueur%202,"), std::string::npos) << *changed;
    EXPECT_FALSE(SettingsChanged()) << "reported twice";
}

// A player's name left as the game gave it is kept as the game's French gives it, and shown in the
// language of the next game: English settings do not start a French game with "Player 2".
TEST(Settings, TheGamesOwnNamesFollowTheLanguage) {
    // From the main menu, the first player renamed, then quit: by the places' kinds, in any language.
    const std::string rename = "key Space\nawait menu:\n" + KeyTimes("Down", 2) +
                               "key Enter\nawait list:\nkey Enter\nawait input:\n" +
                               KeyTimes("Backspace", 8) +
                               "keys Zoé\nkey Enter\nawait message:\nkey Enter\nawait menu:\nkey Esc\n"
                               "await message:\nkey Left\nkey Enter\n";
    const auto in = [](const char* language) {
        ReplayOptions options;
        options.language = language;
        return options;
    };
    std::optional<std::string> kept;
    {
        const StartedWith started("");
        ASSERT_EQ(RunReplay(rename, in("en")), 0);
        EXPECT_EQ(Players[1].name, "Player 2");
        kept = SettingsChanged();
    }
    ASSERT_TRUE(kept);
    EXPECT_NE(kept->find(" names=Zoé,Joueur%202,Joueur%203,"), std::string::npos) << *kept;
    for (const auto& [language, second] : {std::pair{"fr", "Joueur 2"}, {"en", "Player 2"}}) {
        const StartedWith started(*kept);
        ASSERT_EQ(
            RunReplay("key Space\nawait menu:\nkey Esc\nawait message:\nkey Left\nkey Enter\n", in(language)),
            0);
        EXPECT_EQ(Players[0].name, Dos("Zoé")) << language;
        EXPECT_EQ(Players[1].name, second) << language;
        EXPECT_EQ(PlayerNameItems[1].text, second) << language;
        EXPECT_FALSE(SettingsChanged()) << language;
    }
}

// The replay starts with the settings the log notes: without them it leaves the recorded game.
TEST(Settings, ARecordingNotesThemAndItsReplayStartsWithThem) {
    const std::string script = "key Space\nawait menu:Menu principal\n" + KeyTimes("Down", 6) +
                               "key Enter\nawait menu:Options\nkey Esc\n" + QuitFromMainMenu;
    const RecordedRun run = RecordScript(script, {}, {}, Kept);
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("\nsettings " + Kept + "\n"), std::string::npos);
    EXPECT_EQ(PlayLogText(run.log).report.end, PlaybackEnd::AsRecorded);

    std::string withoutSettings = run.log;
    withoutSettings.erase(withoutSettings.find("settings "), Kept.size() + 10);
    EXPECT_EQ(PlayLogText(withoutSettings).report.end, PlaybackEnd::Differs);
}

} // namespace

} // namespace kovrel
