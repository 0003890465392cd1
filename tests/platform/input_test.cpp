/*
 * Feeds keys, motion and button states in from the hardware side and checks what the game's side
 * reads back. The key queue and the mouse driver outlive a single test, so a test first clears the
 * queue, or resets the driver and then the mouse.
 */
#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "ui/mouse.h"

namespace kovrel {

TEST(Keyboard, ExtendedKeysReadAsZeroThenScanCode) {
    ClearKeyboard();
    PushCharacter('a');
    PushExtended(ScanUp);
    // 130 lies above the signed 8-bit range and must come back as 130, not -126.
    PushCharacter(130); // é
    std::vector<int> read;
    while (KeyPressed()) read.push_back(ReadKey());
    EXPECT_EQ(read, (std::vector<int>{'a', 0, ScanUp, 130}));
}

TEST(Keyboard, HoldsFifteenKeysAndDropsTheRest) {
    ClearKeyboard();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(PushCharacter(static_cast<std::uint8_t>('A' + i)), i < KeyboardCapacity);
    int count = 0;
    std::uint8_t last = 0;
    while (KeyPressed()) {
        last = ReadKey();
        ++count;
    }
    EXPECT_EQ(count, KeyboardCapacity);
    EXPECT_EQ(last, 'A' + KeyboardCapacity - 1);
}

TEST(Mouse, ResetShowsThePointerAtItsStartPosition) {
    ResetMouseDriver();
    MouseReset();
    EXPECT_TRUE(MouseDriverPointerVisible());
    MouseStatus();
    EXPECT_EQ(MouseX, 320);
    EXPECT_EQ(MouseY, 96);
    EXPECT_EQ(MouseButtons, 0);
}

TEST(Mouse, ShowHideCounter) {
    ResetMouseDriver();
    MouseReset();
    struct Step {
        void (*call)();
        bool visible;
    };
    // Two shows leave it visible, one hide hides it; two hides need two shows.
    const Step steps[] = {{MouseShow, true},  {MouseHide, false}, {MouseHide, false},
                          {MouseShow, false}, {MouseShow, true},  {MouseShow, true}};
    // With 0 as visible, the steps run 0, -1, -2, -1, 0, 0: a surplus show is not saved up against
    // a later hide.
    for (const Step& s : steps) {
        s.call();
        EXPECT_EQ(MouseDriverPointerVisible(), s.visible);
    }
}

TEST(Mouse, StatusReadsTheDriverAndMoveToSticks) {
    ResetMouseDriver();
    MouseReset();
    MouseDriverMotion(700, -5); // clamped to the screen
    MouseDriverButtons(2);
    // No MouseStatus call comes before the reads below, so MouseButtonDown itself must refresh the
    // three variables.
    EXPECT_TRUE(MouseButtonDown());
    EXPECT_EQ(MouseX, 639);
    EXPECT_EQ(MouseY, 0);
    EXPECT_EQ(MouseButtons, 2);
    MouseDriverButtons(0);
    EXPECT_FALSE(MouseButtonDown());
    MouseMoveTo(100, 200);
    MouseStatus();
    EXPECT_EQ(MouseX, 100);
    EXPECT_EQ(MouseY, 200);
}

} // namespace kovrel
