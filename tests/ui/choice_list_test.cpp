/*
 * Drives ChoiceList with scripted keys and mouse moves, then checks the index it returns, the
 * pixels it draws and what it leaves behind. RunDialog opens the list through the callback while
 * the script plays, and returns a DialogRun with the screens, dumps and pointer flags. The table
 * of cases covers choosing and cleaning up; two single tests read dumps taken while the list is
 * still open.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/graph.h"
#include "records/records.h"
#include "support/case_name.h"
#include "support/dialog_harness.h"
#include "ui/menus.h"

namespace kovrel {

namespace {

// "Liste" at (100, 100): 66 x 66. Item i is written at (105, 123 + 10 i); "Deux" is disabled.
const std::array<MenuItem, 4> Items = {{{"Un", 1}, {"Deux", 0}, {"Trois", 1}, {"Annuler", 1}}};
// The scripts repeat this geometry as plain numbers: 115 137, 115 147 and 115 157 point at items
// 1, 2 and 3, whose 8-pixel rows start at 133, 143 and 153. If the list moves, the scripts must
// move with it.
constexpr int ListX = 100, ListY = 100, ListW = 66, ListH = 66;

int RowOf(int item) {
    return 123 + 10 * item;
}

// How many pixels of the given colour an item's text row holds.
int ColourInRow(const ScreenBytes& screen, int item, int colour) {
    int count = 0;
    for (int y = RowOf(item); y < RowOf(item) + 8; ++y)
        for (int x = ListX + 5; x < ListX + ListW; ++x) count += PixelAt(screen, x, y) == colour;
    return count;
}

ScreenBytes Header(const ScreenBytes& screen) {
    // Rows 101 to 117 and columns 101 to 165: the white edge at 100 and the dark grey lines at row
    // 118 and column 166 stay out of the comparison.
    ScreenBytes header;
    for (int y = ListY + 1; y < ListY + 18; ++y)
        for (int x = ListX + 1; x < ListX + ListW; ++x)
            header.push_back(static_cast<std::uint8_t>(PixelAt(screen, x, y)));
    return header;
}

struct ListCase {
    const char* name;
    int defaultIndex;
    const char* script;
    int expected;
};

// Up and Down stop on the disabled item too, so two Downs lead from 0 to 2. Enter on item 1 stays
// pending, and moving to 115 147 then returns 2 without a second Enter. In AnotherKeyForgetsEnter
// the x cancels it: passing over item 2 chooses nothing, and the new Enter on item 3 gives 3.
const ListCase ListCases[] = {
    {"EnterOnDefault", 0, "key Enter", 0},
    {"UpWrapsToLast", 0, "key Up\nkey Enter", 3},
    {"DownWrapsToFirst", 3, "key Down\nkey Enter", 0},
    {"DownPassesTheDisabledItem", 0, "key Down\nkey Down\nkey Enter", 2},
    {"EnterRememberedUntilAnEnabledItem", 0, "key Down\nkey Enter\nawait list:\nmouse 115 147", 2},
    {"AnotherKeyForgetsEnter", 0,
     "key Down\nkey Enter\nkey x\nawait list:\nmouse 115 147\nwait 1\nmouse 115 157\nkey Enter", 3},
    {"ClickOnDisabledIgnored", 0, "click 115 137\nawait list:\nclick 115 147", 2},
    {"ClickOutsideIgnored", 0, "click 300 300\nawait list:\nclick 130 157", 3},
};

class ChoiceListCases : public ::testing::TestWithParam<ListCase> {};

TEST_P(ChoiceListCases, ResultScreenAndPointer) {
    const ListCase& c = GetParam();
    // No case expects -1, so a result that was never assigned fails the comparison.
    int result = -1;
    const DialogRun run = RunDialog(std::string("await list:Liste\n") + c.script, [&] {
        result = ChoiceList(ListX, ListY, "Liste", Items, 3, c.defaultIndex);
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(result, c.expected);
    EXPECT_TRUE(run.after == run.before) << "the screen is not put back";
    EXPECT_TRUE(run.pointerHiddenAfter);
    EXPECT_TRUE(run.oneShowShowsPointer);
}

INSTANTIATE_TEST_SUITE_P(ChoiceList, ChoiceListCases, ::testing::ValuesIn(ListCases), CaseName);

TEST(ChoiceList, HoverLightsEnabledItemsAndNamesThemInTheHeader) {
    int result = -1;
    const DialogRun run = RunDialog("await list:\n"
                                    "mouse 300 300\nwait 1\ndump none.bin\n"
                                    "mouse 115 137\nwait 1\ndump disabled.bin\n"
                                    "mouse 115 147\nwait 1\ndump hover.bin\n"
                                    "key Enter",
                                    [&] { result = ChoiceList(ListX, ListY, "Liste", Items, 3, 0); });
    EXPECT_EQ(run.status, 0);
    // Enter takes the item last pointed at, not default index 0.
    EXPECT_EQ(result, 2);
    const ScreenBytes none = run.Dump("none.bin"), disabled = run.Dump("disabled.bin"),
                      hover = run.Dump("hover.bin");
    ASSERT_EQ(none.size(), 640u * 480u);
    ASSERT_EQ(disabled.size(), 640u * 480u);
    ASSERT_EQ(hover.size(), 640u * 480u);

    EXPECT_EQ(PixelAt(none, ListX, ListY), White);
    EXPECT_EQ(PixelAt(none, ListX, ListY + ListH - 1), White);
    EXPECT_EQ(PixelAt(none, ListX + ListW, ListY + 30), DarkGray);
    EXPECT_EQ(PixelAt(none, ListX + 30, ListY + ListH), DarkGray);
    EXPECT_EQ(PixelAt(none, ListX + 30, ListY + 18), DarkGray);
    EXPECT_EQ(PixelAt(none, ListX + 64, ListY + 40), Blue);
    EXPECT_GT(ColourInRow(none, 0, LightBlue), 0);
    EXPECT_GT(ColourInRow(none, 1, LightGray), 0);
    EXPECT_EQ(ColourInRow(none, 2, LightCyan), 0);

    // A disabled item under the pointer looks as it does with the pointer elsewhere: no highlight,
    // and no name in the header.
    EXPECT_EQ(Header(disabled), Header(none));
    EXPECT_EQ(ColourInRow(disabled, 1, LightCyan), 0);

    EXPECT_NE(Header(hover), Header(none));
    EXPECT_GT(ColourInRow(hover, 2, LightCyan), 0);
    EXPECT_EQ(ColourInRow(hover, 2, LightBlue), 0);
}

TEST(ChoiceList, ChosenItemBlackWhileHeld) {
    int result = -1;
    const DialogRun run = RunDialog("await list:\nmouse 115 147\npress\nwait 1\ndump held.bin\nrelease",
                                    [&] { result = ChoiceList(ListX, ListY, "Liste", Items, 3, 0); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(result, 2);
    const ScreenBytes held = run.Dump("held.bin");
    ASSERT_EQ(held.size(), 640u * 480u);
    EXPECT_GT(ColourInRow(held, 2, Black), 0);
    EXPECT_EQ(ColourInRow(held, 2, LightCyan), 0);
}

} // namespace

} // namespace kovrel
