// The window host's mouse, with SDL's dummy video driver and the desktop's events pushed by hand.
#include "hosts/window/window_host.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

#include "platform/crt.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "support/forwarding_host.h"
#include "ui/mouse.h"

namespace kovrel {

namespace {

void PushButton(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// A press and its release that both arrive between two reads of the game, as a quick click does.
void QuickClick(int x, int y) {
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y);
    SDL_Delay(2); // the host takes the desktop's events at most once a millisecond
}

std::vector<bool> ReadButtons(int reads) {
    std::vector<bool> down(static_cast<std::size_t>(reads));
    for (std::size_t i = 0; i < down.size(); ++i) down[i] = MouseButtonDown();
    return down;
}

class WindowMouse : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ResetMouseDriver();
        ASSERT_TRUE(host.Open());
    }
    void TearDown() override {
        host.Close();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
    }
    WindowHost host;
};

TEST_F(WindowMouse, AQuickClickIsSeenByEveryReadUntilTheNextWaitPoint) {
    UnderHost(host, [&] {
        QuickClick(200, 150);
        // The pointing test and the fire test of one pass both see it, whatever lies between them.
        EXPECT_EQ(ReadButtons(3), (std::vector<bool>{true, true, true}));
        EXPECT_EQ(MouseX, 200);
        EXPECT_EQ(MouseY, 150);
        host.WaitPoint("test");
        SDL_Delay(2);
        EXPECT_EQ(ReadButtons(2), (std::vector<bool>{false, false}));
    });
}

TEST_F(WindowMouse, AClickNotYetReadOutlastsAWaitPoint) {
    UnderHost(host, [&] {
        QuickClick(10, 20);
        host.WaitPoint("test"); // the click came while the game waited: the next pass must see it
        EXPECT_EQ(ReadButtons(2), (std::vector<bool>{true, true}));
        host.WaitPoint("test");
        SDL_Delay(2);
        EXPECT_FALSE(MouseButtonDown());
    });
}

TEST_F(WindowMouse, AHeldButtonStaysDownAcrossWaitPointsUntilLetGo) {
    UnderHost(host, [&] {
        PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 5);
        SDL_Delay(2);
        EXPECT_TRUE(MouseButtonDown());
        host.WaitPoint("test");
        EXPECT_EQ(MouseButtons, 2);
        EXPECT_TRUE(MouseButtonDown());
        PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 5);
        SDL_Delay(2);
        EXPECT_FALSE(MouseButtonDown()); // the press was seen before the last wait point
    });
}

void PushMotion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    SDL_Delay(2);
}

// The desktop's pointer reaches the game when it reads the mouse, not when the window takes the event:
// a move the game never read is not part of its input. A click is seen where it was made.
TEST_F(WindowMouse, TheGameSeesThePointerWhenItReadsTheMouseAndAClickWhereItWasMade) {
    UnderHost(host, [&] {
        MouseDriverMotion(10, 10);
        PushMotion(100, 120);
        host.Poll();
        EXPECT_EQ(MouseDriverX(), 10) << "moved before the game read the mouse";
        MouseStatus();
        EXPECT_EQ(MouseX, 100);
        EXPECT_EQ(MouseY, 120);
        PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 300, 310);
        SDL_Delay(2);
        EXPECT_TRUE(MouseButtonDown());
        EXPECT_EQ(MouseX, 300);
        EXPECT_EQ(MouseY, 310);
    });
}

// A wait point hands the game its next pass when something it can see comes, or when the moment its
// clock asked for has come, without waiting for anything else.
TEST_F(WindowMouse, AWaitPointEndsForAKeyAndForTheMomentTheClockAskedFor) {
    UnderHost(host, [&] {
        host.WaitPoint("test"); // the first pass drew the screen: one more pass
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = SDLK_ESCAPE;
        ASSERT_EQ(SDL_PushEvent(&key), 1);
        host.WaitPoint("test");
        EXPECT_FALSE(KeyboardEmpty());
        ClearKeyboard();
        // Should the moment not end them, a key every three seconds ends these waits, and is seen.
        const SDL_TimerID spare = SDL_AddTimer(
            3000,
            [](Uint32, void*) -> Uint32 {
                SDL_Event late{};
                late.type = SDL_KEYDOWN;
                late.key.keysym.sym = SDLK_F1;
                SDL_PushEvent(&late);
                return 3000;
            },
            nullptr);
        ScreenChangesAt(host.Milliseconds());
        host.WaitPoint("test");
        ScreenChangesAt(host.Milliseconds() + 20);
        host.WaitPoint("test");
        SDL_RemoveTimer(spare);
        EXPECT_TRUE(KeyboardEmpty()) << "the wait points waited for a key, not for the clock";
    });
}

// A screen that waits for a key alone never reads the mouse: the pointer's moves bring it one pass,
// and then it waits for what comes next rather than going round and round.
TEST_F(WindowMouse, MovesTheGameNeverReadsBringOnePassThenAWait) {
    UnderHost(host, [&] {
        host.WaitPoint("title"); // the first pass drew the screen
        PushMotion(300, 200);
        host.WaitPoint("title");
        const SDL_TimerID late = SDL_AddTimer(
            300,
            [](Uint32, void*) -> Uint32 {
                SDL_Event key{};
                key.type = SDL_KEYDOWN;
                key.key.keysym.sym = SDLK_F1;
                SDL_PushEvent(&key);
                return 0;
            },
            nullptr);
        host.WaitPoint("title");
        SDL_RemoveTimer(late);
        EXPECT_FALSE(KeyboardEmpty()) << "the wait point went on without a key";
    });
}

} // namespace

} // namespace kovrel
