/*
 * Checks what MenuBox returns for keys and clicks, and where it draws its frame, headings and
 * items under two layouts. Each test opens the menu inside RunDialog's callback while a script
 * drives it. The layout set by SetMenuLayout outlasts the menu, so the layout tests restore the
 * starting values, on which the click coordinates of the other cases depend.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/cp437.h"
#include "platform/graph.h"
#include "records/records.h"
#include "support/case_name.h"
#include "support/dialog_harness.h"
#include "ui/menus.h"

namespace kovrel {

namespace {

// With the default layout, item i is written at (180, 160 + 20 i); "- Deux" is disabled.
const std::array<MenuItem, 3> Items = {{{"- Un", 1}, {"- Deux", 0}, {"- Trois", 1}}};

struct MenuCase {
    const char* name;
    int current;
    const char* script;
    int expected;
};

// With items at rows 160, 180 and 200, the scripts' 164, 184 and 204 fall on items 0, 1 and 2. The
// PC scan code of F1 is 59, which is also the character code of ';', so the semicolon case makes
// sure that the two stay apart and the menu remains open. As in the choice list, Down stops on the
// disabled item and an Enter there waits for an enabled one.
const MenuCase MenuCases[] = {
    {"EnterOnCurrent", 0, "key Enter", 0},
    {"F1IsHelpOverTheItem", 0, "key F1", MenuHelp},
    {"EscOverTheItem", 2, "key Esc", MenuEscape},
    {"SemicolonIsNotF1", 0, "key ;\nawait menu:\nkey Enter", 0},
    {"DownTwice", 0, "key Down\nkey Down\nkey Enter", 2},
    {"UpWrapsToLast", 0, "key Up\nkey Enter", 2},
    {"DownWrapsToFirst", 2, "key Down\nkey Enter", 0},
    {"EnterRememberedUntilAnEnabledItem", 0, "key Down\nkey Enter\nawait menu:\nmouse 190 204", 2},
    {"ClickOnDisabledIgnored", 0, "click 190 184\nawait menu:\nclick 190 164", 0},
};

class MenuBoxCases : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuBoxCases, ResultAndPointer) {
    const MenuCase& c = GetParam();
    int result = 99;
    const DialogRun run = RunDialog(std::string("await menu:Menu\n") + c.script,
                                    [&] { result = MenuBox("Menu", "Sous-titre", Items, 2, c.current); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(result, c.expected);
    EXPECT_TRUE(run.pointerHiddenAfter);
    EXPECT_TRUE(run.oneShowShowsPointer);
}

INSTANTIATE_TEST_SUITE_P(MenuBox, MenuBoxCases, ::testing::ValuesIn(MenuCases), CaseName);

// Covers one line of text 8 pixels high. Callers pass 8 pixels of width per character: 32 for
// "Menu", 80 for "Sous-titre", 56 for "- Trois".
int ColourInBox(const ScreenBytes& screen, int left, int top, int width, int colour) {
    int count = 0;
    for (int y = top; y < top + 8; ++y)
        for (int x = left; x < left + width; ++x) count += PixelAt(screen, x, y) == colour;
    return count;
}

struct LayoutCase {
    const char* name;
    bool set; // false: the layout as the program starts with it
    // Item offsets count from the margin, not from the screen's edge.
    int margin, itemLeft, itemTop, itemStep;
    // Expected place of item 0, margin plus offset: 100 + 80 = 180 and 100 + 60 = 160 at the
    // start, 50 + 20 = 70 and 50 + 80 = 130 for the other case.
    int firstItemX, firstItemY;
};

class MenuBoxLayouts : public ::testing::TestWithParam<LayoutCase> {
  protected:
    // Runs even when an ASSERT has ended the test early, so a changed layout never reaches the
    // next test.
    void TearDown() override { SetMenuLayout(100, 80, 60, 20); }
};

TEST_P(MenuBoxLayouts, FrameHeadingsAndItemColours) {
    const LayoutCase& c = GetParam();
    const DialogRun run = RunDialog("await menu:\nwait 1\ndump menu.bin\nkey Esc", [&] {
        ClearViewPort(); // as every caller does before a menu
        if (c.set) SetMenuLayout(c.margin, c.itemLeft, c.itemTop, c.itemStep);
        MenuBox("Menu", "Sous-titre", Items, 2, 0);
    });
    ASSERT_EQ(run.status, 0);
    const ScreenBytes menu = run.Dump("menu.bin");
    ASSERT_EQ(menu.size(), 640u * 480u);
    const int m = c.margin;
    // The frame is three pixels thick and centred on the margin: for 100, columns 99 to 101 and
    // 539 to 541, rows 99 to 101 and 379 to 381.
    for (int d = -1; d <= 1; ++d) {
        EXPECT_EQ(PixelAt(menu, m + d, 240), Red);
        EXPECT_EQ(PixelAt(menu, 640 - m + d, 240), Red);
        EXPECT_EQ(PixelAt(menu, 320, m + d), Red);
        EXPECT_EQ(PixelAt(menu, 320, 480 - m + d), Red);
    }
    EXPECT_GT(ColourInBox(menu, 304, m + 20, 32, LightCyan), 0); // "Menu"
    EXPECT_GT(ColourInBox(menu, 280, m + 40, 80, LightCyan), 0); // "Sous-titre"
    const int x = c.firstItemX, y = c.firstItemY;
    EXPECT_GT(ColourInBox(menu, x, y, 32, LightCyan), 0); // under the pointer
    // Disabled items are light grey, enabled ones light green until pointed at.
    EXPECT_GT(ColourInBox(menu, x, y + c.itemStep, 48, LightGray), 0);
    EXPECT_GT(ColourInBox(menu, x, y + 2 * c.itemStep, 56, LightGreen), 0);
    EXPECT_EQ(ColourInBox(menu, x, y + 2 * c.itemStep, 56, LightCyan), 0);
}

INSTANTIATE_TEST_SUITE_P(MenuBox, MenuBoxLayouts,
                         ::testing::Values(LayoutCase{"AtStart", false, 100, 80, 60, 20, 180, 160},
                                           LayoutCase{"SetByTheCaller", true, 50, 20, 80, 20, 70, 130}),
                         CaseName);

} // namespace

namespace {

// A title with accents: scripts name the wait point as the player reads it.
TEST(MenuBox, AccentedTitleNamesItsWaitPoint) {
    int result = 99;
    const DialogRun run = RunDialog("await menu:1er tour terminé\nkey Esc",
                                    [&] { result = MenuBox(Dos("1er tour terminé"), "", Items, 2, 0); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(result, MenuEscape);
}

} // namespace

} // namespace kovrel
