// The window host's mouse, with SDL's dummy video driver and the desktop's events pushed by hand.
#include "hosts/window/window_host.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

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

} // namespace

} // namespace kovrel
