#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/video.h"
#include "records/records.h"
#include "support/replay_runner.h"
#include "support/temp_folder.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

// The width counts both borders, so an inner line has width - 2 columns and must not be longer, or
// the resize would cut it.
std::string Frame(std::size_t width, const std::vector<std::string>& inner) {
    auto edge = [&](const char* left, const char* right) {
        std::string s = left;
        for (std::size_t i = 0; i + 2 < width; ++i) s += "═";
        return s + right + "\n";
    };
    std::string out = edge("╔", "╗");
    for (const std::string& line : inner) {
        std::string padded = line;
        // Padding is counted in code page characters, because an accented letter takes two bytes
        // in UTF-8 but one column. For " Nouveautés :" in the 75-wide frame, 14 bytes + 73 - 13
        // characters gives 74 bytes, which fill 73 columns.
        padded.resize(padded.size() + width - 2 - Cp437FromUtf8(line).size(), ' ');
        out += "║" + padded + "║\n";
    }
    return out + edge("╚", "╝");
}

// The title screen, line by line, as the player sees it.
std::string TitleText() {
    return Frame(53, {" Kovrel v.3.0 - Artillerie de 2 à 8 joueurs"}) +
           "VERSION DEFINITIVE. Tous bugs éradiqués (sauf peut-être les plus sournois)\n\n" +
           Frame(75,
                 {" Nouveautés :", "  - Nouvelles armes : cluster bomb, pigeon voyageur, bombe humaine... !",
                  "  - Réparation de quelques bugs d'affichage et autres !", "  - Nouveau décor !",
                  "  - Intelligence artificielle encore plus écrasante !", "  - Interface améliorée !",
                  "  - Code d'accès parental !", "  - Cheat codes !"}) +
           "\n" +
           Frame(43, {" Et bientôt peut-être :", "  - 16M de couleurs !!!", "  - Anim d'intro !!!",
                      "  - Interface encore plus améliorée !!!"}) +
           "\nToutes vos suggestions sont les bienvenues !\n";
}

// In the order the program tries them. The first two start at the drive root, the others from the
// directory it runs in.
const std::vector<std::string> SearchList = {"\\tp\\bgi",    "\\outils\\tp\\bgi", ".\\bgi", "..\\bgi",
                                             "..\\graphics", ".\\graphics",       ".",      ".."};

// A scratch drive: root/ with the program's directory root/game/run.
class StartUp : public ::testing::Test {
  protected:
    fs::path root, run, out;

    void SetUp() override {
        root = fs::temp_directory_path() / ("kovrel-startup-" + std::to_string(::getpid()));
        // The process id in the name keeps test processes running at once apart; a folder left by
        // an earlier process with the same id is cleared here.
        fs::remove_all(root);
        run = root / "game" / "run";
        out = root / "out";
        fs::create_directories(run);
        fs::create_directories(out);
    }
    void TearDown() override { fs::remove_all(root); }

    void Driver(const fs::path& dir) {
        fs::create_directories(dir);
        std::ofstream(dir / "TEST.BGI") << "driver";
    }

    // Runs the program through its start-up and returns what it wrote in text mode.
    std::string Start(const std::string& script, int expectedStatus) {
        testing::internal::CaptureStdout();
        const int status = RunReplay(script, {.seed = 7, .dir = run, .root = root, .out = out, .echo = true});
        // Ends the capture before the status is checked, so a failure message reaches the real
        // standard output instead of the returned text.
        std::string written = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, expectedStatus);
        return written;
    }
};

// count lines starting at line from; the caller has checked that the text has them.
std::vector<std::string> Slice(const std::vector<std::string>& lines, std::size_t from, std::size_t count) {
    const auto part = std::span(lines).subspan(from, count);
    return {part.begin(), part.end()};
}

std::string Joined(const std::vector<std::string>& lines, std::size_t from, std::size_t count) {
    std::string s;
    for (std::size_t i = from; i < from + count && i < lines.size(); ++i) s += lines[i] + "\n";
    return s;
}

} // namespace

TEST_F(StartUp, TitleScreenTextAndColours) {
    Driver(run / "bgi");
    const std::string written =
        Start(std::string("await title\ndump title.bin\ntext title.txt\nkey Enter\n") + QuitFromMainMenu, 0);
    const auto lines = Lines(written);
    ASSERT_GE(lines.size(), 24u);
    EXPECT_EQ(Joined(lines, 0, 24), TitleText());

    std::ifstream dump(out / "title.bin", std::ios::binary);
    std::vector<unsigned char> cells((std::istreambuf_iterator<char>(dump)), {});
    // 80 columns by 25 rows at two bytes a cell, 4000 bytes in all: the character first, then its
    // attribute.
    ASSERT_EQ(cells.size(), 80u * 25 * 2);
    // Each line's colour: the frames 12, 10 and 9, the lines around them 15 and 11.
    const int colours[24] = {12, 12, 12, 15, 15, 10, 10, 10, 10, 10, 10, 10,
                             10, 10, 10, 10, 9,  9,  9,  9,  9,  9,  9,  11};
    for (std::size_t row = 0; row < 24; ++row) {
        const unsigned char character = cells[(row * 80) * 2];
        const unsigned char attribute = cells[(row * 80) * 2 + 1];
        // Only column 0 is looked at; the empty rows 4, 15 and 22 show nothing there and have no
        // colour to check.
        if (character != ' ') {
            // The low four bits are the foreground colour; the mask drops the background.
            EXPECT_EQ(attribute & 15, colours[row]) << "line " << row + 1;
        }
    }
    EXPECT_EQ(FileText(out / "title.txt").substr(0, TitleText().size()), TitleText());
}

TEST_F(StartUp, DriverOnlyInTheParentDirectory) {
    // The run directory's parent is reached as "..", the last entry, so all eight directories are
    // listed before the driver is found.
    Driver(run.parent_path());
    const auto lines = Lines(Start(std::string("key Space\n") + QuitFromMainMenu, 0));
    const std::vector<std::string> expected = {
        "", "Initialisation...", "", "Recherche des fichiers graphiques...", "", "Recherche dans :"};
    ASSERT_GE(lines.size(), 24u + expected.size() + SearchList.size() + 3);
    EXPECT_EQ(Slice(lines, 24, expected.size()), expected);
    const std::size_t list = 24 + expected.size();
    EXPECT_EQ(Slice(lines, list, 8), SearchList);
    EXPECT_EQ(lines[list + 8], "");
    EXPECT_EQ(lines[list + 9], "Fichiers graphiques trouvés dans ..");
    EXPECT_EQ(lines[list + 10], "C'est parti !");
    EXPECT_EQ(Video.mode, VideoMode::Text); // the quit ended graphics
}

TEST_F(StartUp, DriverUnderTheDriveRootListsOnlyThatDirectory) {
    Driver(root / "tp" / "bgi");
    const auto lines = Lines(Start(std::string("key Space\n") + QuitFromMainMenu, 0));
    ASSERT_GE(lines.size(), 30u + 4);
    // The search stops at the first directory with a driver, so the closing lines follow at 31 to
    // 33 instead of 38 to 40.
    EXPECT_EQ(lines[30], "\\tp\\bgi");
    EXPECT_EQ(lines[31], "");
    EXPECT_EQ(lines[32], "Fichiers graphiques trouvés dans \\tp\\bgi");
    EXPECT_EQ(lines[33], "C'est parti !");
}

TEST_F(StartUp, NoDriverAnywhereEndsWithNineLinesAndCodeZero) {
    // The script has no QuitFromMainMenu because the program ends by itself before any menu. The
    // size is exact: 30 lines before the list, 8 directories, 3 closing lines.
    const auto lines = Lines(Start("key Space\n", 0));
    ASSERT_EQ(lines.size(), 30u + 8 + 3);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 30, lines.begin() + 38), SearchList);
    EXPECT_EQ(lines[38], "Fichiers graphiques touvés nulle part ! Dommage !");
    EXPECT_EQ(lines[39], "Cherchez les fichiers .BGI");
    EXPECT_EQ(lines[40], "");
    EXPECT_EQ(Video.mode, VideoMode::Text);
}

TEST_F(StartUp, TheFirstMenuFindsTheInitialRecords) {
    Driver(run / "bgi");
    // The program has ended when Start returns, and the checks below read the records it left in
    // memory. The script goes no further than the main menu, so no play has changed them.
    Start(std::string("key x\nawait menu:Menu principal\nstate start.json\n") + QuitFromMainMenu, 0);
    for (int i = 0; i < MaxPlayers; ++i) {
        const Player& p = Players[i];
        EXPECT_EQ(p.name, "Joueur " + std::to_string(i + 1));
        EXPECT_EQ(p.human, 1);
        EXPECT_EQ(p.health, 100);
        EXPECT_EQ(p.angle, 160);
        EXPECT_EQ(p.power, 20);
        EXPECT_EQ(p.credits, 1000);
        EXPECT_EQ(p.inventory.entries,
                  (std::array<std::int16_t, 12>{99, 99, 99, 99, 3, 3, 3, 3, 3, 3, 2, 1}));
    }
    const int colours[MaxPlayers] = {7, 9, 11, 12, 13, 14, 4, 10};
    for (int i = 0; i < MaxPlayers; ++i) EXPECT_EQ(Players[i].colour, colours[i]);

    // The weapon table is checked where the player reads it, in the missile table and the shop:
    // tests/scenarios/the_weapon_table_as_the_player_sees_it.scenario.
    EXPECT_EQ(Utf8FromCp437(MainMenuItems[8].text), "- Cumuler les parties : oui");
    EXPECT_EQ(Utf8FromCp437(StartOptionItems[6].text), "- Sacrifice pour la patrie : Si ça vaut le coup");
    for (int i = 0; i < StartOptionItems.size(); ++i) EXPECT_EQ(StartOptionItems[i].enabled, i == 3 ? 0 : 1);
    // Eight player names fill items 0 to 7, so the cancel entry falls at 8. In NumberItems, too,
    // item n stands for n + 1.
    EXPECT_EQ(PlayerNameItems[7].text, "Joueur 8");
    EXPECT_EQ(PlayerNameItems[8].text, "Annuler");
    EXPECT_EQ(NumberItems[40].text, "41");
    EXPECT_EQ(Options.soundOn, 1);
    EXPECT_EQ(Options.cumulate, 1);
    EXPECT_EQ(Match.targetY, 640);
    EXPECT_EQ(Match.nearestDistance, 15);

    // The JSON state written at the main menu names the same records.
    const std::string state = FileText(out / "start.json");
    EXPECT_NE(state.find("\"Pigeon voyageur saoûl\""), std::string::npos);
    EXPECT_NE(state.find("\"wait\":\"menu:Menu principal\""), std::string::npos);
}

} // namespace kovrel
