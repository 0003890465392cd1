/*
 * Fills the player and weapon records by hand, runs the statistics screen or the missile table
 * under a host that takes a picture at the screen's wait label, and reads the texts back by pixel
 * position and colour. The statistics are read from that picture, because the live screen is
 * cleared when the player leaves. The missile table is still standing after its return, so its
 * tests read the live screen. Records, language and screen are global: each test starts the
 * graphics first, then sets the records it reads.
 */
#include <gtest/gtest.h>

#include "lang/lang.h"
#include "lang/language.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/video.h"
#include "records/records.h"
#include "screens/missile_info.h"
#include "screens/statistics.h"
#include "support/capture_host.h"
#include "support/screen_text.h"

namespace kovrel {

namespace {

// One player's counters, in the order in which the tests' brace lists give them.
struct Record {
    int shots, hits, victims, dealt, taken;
};

// Fills the records from player 1 on and touches just the name and the five counters; the rest
// keeps what was there before.
void SetPlayers(std::initializer_list<Record> records) {
    int i = 0;
    for (const Record& r : records) {
        Player& p = Players[i];
        p.name = "Joueur " + std::to_string(i + 1);
        p.shots = static_cast<std::int16_t>(r.shots);
        p.hits = static_cast<std::int16_t>(r.hits);
        p.victims = static_cast<std::int16_t>(r.victims);
        p.damageDealt = static_cast<std::int16_t>(r.dealt);
        p.damageTaken = static_cast<std::int16_t>(r.taken);
        ++i;
    }
    // The last player is an index, not a count: three records leave i at 3 and store 2.
    Options.lastPlayer = static_cast<std::int16_t>(i - 1);
}

// The statistics screen as it stands while it waits for the player.
std::array<std::uint8_t, 640 * 480> StatisticsScreen() {
    // The picture is taken while the screen waits under this label; if the label never comes up,
    // the expectation below fails and the picture means nothing.
    CaptureHost host("key:statistics");
    ShowStatistics();
    EXPECT_TRUE(host.captured);
    return host.screen;
}

std::string ShownLine(const std::array<std::uint8_t, 640 * 480>& screen, int x, int y) {
    return TextOn(screen, x, y, LightCyan);
}

} // namespace

TEST(Statistics, PrecisionIsRoundedHitsPerShot) {
    StartGraphicsForTest();
    struct Case {
        int shots, hits, precision;
    };
    // No shots gives 0, whatever the hits, so nothing is divided by zero. 2 of 3 is 66.7 and
    // rounds to 67; 1 of 8 is 12.5 and goes up to 13. One shot may hit twice, and 200 is not
    // capped.
    for (const Case c :
         {Case{0, 0, 0}, Case{0, 3, 0}, Case{3, 2, 67}, Case{2, 1, 50}, Case{1, 2, 200}, Case{8, 1, 13}}) {
        Players[0].shots = static_cast<std::int16_t>(c.shots);
        Players[0].hits = static_cast<std::int16_t>(c.hits);
        EXPECT_EQ(Precision(0), c.precision) << c.shots << " shots, " << c.hits << " hits";
    }
}

TEST(Statistics, TableRowsAndTitles) {
    StartGraphicsForTest();
    // Players 2 and 3 tie on precision (the first keeps it); player 1 is untouched and the toughest.
    SetPlayers({{0, 0, 0, 0, 0}, {3, 2, 1, 120, 40}, {3, 2, 0, 30, 100}});
    // Player i (from 0) has its row at y = 80 + 20 i, so player 2 is read at 100.
    const auto screen = StatisticsScreen();
    EXPECT_EQ(ShownLine(screen, 280, 20), "STATISTIQUES");
    EXPECT_EQ(ShownLine(screen, 1, 100), "Joueur 2");
    EXPECT_EQ(ShownLine(screen, 100, 100), "3");
    EXPECT_EQ(ShownLine(screen, 150, 100), "2");
    EXPECT_EQ(ShownLine(screen, 210, 100), "1");
    EXPECT_EQ(ShownLine(screen, 280, 100), "120");
    EXPECT_EQ(ShownLine(screen, 390, 100), "40");
    EXPECT_EQ(ShownLine(screen, 490, 80), "0 %");
    EXPECT_EQ(ShownLine(screen, 490, 100), "67 %");
    // Player 2 dealt the most, 120; player 1 took the least, 0; players 2 and 3 both stand at 67
    // %.
    EXPECT_EQ(ShownLine(screen, 50, 400), "Le plus ravageur : Joueur 2");
    EXPECT_EQ(ShownLine(screen, 50, 415), "Le plus coriace : Joueur 1");
    EXPECT_EQ(ShownLine(screen, 50, 430), "Le plus precis : Joueur 2");
    // The frame is red, the table lines light cyan, and the screen is cleared on leaving.
    EXPECT_EQ(screen[1 * 640 + 320], Red);
    EXPECT_EQ(screen[75 * 640 + 320], LightCyan);
    // The picture is indexed y * 640 + x. With three players the lines run from 75 down to 75 + 60
    // = 135, under the last row.
    EXPECT_EQ(screen[(75 + 20 * 3) * 640 + 320], LightCyan);
    // This reads the live screen after the return, not the picture.
    EXPECT_EQ(GetPixel(1, 320), Black);
}

TEST(Statistics, NoTitleBeforeAnyShot) {
    StartGraphicsForTest();
    SetPlayers({{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    const auto screen = StatisticsScreen();
    // An empty string means that no light cyan text stands there: with all counters at zero none
    // of the three titles is given, though the precision column still shows its 0 %.
    for (int row : {400, 415, 430}) EXPECT_EQ(ShownLine(screen, 50, row), "") << row;
    EXPECT_EQ(ShownLine(screen, 490, 80), "0 %");
}

TEST(MissileInfo, WeaponTableWithItsYenSigns) {
    StartGraphicsForTest();
    FillWeaponTable();
    CaptureHost host("key:missiles");
    MissileInfoScreen();
    ASSERT_TRUE(host.captured);
    // A weapon's row follows from its number: the cluster bomb, 4, is read at y = 220.
    auto row = [](WeaponKind kind, int x) { return ScreenLine(x, 140 + 20 * kind, LightGreen); };
    EXPECT_EQ(ScreenLine(300, 90, LightCyan), "MISSILES");
    EXPECT_EQ(row(ShellClass1, 72), "Obus de classe 1");
    EXPECT_EQ(row(ShellClass1, 402), "¥");
    EXPECT_EQ(row(ShellClass1, 452), "Ca fait boum");
    EXPECT_EQ(row(ClusterBomb, 252), "20");
    EXPECT_EQ(row(ClusterBomb, 352), "2");
    EXPECT_EQ(row(ClusterBomb, 402), "70");
    EXPECT_EQ(row(ClusterBomb, 452), "5 (accrochage)");
    EXPECT_EQ(row(Airstrike, 452), "6 projectiles");
    EXPECT_EQ(row(Pigeon, 452), "15 (accrochage)");
    EXPECT_EQ(row(HumanBomb, 452), "De Téléphone !");
    EXPECT_EQ(row(Kamikaze, 252), "150");
    EXPECT_EQ(row(Kamikaze, 352), "¥");
    EXPECT_EQ(row(Kamikaze, 402), "¥");
    EXPECT_EQ(row(Kamikaze, 452), "Ca fait mal !");
    // The last row's line ends inside the frame.
    EXPECT_EQ(GetPixel(300, 370), LightGreen);
    // The kamikaze, 11, has its text at 360 and its line at 370, well above the frame's red at
    // 410.
    EXPECT_EQ(GetPixel(300, 410), Red);
}

// Each heading stands alone in its column, a blank cell before the next one, in every language: closer,
// two headings read as one word.
TEST(MissileInfo, EachHeadingStandsApartFromTheNext) {
    SetDosCurrentDirectory(KOVREL_GAME_DIR);
    const std::vector<std::pair<const char*, int>> headings = {
        {"Nom", 72}, {"Force", 252}, {"Rayon", 302}, {"Poids", 352}, {"Prix", 402}, {"Remarques", 452}};
    for (const std::string_view language : AvailableLanguages()) {
        StartGraphicsForTest();
        std::string error;
        ASSERT_TRUE(SetLanguage(language, error)) << error;
        FillWeaponTable();
        CaptureHost host("key:missiles");
        MissileInfoScreen();
        ASSERT_TRUE(host.captured);
        for (const auto& [french, x] : headings) {
            const std::string heading = Tr(french);
            // The heading is in CP437, one byte to a cell, so its size is its width in cells; one
            // more cell is read and must be blank. From 252 to 302 there is room for six cells of
            // 8 pixels: "Force" and its blank end at 300, while a sixth letter would push the
            // blank into the next heading.
            EXPECT_EQ(ScreenText(x, 120, static_cast<int>(heading.size()) + 1, LightGreen),
                      Utf8FromCp437(heading) + " ")
                << language;
        }
    }
    // The language is global; later tests expect the French texts.
    std::string error;
    SetLanguage(French, error);
}

} // namespace kovrel
