#include <gtest/gtest.h>

#include <string>

#include "platform/graph.h"
#include "support/case_name.h"
#include "support/dialog_harness.h"
#include "ui/dialogs.h"

namespace kovrel {

namespace {

// "Titre" over "Un texte de message" (19 characters): 162 x 82 at (239, 199). Buttons on the row
// 258..276: "Ok" 244..270 and "Annuler" 330..396, or a lone "Ok" at 307..333.
constexpr int BoxX = 239, BoxY = 199, BoxW = 162, BoxH = 82;

struct MessageCase {
    const char* name;
    int buttonSet;
    int defaultIndex;
    const char* script; // after the box has opened
    int expected;
};

const MessageCase MessageCases[] = {
    {"EnterOnDefaultOk", ButtonsOkCancel, 0, "key Enter", 0},
    {"EnterOnDefaultCancel", ButtonsOkCancel, 1, "key Enter", 1},
    {"LeftFromNo", ButtonsYesNo, 1, "key Left\nkey Enter", 0},
    {"LeftWrapsToNo", ButtonsYesNo, 0, "key Left\nkey Enter", 1},
    {"RightWrapsToOk", ButtonsOkCancel, 1, "key Right\nkey Enter", 0},
    {"ArrowsIdleWithOneButton", ButtonsOk, 0, "key Right\nkey Left\nkey Enter", 0},
    {"EscIsCancel", ButtonsOkCancel, 0, "key Esc", 1},
    {"EscIsNo", ButtonsYesNo, 0, "key Esc", 1},
    {"EscIsTheLoneOk", ButtonsOk, 0, "key Esc", 0},
    {"ClickCancel", ButtonsOkCancel, 0, "click 363 263", 1},
    {"ClickYes", ButtonsYesNo, 1, "click 257 263", 0},
    {"ClickOnBodyIgnored", ButtonsOkCancel, 0, "click 300 240\nawait message:\nclick 363 263", 1},
    {"EnterOffButtonsIgnored", ButtonsOkCancel, 0,
     "mouse 10 10\nkey Enter\nawait message:\nmouse 363 263\nkey Enter", 1},
};

class MessageBoxCases : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageBoxCases, ResultScreenAndPointer) {
    const MessageCase& c = GetParam();
    int result = -1;
    const DialogRun run = RunDialog(std::string("await message:Titre\n") + c.script, [&] {
        result = MessageBox("Titre", "Un texte de message", c.buttonSet, c.defaultIndex);
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(result, c.expected);
    EXPECT_TRUE(run.after == run.before) << "the screen is not put back";
    EXPECT_TRUE(run.pointerHiddenAfter);
    EXPECT_TRUE(run.oneShowShowsPointer);
}

INSTANTIATE_TEST_SUITE_P(MessageBox, MessageBoxCases, ::testing::ValuesIn(MessageCases), CaseName);

TEST(MessageBox, FrameAndRaisedButtons) {
    const DialogRun run = RunDialog("await message:\ndump box.bin\nkey Enter",
                                    [] { MessageBox("Titre", "Un texte de message", ButtonsOkCancel, 0); });
    ASSERT_EQ(run.status, 0);
    const ScreenBytes box = run.Dump("box.bin");
    ASSERT_EQ(box.size(), 640u * 480u);
    EXPECT_EQ(PixelAt(box, BoxX, BoxY), White);
    EXPECT_EQ(PixelAt(box, BoxX, BoxY + 50), White);
    EXPECT_EQ(PixelAt(box, BoxX + 80, BoxY), White);
    EXPECT_EQ(PixelAt(box, BoxX + BoxW, BoxY + 50), DarkGray);
    EXPECT_EQ(PixelAt(box, BoxX + 80, BoxY + BoxH), DarkGray);
    EXPECT_EQ(PixelAt(box, BoxX + 80, BoxY + 2), Blue);
    EXPECT_EQ(PixelAt(box, BoxX + 80, BoxY + 18), DarkGray); // under the title band
    EXPECT_EQ(PixelAt(box, BoxX + 80, BoxY + 40), LightGray);
    EXPECT_EQ(PixelAt(box, BoxX - 1, BoxY), PixelAt(run.before, BoxX - 1, BoxY));
    // "Ok", raised: light on the left and top, dark on the right and bottom.
    EXPECT_EQ(PixelAt(box, 244, 263), White);
    EXPECT_EQ(PixelAt(box, 257, 258), White);
    EXPECT_EQ(PixelAt(box, 270, 263), DarkGray);
    EXPECT_EQ(PixelAt(box, 257, 276), DarkGray);
    EXPECT_EQ(PixelAt(box, 250, 260), LightGray);
}

TEST(MessageBox, ButtonDrawnPressedWhileHeld) {
    int result = -1;
    const DialogRun run =
        RunDialog("await message:\nmouse 363 263\npress\nwait 1\ndump held.bin\nrelease",
                  [&] { result = MessageBox("Titre", "Un texte de message", ButtonsOkCancel, 0); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(result, 1);
    const ScreenBytes held = run.Dump("held.bin");
    ASSERT_EQ(held.size(), 640u * 480u);
    EXPECT_EQ(PixelAt(held, 330, 263), DarkGray);
    EXPECT_EQ(PixelAt(held, 363, 258), DarkGray);
    EXPECT_EQ(PixelAt(held, 396, 263), White);
    EXPECT_EQ(PixelAt(held, 363, 276), White);
    EXPECT_EQ(PixelAt(held, 244, 263), White); // "Ok" stays raised
}

// Where the box's top-left corner stands on a screen: the white corner pixel with the background
// just left of it and above it.
bool CornerAt(const ScreenBytes& screen, const ScreenBytes& background, int x, int y) {
    return PixelAt(screen, x, y) == White && PixelAt(screen, x - 1, y) == PixelAt(background, x - 1, y) &&
           PixelAt(screen, x, y - 1) == PixelAt(background, x, y - 1);
}

// The title band is grabbed at (300, 205); the box follows until one pixel inside every edge, and a
// step that would pass an edge leaves the box where it was.
TEST(MessageBox, DragStopsOnePixelInsideAndButtonsFollow) {
    int result = -1;
    const DialogRun run =
        RunDialog("await message:\n"
                  "mouse 300 205\npress\nwait 1\n"
                  "mouse 62 210\nwait 1\n"
                  "mouse 61 210\nwait 1\ndump left.bin\n" // x would be 0
                  "mouse 62 6\nwait 1\ndump top.bin\n"    // y would be 0
                  "mouse 62 7\nwait 1\ndump corner.bin\n" // along one axis
                  "mouse 538 403\nwait 1\n"
                  "mouse 539 403\nwait 1\n" // the right edge would be 640
                  "mouse 538 404\nwait 1\n" // the bottom edge would be 480
                  "dump far.bin\n"
                  "release\nwait 1\n"
                  "click 495 461", // "Ok" where the box now stands
                  [&] { result = MessageBox("Titre", "Un texte de message", ButtonsOkCancel, 1); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(run.after == run.before) << "the screen is not put back after the drag";

    const ScreenBytes left = run.Dump("left.bin"), top = run.Dump("top.bin"), corner = run.Dump("corner.bin");
    const ScreenBytes far = run.Dump("far.bin");
    ASSERT_EQ(left.size(), 640u * 480u);
    ASSERT_EQ(top.size(), 640u * 480u);
    ASSERT_EQ(corner.size(), 640u * 480u);
    ASSERT_EQ(far.size(), 640u * 480u);
    EXPECT_TRUE(CornerAt(left, run.before, 1, 204));
    EXPECT_TRUE(CornerAt(top, run.before, 1, 204));
    EXPECT_TRUE(CornerAt(corner, run.before, 1, 1));
    EXPECT_EQ(PixelAt(corner, BoxX + 80, BoxY + 40), PixelAt(run.before, BoxX + 80, BoxY + 40));
    EXPECT_TRUE(CornerAt(far, run.before, 477, 397));
    EXPECT_EQ(PixelAt(far, 639, 420), DarkGray);
    EXPECT_EQ(PixelAt(far, 560, 479), DarkGray);
}

// Title and text narrower than the buttons: the box widens to 80 from its left edge at 311.
TEST(MessageBox, NarrowBoxWidensForBothButtons) {
    int yes = -1, no = -1;
    const DialogRun first = RunDialog("await message:\ndump narrow.bin\nclick 329 263",
                                      [&] { yes = MessageBox("A", "B", ButtonsYesNo, 1); });
    const DialogRun second =
        RunDialog("await message:\nclick 365 263", [&] { no = MessageBox("A", "B", ButtonsYesNo, 0); });
    EXPECT_EQ(yes, 0);
    EXPECT_EQ(no, 1);
    const ScreenBytes narrow = first.Dump("narrow.bin");
    ASSERT_EQ(narrow.size(), 640u * 480u);
    EXPECT_EQ(PixelAt(narrow, 311, 220), White);
    EXPECT_EQ(PixelAt(narrow, 391, 220), DarkGray);
    EXPECT_EQ(PixelAt(narrow, 386, 263), DarkGray);  // "Non" ends inside the box
    EXPECT_EQ(PixelAt(narrow, 351, 263), LightGray); // between the buttons
    EXPECT_TRUE(first.after == first.before);
}

} // namespace

} // namespace kovrel
