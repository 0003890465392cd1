/*
 * Plays the weapon shop from key and click scripts and checks what it shows and what it stores. A
 * script answers three waits in turn: the list of kinds, the list of quantities and the question
 * whether to buy more. The lists are read while they stand open, from a callback that runs as
 * their label comes up; the panel is read after the shop returns but still inside the dialog run,
 * and the records can be checked after that. The shop borrows the global number items for its
 * quantity list, so the tests also check that these are plain numbers again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/graph.h"
#include "records/records.h"
#include "screens/weapon_shop.h"
#include "support/case_name.h"
#include "support/dialog_harness.h"
#include "support/label_watcher.h"
#include "support/screen_text.h"

namespace kovrel {

namespace {

constexpr int KindListLeft = 295;     // item texts of the kind list: (295, 188 + 10 i)
constexpr int QuantityListLeft = 383; // and of the quantity list: (383, 248 + 10 i)

int KindRow(int i) {
    return 188 + 10 * i;
}
// Item 22 stands at 468 and its 8 pixels end at 476; item 23, at 478, would run off the 480 rows
// of the screen.
int QuantityRow(int i) {
    return 248 + 10 * i;
}

// Start-up's weapon table and menus (the kind list shows the weapon names); player 2 is a computer.
void OpenShop() {
    FillWeaponTable();
    for (int i = 0; i < MaxPlayers; ++i) {
        // The expected results build on what the reset gives: 1000 credits and, for example, 3
        // MIRVs and 2 human bombs.
        ResetPlayer(i);
        Players[i].name = "Joueur " + std::to_string(i + 1);
        Players[i].human = 1;
    }
    Players[1].human = 0;
    FillMenuItems();
}

// A row of the panel as the player reads it from x = 130, the light red values in brackets (blank
// cells take the colour of what follows them).
std::string Row(int y) {
    // Blanks are held back until the next visible cell shows which side of a bracket they belong
    // on. Those at the end of the row are never added, so an empty row gives an empty string.
    std::string text, blanks;
    bool red = false;
    for (int x = 130; x + 8 <= 552; x += 8) {
        // Each cell is read once per colour; a cell that is blank in both holds no panel text.
        const std::string value = ScreenText(x, y, 1, LightRed);
        const std::string label = ScreenText(x, y, 1, LightGreen);
        if (value == " " && label == " ") {
            blanks += ' ';
            continue;
        }
        const bool isRed = value != " ";
        // Where the colour changes, the blanks go outside the brackets: light green "avez", a
        // blank, light red "1000", a blank and "credits" become "avez [1000] credits". Blanks
        // between words of the same colour stay as they are, so a value of several words keeps a
        // single pair of brackets.
        if (isRed != red)
            text += isRed ? blanks + "[" : "]" + blanks;
        else
            text += blanks;
        blanks.clear();
        red = isRed;
        text += isRed ? value : label;
    }
    // A value that ends the row, such as the weapon's name, has no green cell after it to close
    // its bracket.
    if (red) text += "]";
    return text;
}

std::string Centred(int y, const std::string& utf8) {
    // The width is counted in CP437, where an accented letter is one byte and one cell; in UTF-8
    // it would count twice and shift the text. 17 cells start at 320 - 68 = 252.
    const int cells = static_cast<int>(Cp437FromUtf8(utf8).size());
    return ScreenText(320 - 4 * cells, y, cells, LightCyan);
}

// The items of an open list, read in the given colour until the first row that holds none.
std::vector<std::string> ListTexts(int x, int (*row)(int), int colour) {
    std::vector<std::string> texts;
    for (int i = 0; i < 45; ++i) {
        const std::string text = ScreenLine(x, row(i), colour);
        // A row in another colour reads as empty too, so a greyed or lit item would end the list
        // early.
        if (text.empty()) break;
        texts.push_back(text);
    }
    return texts;
}

// Both ends are included; a last number below the first gives an empty list, as for a shopper who
// can afford nothing.
std::vector<std::string> Numbers(int first, int last) {
    std::vector<std::string> numbers;
    for (int n = first; n <= last; ++n) numbers.push_back(std::to_string(n));
    return numbers;
}

// The number items as they stand now, to show whether the shop has put back the entry it turned
// into "Annuler".
std::vector<std::string> NumberTexts() {
    std::vector<std::string> texts;
    texts.reserve(NumberItems.size());
    for (const MenuItem& item : NumberItems) texts.push_back(item.text);
    return texts;
}

std::string Repeat(const std::string& line, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += line + "\n";
    return s;
}

// No index in the list, so it cannot be confused with a quantity's entry.
constexpr int Annuler = -1;

struct PurchaseCase {
    const char* name;
    int shopper;
    int credits;
    // The cluster bomb or a later kind: the script counts its steps down from there.
    WeaponKind kind;
    // Entries count from 0, so entry 17 buys 18.
    int entry;   // chosen in the quantity list; Annuler, the last, is reached with Up
    int offered; // quantities in the list before "Annuler"
    // Equal credits before and after mean that nothing was bought; the test then expects rows 260
    // and 280 to be empty.
    int creditsAfter, countAfter;
    const char* bought; // row 230's value
    const char* row300;
};

// The offer is credits divided by price, rounded down, and at most 22. A MIRV costs 55: 1000
// credits offer 18, which cost 990 and leave 10; 54 credits offer none. A homing missile costs 50:
// 799 credits offer 15, and buying 14 leaves 99, which brings the remark that 100 does not. 5000
// credits would pay for 100 of them, but the list stops at 22.
const PurchaseCase PurchaseCases[] = {
    {"EighteenMirvsLeaveTenCredits", 0, 1000, Mirv, 17, 18, 10, 21, "18", "Ah ah ah ! c'est la dèche !!!"},
    {"ExactlyHundredLeftIsNoShame", 0, 800, HomingMissile, 13, 16, 100, 17, "14", ""},
    {"NinetyNineLeftIsShame", 0, 799, HomingMissile, 13, 15, 99, 17, "14", "Ah ah ah ! c'est la dèche !!!"},
    {"AnnulerBuysNothing", 0, 1000, ClusterBomb, Annuler, 14, 1000, 3, "Annuler", "Ben alors ?"},
    {"NothingAffordableOffersOnlyAnnuler", 0, 54, Mirv, Annuler, 0, 54, 3, "Annuler", "Ben alors ?"},
    // "Annuler" stays on the screen: the 23rd item of the list, at row 468, is the last that fits.
    {"OfferKeptWithinTheScreen", 0, 5000, HomingMissile, Annuler, 22, 5000, 3, "Annuler", "Ben alors ?"},
    {"TwentyTwoHomingMissilesFit", 0, 1100, HomingMissile, 21, 22, 0, 25, "22",
     "Ah ah ah ! c'est la dèche !!!"},
    {"AComputerPlayerBuysForItself", 1, 1000, HumanBomb, 1, 10, 800, 4, "2", ""},
};

class Purchase : public ::testing::TestWithParam<PurchaseCase> {};

// Buys once for each case and compares the offer, the eight panel rows, both players' records and
// the order of the waits.
TEST_P(Purchase, ListsRowsAndRecords) {
    const PurchaseCase& c = GetParam();
    // Up from the first item wraps round to the last, so "Annuler" is reached without knowing how
    // long the list is.
    const std::string quantityKeys = c.entry == Annuler ? "key Up\n" : Repeat("key Down", c.entry);
    // The pointer starts on the cluster bomb, the first kind that can be chosen, so the MIRV, 6,
    // takes 6 - 4 = 2 steps.
    const std::string script = "await list:Armes disponibles :\n" + Repeat("key Down", c.kind - ClusterBomb) +
                               "key Enter\nawait list:Faites un choix\n" + quantityKeys +
                               "key Enter\nawait message:Et avec ceci ?\nkey Esc\n";
    std::vector<std::string> labels, offer, rows;
    int countBefore = -1;
    const DialogRun run = RunDialog(script, [&] {
        OpenShop();
        // Taken after the reset and before the shop opens; the expected rows and the other
        // player's stock are both measured against it.
        countBefore = Players[c.shopper].inventory[c.kind];
        // This must follow OpenShop, whose reset would put the credits back to 1000.
        Players[c.shopper].credits = static_cast<std::int16_t>(c.credits);
        WatchLabels(
            labels,
            [&](const std::string& label) {
                if (label == "list:Faites un choix")
                    offer = ListTexts(QuantityListLeft, QuantityRow, LightBlue);
            },
            [&] { WeaponShop(c.shopper); });
        // The panel still stands when the shop has returned; it is read here, inside the run,
        // while the screen is the one the shop drew on.
        for (int y : {150, 170, 190, 210, 230, 260, 280, 300}) rows.push_back(Row(y));
        EXPECT_EQ(Centred(100, "ACHETER DES ARMES"), "ACHETER DES ARMES");
        const std::string name = "Joueur " + std::to_string(c.shopper + 1);
        EXPECT_EQ(Centred(120, name), name);
    });
    ASSERT_EQ(run.status, 0);

    // With nothing affordable the range 1 to 0 is empty and "Annuler" stands alone.
    std::vector<std::string> expectedOffer = Numbers(1, c.offered);
    expectedOffer.push_back("Annuler");
    EXPECT_EQ(offer, expectedOffer); // bare numbers, and nothing behind "Annuler"

    const Player& p = Players[c.shopper];
    // Weapon names are kept in CP437, while the rows read from the screen are UTF-8.
    const std::string kind = Utf8FromCp437(Weapons[c.kind].name);
    const std::string credits = std::to_string(c.credits);
    const std::string count = std::to_string(countBefore);
    std::vector<std::string> expected = {"Joueur " + std::to_string(c.shopper + 1) + ", vous avez [" +
                                             credits + "] credits",
                                         "Choisissez l'arme : [" + kind + "]",
                                         "Il vous reste [" + count + "] " + kind,
                                         "Cout a l'unité : [" + std::to_string(Weapons[c.kind].price) + "]",
                                         std::string("Nombre de missiles a acheter : [") + c.bought + "]",
                                         "",
                                         "",
                                         c.row300};
    // Eighteen MIRVs bought with 1000 credits fill these rows with [21] and [10]; after "Annuler"
    // both stay empty.
    if (c.creditsAfter != c.credits) {
        expected[5] = "Vous avez maintenant [" + std::to_string(c.countAfter) + "] " + kind;
        expected[6] = "Mais il ne vous reste plus que [" + std::to_string(c.creditsAfter) + "] credits";
    }
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(p.credits, c.creditsAfter);
    EXPECT_EQ(p.inventory[c.kind], c.countAfter);
    // Only the shopper's record changes.
    const Player& other = Players[1 - c.shopper];
    // The shopper is player 0 or 1, so 1 - shopper is the other one, who still has the reset's
    // credits and the same stock the shopper began with.
    EXPECT_EQ(other.credits, 1000);
    EXPECT_EQ(other.inventory[c.kind], countBefore);
    EXPECT_EQ(NumberTexts(), Numbers(1, 41));
    EXPECT_EQ(labels, (std::vector<std::string>{"list:Armes disponibles :", "list:Faites un choix",
                                                "message:Et avec ceci ?"}));
}

INSTANTIATE_TEST_SUITE_P(WeaponShop, Purchase, ::testing::ValuesIn(PurchaseCases), CaseName);

// In the first quantity list Up goes to "Annuler" and a second Up to "18". The second list holds
// "Annuler" alone, so Enter takes it at once.
TEST(WeaponShop, OuiBuysAgainOnAFreshPanel) {
    // Eighteen MIRVs, "Oui"; then the cluster bomb, which the 10 credits left cannot pay; "Non".
    const std::string script = "await list:Armes disponibles :\nkey Down\nkey Down\nkey Enter\n"
                               "await list:Faites un choix\nkey Up\nkey Up\nkey Enter\n"
                               "await message:Et avec ceci ?\nkey Enter\n"
                               "await list:Armes disponibles :\nkey Enter\n"
                               "await list:Faites un choix\nkey Enter\n"
                               "await message:Et avec ceci ?\nkey Right\nkey Enter\n";
    std::vector<std::string> labels, secondPanel, numbersBetween, secondOffer;
    const DialogRun run = RunDialog(script, [&] {
        OpenShop();
        int kindLists = 0;
        WatchLabels(
            labels,
            [&](const std::string& label) {
                // The count goes up just when the kind list comes up, since the label is compared
                // first; the quantity list below can then test for the second round without
                // counting again.
                if (label == "list:Armes disponibles :" && ++kindLists == 2) {
                    // Taken before anything is chosen in the second round: the new credits are
                    // shown and the result rows of the first purchase are gone.
                    secondPanel = {Row(150), Row(260), Row(280), Row(300)};
                    numbersBetween = NumberTexts();
                }
                if (label == "list:Faites un choix" && kindLists == 2)
                    secondOffer = ListTexts(QuantityListLeft, QuantityRow, LightBlue);
            },
            [&] { WeaponShop(0); });
        EXPECT_EQ(Row(300), "Ben alors ?");
    });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(secondPanel, (std::vector<std::string>{"Joueur 1, vous avez [10] credits", "", "", ""}));
    EXPECT_EQ(numbersBetween, Numbers(1, 41)); // the "Annuler" of the first list is "19" again
    EXPECT_EQ(secondOffer, std::vector<std::string>{"Annuler"});
    // Two rounds of three waits: kind, quantity, question.
    EXPECT_EQ(labels.size(), 6u);
    EXPECT_EQ(Players[0].credits, 10);
    // Index 6 is the MIRV, 3 + 18 = 21; index 4 is the cluster bomb, of which none was bought.
    EXPECT_EQ(Players[0].inventory[6], 21);
    EXPECT_EQ(Players[0].inventory[4], 3);
    EXPECT_EQ(NumberTexts(), Numbers(1, 41));
}

// A click two pixels below a row's top falls within its text: kinds 0, 11 and 5 are clicked at y =
// 190, 300 and 240. Awaiting the same list again after a click on a greyed kind shows that it is
// still open.
TEST(WeaponShop, ShellsAndKamikazeCannotBeChosen) {
    // Clicks on the first shell and on the kamikaze leave the list open; a click on the
    // fragmentation bomb takes it.
    const std::string script =
        "await list:Armes disponibles :\nclick 300 " + std::to_string(KindRow(0) + 2) +
        "\nawait list:Armes disponibles :\nclick 300 " + std::to_string(KindRow(11) + 2) +
        "\nawait list:Armes disponibles :\nclick 300 " + std::to_string(KindRow(5) + 2) +
        "\nawait list:Faites un choix\nkey Up\nkey Enter\n"
        "await message:Et avec ceci ?\nkey Esc\n";
    std::vector<std::string> labels, greyed, offered;
    const DialogRun run = RunDialog(script, [&] {
        OpenShop();
        WatchLabels(
            labels,
            [&](const std::string& label) {
                // The kinds can be read just while their list is open. It comes up once in this
                // run, so each kind is sorted once.
                if (label != "list:Armes disponibles :") return;
                for (int i = 0; i < WeaponKinds; ++i) {
                    // An item is drawn in one of the two colours, so the reading in the other is
                    // empty; one found in neither would join the offered kinds as an empty string
                    // and fail the comparison.
                    const std::string grey = ScreenLine(KindListLeft, KindRow(i), LightGray);
                    const std::string blue = ScreenLine(KindListLeft, KindRow(i), LightBlue);
                    (grey.empty() ? offered : greyed).push_back(grey.empty() ? blue : grey);
                }
            },
            [&] { WeaponShop(0); });
        EXPECT_EQ(Row(170), "Choisissez l'arme : [Bombe à fragmentation]");
    });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(greyed, (std::vector<std::string>{"Obus de classe 1", "Obus de classe 2", "Obus de classe 3",
                                                "Obus de classe 4", "Kamikaze !"}));
    EXPECT_EQ(offered,
              (std::vector<std::string>{"Cluster bomb", "Bombe à fragmentation", "MIRV", "Airstrike",
                                        "Homing missile", "Pigeon voyageur saoûl", "Bombe humaine"}));
    EXPECT_EQ(labels.size(), 3u); // the clicks on greyed kinds did not close the list
    // Up and Enter chose "Annuler", so the fragmentation bomb was picked but not paid for.
    EXPECT_EQ(Players[0].credits, 1000);
}

} // namespace

} // namespace kovrel
