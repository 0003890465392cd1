// Every screen of the game played through in another language than French, on the scripted host: in
// English each text keeps to its box, as its French does (no text runs out of its box, off the screen or
// over a neighbour); in a pseudo-language whose every letter is an x, no letter but x is left on any
// screen, so that every text a player meets comes from the catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "lang/catalogue.h"
#include "lang/lang.h"
#include "lang/language.h"
#include "platform/cp437.h"
#include "platform/screen_output.h"
#include "support/label_watcher.h"
#include "support/mo_image.h"
#include "support/temp_folder.h"
#include "support/text_fit.h"
#include "titles/place_titles.h"

namespace kovrel {

namespace {

namespace fs = std::filesystem;

// From the title to the quit, by the keys and the mouse, awaiting each place by its kind alone so that
// it plays alike in every language: the main menu's value lists, a name of the longest length and its
// box, new positions and terrain, the missile table, every value of every starting option, the helps,
// the quit box; then a game of three tanks placed by hand side by side: every weapon on the status line,
// the options menu with the sound, names, missiles, a shop that spends everything, the statistics; two
// kamikazes and their eliminations, the end-of-round menu with all it opens, the second round ended
// from the options, the final statistics.
std::string EveryScreen() {
    std::string script = R"(await title
key Space
await menu:
click 190 184
await list:
key Down
key Enter
await menu:
click 190 304
await list:
key Enter
await menu:
click 190 324
await list:
key Enter
await menu:
click 190 204
await list:
key Enter
await input:
)";
    for (int i = 0; i < 8; ++i) script += "key Backspace\n";
    script += R"(keys xxxxxxxxxxxx
key Enter
await message:
key Enter
await menu:
click 190 224
await message:
key Enter
await menu:
click 190 244
await key:terrain
key Space
await menu:
click 190 264
await key:missiles
key Space
await menu:
key F1
await key:help
key Space
await menu:
click 190 284
await menu:
click 75 133
await list:
key Enter
await menu:
click 75 153
await list:
key Down
key Enter
await menu:
click 75 173
await list:
key Down
key Enter
await menu:
click 75 173
await list:
key Up
key Up
key Enter
await menu:
click 75 173
await list:
key Down
key Enter
await menu:
)";
    // Every value of the targets (4), the intelligence (3) and the sacrifice (3), back to the first.
    for (const auto& [row, values] : {std::pair{213, 4}, {233, 3}, {253, 3}})
        for (int i = 0; i < values; ++i)
            script += "click 75 " + std::to_string(row) + "\nawait list:\nkey Down\nkey Enter\nawait menu:\n";
    script += R"(key F1
await key:help
key Space
await menu:
click 75 273
await menu:
key Esc
await message:
key Enter
await menu:
click 190 164
await place:
click 300 300
await place:
click 315 300
await place:
click 330 300
await message:
key Enter
await turn:
keys fournir
)";
    for (int i = 0; i < 12; ++i) script += "key PgUp\n";
    script += R"(await turn:
key F1
await key:help
key Space
await turn:
key Esc
await menu:
click 190 184
await menu:
click 190 204
await list:
key Up
key Enter
await menu:
click 190 224
await key:missiles
key Space
await menu:
click 190 244
await list:
)";
    for (int i = 0; i < 6; ++i) script += "key Down\n";
    script += R"(key Enter
await list:
key Up
key Up
key Enter
await message:
key Enter
await list:
key Enter
await list:
key Enter
await message:
key Esc
await menu:
click 190 284
await key:statistics
key Space
await menu:
click 190 164
await turn:
key PgDn
await turn:
key Enter
await key:eliminated
key Space
await turn:
key PgDn
key Enter
await key:eliminated
key Space
key Space
await menu:
click 190 204
await key:terrain
key Space
await menu:
click 190 224
await key:missiles
key Space
await menu:
click 190 184
await place:
click 100 300
await place:
click 300 300
await place:
click 500 300
await message:
key Enter
await menu:
click 190 164
await turn:
key Esc
await menu:
click 190 264
await key:statistics
key Space
await menu:
key Esc
await message:
key Left
key Enter
)";
    return script;
}

struct PlayedThrough {
    int status = -1;
    std::vector<std::string> labels;
    std::vector<std::string> texts;  // every text written on the graphics screen, UTF-8
    std::vector<MisfitText> misfits; // those that did not keep to their box
    std::vector<std::string> guides; // the window's title at each place
    std::string titleScreen;         // the text screen at the title
    std::string startScreen;         // and once the start-up is done
};

PlayedThrough PlayThrough(const std::string& language, const fs::path& dir = {}) {
    PlayedThrough played;
    ReplayOptions options;
    options.seed = 3;
    options.language = language;
    options.dir = dir;
    TextFitWatch watch;
    const WatchedGame run = RunWatchedGame(
        EveryScreen(),
        [&](const std::string& label) {
            ++watch.place;
            if (label == "title") played.titleScreen = TextScreenUtf8();
            if (played.startScreen.empty() && label.starts_with("menu:"))
                played.startScreen = TextScreenUtf8();
            played.guides.push_back(WindowTitle(Cp437FromUtf8(label)));
        },
        options);
    played.status = run.status;
    played.labels = run.labels;
    played.texts = watch.texts;
    played.misfits = watch.misfits;
    return played;
}

std::string Listed(const std::vector<MisfitText>& misfits) {
    std::string list;
    for (const MisfitText& m : misfits)
        list += "\"" + m.text + "\" at " + std::to_string(m.x) + "," + std::to_string(m.y) + ": " + m.fault +
                "\n";
    return list;
}

bool Seen(const std::vector<std::string>& labels, const std::string& label) {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// The title screen's framed lines without their frame: what the catalogue translates.
std::vector<std::string> FramedLines(const std::string& screen) {
    std::vector<std::string> lines;
    for (std::string line : Lines(screen)) {
        const std::string edge = "║";
        if (!line.starts_with(edge) || !line.ends_with(edge)) continue;
        line = line.substr(edge.size(), line.size() - 2 * edge.size());
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

TEST(OtherLanguagesWholeGame, InEnglishEveryTextKeepsToItsBox) {
    const PlayedThrough french = PlayThrough("fr");
    ASSERT_EQ(french.status, 0);
    const PlayedThrough english = PlayThrough("en");
    ASSERT_EQ(english.status, 0);
    // The same game, place for place.
    ASSERT_EQ(english.labels.size(), french.labels.size());
    // Where the game's own French runs over a neighbour (the statistics' names on the frame's edge), the
    // English may too, taking no more room than the French did there.
    std::vector<MisfitText> misfits;
    for (const MisfitText& m : english.misfits) {
        const bool asTheFrench =
            std::any_of(french.misfits.begin(), french.misfits.end(), [&](const MisfitText& f) {
                return f.place == m.place && f.x == m.x && f.y == m.y && f.width >= m.width &&
                       f.fault == m.fault;
            });
        if (!asTheFrench) misfits.push_back(m);
    }
    EXPECT_EQ(misfits.size(), 0u) << Listed(misfits);
    std::cout << "The French's own misfits:\n" << Listed(french.misfits);

    // The places are named in English, as the player reads their titles.
    for (const char* label : {"menu:Main menu", "menu:Starting options", "input:New name for Player 1",
                              "message:Tank control", "list:Available weapons:", "message:Anything else?",
                              "menu:Options", "menu:Round 1 over", "message:Players' positions"})
        EXPECT_TRUE(Seen(english.labels, label)) << label;

    // Each line of the title screen's frames is there whole, not cut at the frame's edge.
    std::string error;
    ASSERT_TRUE(SetLanguage("en", error)) << error;
    const std::vector<std::string> frenchLines = FramedLines(french.titleScreen);
    const std::vector<std::string> englishLines = FramedLines(english.titleScreen);
    ASSERT_EQ(englishLines.size(), frenchLines.size());
    ASSERT_GT(englishLines.size(), 10u);
    for (std::size_t i = 0; i < frenchLines.size(); ++i) EXPECT_EQ(englishLines[i], TrUtf8(frenchLines[i]));
    ASSERT_TRUE(SetLanguage(French, error));
}

// A game folder of links to the build's, without the files named.
void LinkGameFolder(const fs::path& folder, const std::vector<std::string>& without) {
    for (const auto& entry : fs::directory_iterator(KOVREL_GAME_DIR))
        if (std::find(without.begin(), without.end(), entry.path().filename()) == without.end())
            fs::create_symlink(entry.path(), folder / entry.path().filename());
}

// The two ways the game stops short of its screens: no graphics driver (the text screen says so and
// the program ends) and no help file (a box says so).
TEST(OtherLanguagesWholeGame, InEnglishWhatIsMissingIsSaidWhole) {
    TempFolder noDriver("no-driver");
    LinkGameFolder(noDriver.path, {"bgi"});
    std::string screens[2];
    for (const char* language : {"fr", "en"}) {
        ReplayOptions options;
        options.language = language;
        options.dir = noDriver.path;
        ASSERT_EQ(RunReplay("await title\nkey Space\n", options), 0);
        screens[language == std::string("en") ? 1 : 0] = TextScreenUtf8();
    }
    std::string error;
    ASSERT_TRUE(SetLanguage("en", error)) << error;
    const std::vector<std::string> french = Lines(screens[0]), english = Lines(screens[1]);
    ASSERT_EQ(english.size(), french.size());
    // Each line that is a text of the catalogue's is its translation, whole.
    for (std::size_t i = 0; i < french.size(); ++i) {
        if (TrUtf8(french[i]) != french[i]) {
            EXPECT_EQ(english[i], TrUtf8(french[i]));
        }
    }
    EXPECT_NE(screens[1].find("Graphics files found nowhere! Too bad!"), std::string::npos) << screens[1];
    ASSERT_TRUE(SetLanguage(French, error));

    TempFolder noHelp("no-help");
    // Neither the French help files nor the English copies; the English catalogue alone.
    LinkGameFolder(noHelp.path, {"Aide.txt", "AideMenu.txt", "AideOptJ.txt", "lang"});
    fs::create_directories(noHelp.path / "lang" / "en");
    fs::create_symlink(fs::path(KOVREL_GAME_DIR) / "lang/en/kovrel.mo", noHelp.path / "lang/en/kovrel.mo");
    ReplayOptions options;
    options.language = "en";
    options.dir = noHelp.path;
    TextFitWatch watch;
    std::vector<std::string> labels;
    const char* script = "await title\nkey Space\nawait menu:\nkey F1\nawait message:Error\nkey Enter\n"
                         "await menu:Main menu\nkey Esc\nawait message:Quit\nkey Left\nkey Enter\n";
    ASSERT_EQ(RunWatchedGame(
                  script, [&](const std::string& label) { labels.push_back(label); }, options)
                  .status,
              0);
    EXPECT_TRUE(Seen(labels, "message:Error"));
    EXPECT_NE(std::find(watch.texts.begin(), watch.texts.end(), "Help file not found"), watch.texts.end());
    EXPECT_EQ(watch.misfits.size(), 0u) << Listed(watch.misfits);
}

// The pseudo-language: every letter of each French text an x, %s kept.
std::string Pseudo(std::string_view french) {
    std::string out;
    for (std::size_t pos = 0; pos < french.size();) {
        const std::size_t start = pos;
        const char32_t c = NextUtf8(french, pos);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0x24F);
        const bool directive = start > 0 && french[start - 1] == '%' && c == 's';
        const bool numbered = start > 0 && french[start - 1] == '$' && c == 's';
        if (letter && !directive && !numbered)
            out += 'x';
        else
            out += french.substr(start, pos - start);
    }
    return out;
}

// Letters other than x in a text, but in what is no text of the game's: the folders the driver search
// names, the program's name in a window's title.
std::string StrayLetters(std::string text) {
    for (const char* name : {"\\outils\\tp\\bgi", "\\tp\\bgi", ".\\bgi", "Kovrel — "})
        for (std::size_t at; (at = text.find(name)) != std::string::npos;)
            text.erase(at, std::string(name).size());
    std::string stray;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = NextUtf8(text, pos);
        if (c != 'x' && c != 'X' &&
            ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0x24F)))
            AppendUtf8(stray, c);
    }
    return stray;
}

TEST(OtherLanguagesWholeGame, InAPseudoLanguageNoTextIsLeftFrench) {
    // The game folder with a language xx: the English catalogue's texts, each made of x, and help
    // files of x.
    TempFolder folder("pseudo");
    LinkGameFolder(folder.path, {"lang"});
    Catalogue english;
    std::string error;
    ASSERT_TRUE(ReadCatalogue(FileText(fs::path(KOVREL_GAME_DIR) / "lang/en/kovrel.mo"), english, error))
        << error;
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"", "Content-Type: text/plain; charset=UTF-8\n"}};
    for (const auto& [french, translation] : english) pairs.emplace_back(french, Pseudo(french));
    fs::create_directories(folder.path / "lang" / "xx");
    folder.Write("lang/xx/kovrel.mo", MoImage(pairs));
    for (const char* help : {"Aide.txt", "AideMenu.txt", "AideOptJ.txt"}) {
        const std::string cp437 = FileText(fs::path(KOVREL_GAME_DIR) / help);
        folder.Write(std::string("lang/xx/") + help, Cp437FromUtf8(Pseudo(Utf8FromCp437(cp437))));
    }

    const PlayedThrough pseudo = PlayThrough("xx", folder.path);
    ASSERT_EQ(pseudo.status, 0);
    ASSERT_GT(pseudo.texts.size(), 1000u);
    for (const std::string& text : pseudo.texts) EXPECT_EQ(StrayLetters(text), "") << text;
    for (const std::string& guide : pseudo.guides) EXPECT_EQ(StrayLetters(guide), "") << guide;
    EXPECT_EQ(StrayLetters(pseudo.titleScreen), "") << pseudo.titleScreen;
    EXPECT_EQ(StrayLetters(pseudo.startScreen), "") << pseudo.startScreen;
}

} // namespace

} // namespace kovrel
