// The window host's mouse and waits, without a display, the desktop's events pushed by hand.
#include "hosts/window/window_host.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/crt.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "support/forwarding_host.h"
#include "ui/mouse.h"

namespace kovrel {

namespace {

using Kind = WindowEvent::Kind;
constexpr int Left = 1, Right = 3;

// The host takes the desktop's events at most once a millisecond.
void LetTheHostLook() {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void PushButton(Kind kind, int button, int x, int y) {
    WindowHost::Push({.kind = kind, .x = x, .y = y, .button = button});
}

void PushKey(int key) {
    WindowHost::Push({.kind = Kind::KeyDown, .key = key});
}

// A press and its release that both arrive between two reads of the game, as a quick click does.
void QuickClick(int x, int y) {
    PushButton(Kind::ButtonDown, Left, x, y);
    PushButton(Kind::ButtonUp, Left, x, y);
    LetTheHostLook();
}

// A key pressed from another thread every period, from period on, while it lives.
class LateKeys {
  public:
    LateKeys(std::chrono::milliseconds period, int key)
        : thread([this, period, key] {
              std::unique_lock lock(mutex);
              while (!stopped.wait_for(lock, period, [this] { return stop; })) PushKey(key);
          }) {}
    ~LateKeys() {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        stopped.notify_one();
        thread.join();
    }

  private:
    std::mutex mutex;
    std::condition_variable stopped;
    bool stop = false;
    std::thread thread;
};

std::vector<bool> ReadButtons(int reads) {
    std::vector<bool> down(static_cast<std::size_t>(reads));
    for (std::size_t i = 0; i < down.size(); ++i) down[i] = MouseButtonDown();
    return down;
}

class WindowMouse : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetMouseDriver();
        ClearKeyboard();
        ASSERT_TRUE(host.Open({.withoutDisplay = true}));
    }
    void TearDown() override { host.Close(); }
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
        LetTheHostLook();
        EXPECT_EQ(ReadButtons(2), (std::vector<bool>{false, false}));
    });
}

TEST_F(WindowMouse, AClickNotYetReadOutlastsAWaitPoint) {
    UnderHost(host, [&] {
        QuickClick(10, 20);
        host.WaitPoint("test"); // the click came while the game waited: the next pass must see it
        EXPECT_EQ(ReadButtons(2), (std::vector<bool>{true, true}));
        host.WaitPoint("test");
        LetTheHostLook();
        EXPECT_FALSE(MouseButtonDown());
    });
}

TEST_F(WindowMouse, AHeldButtonStaysDownAcrossWaitPointsUntilLetGo) {
    UnderHost(host, [&] {
        PushButton(Kind::ButtonDown, Right, 5, 5);
        LetTheHostLook();
        EXPECT_TRUE(MouseButtonDown());
        host.WaitPoint("test");
        EXPECT_EQ(MouseButtons, 2);
        EXPECT_TRUE(MouseButtonDown());
        PushButton(Kind::ButtonUp, Right, 5, 5);
        LetTheHostLook();
        EXPECT_FALSE(MouseButtonDown()); // the press was seen before the last wait point
    });
}

void PushMotion(int x, int y) {
    WindowHost::Push({.kind = Kind::Motion, .x = x, .y = y});
    LetTheHostLook();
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
        PushButton(Kind::ButtonDown, Left, 300, 310);
        LetTheHostLook();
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
        PushKey(KEY_ESC);
        host.WaitPoint("test");
        EXPECT_FALSE(KeyboardEmpty());
        ClearKeyboard();
        {
            // Should the moment not end them, a key every three seconds ends these waits, and is seen.
            const LateKeys spare(std::chrono::milliseconds(3000), KEY_F1);
            ScreenChangesAt(host.Milliseconds());
            host.WaitPoint("test");
            ScreenChangesAt(host.Milliseconds() + 20);
            host.WaitPoint("test");
        }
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
        {
            const LateKeys late(std::chrono::milliseconds(300), KEY_F1);
            host.WaitPoint("title");
        }
        EXPECT_FALSE(KeyboardEmpty()) << "the wait point went on without a key";
    });
}

// Another thread (a message from the network) ends the wait of a wait point that nothing else ends.
TEST_F(WindowMouse, EndWaitFromAnotherThreadPassesTheWaitPoint) {
    UnderHost(host, [&] {
        host.WaitPoint("test"); // the first pass drew the screen
        std::thread message([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            WindowHost::EndWait();
        });
        host.WaitPoint("test");
        message.join();
        EXPECT_TRUE(KeyboardEmpty());
    });
}

// The box's buttons are where the player sees them, whatever the window's scale.
TEST_F(WindowMouse, AQuestionsButtonsAnswerWhereTheyAreShownAtScaleTwo) {
    host.Close();
    ASSERT_TRUE(host.Open({.scale = 2, .withoutDisplay = true}));
    // Oui spans 232-296 and Non 344-408 of the screen, 258-276 high; should a click miss, the keys that
    // follow give the other answer.
    PushButton(Kind::ButtonDown, Left, 2 * 250, 2 * 265);
    PushKey(KEY_ESC);
    EXPECT_TRUE(host.Confirm("Question", "Oui ?"));
    host.Close(); // and the key left over with it
    ASSERT_TRUE(host.Open({.scale = 2, .withoutDisplay = true}));
    PushButton(Kind::ButtonDown, Left, 2 * 360, 2 * 265);
    PushKey(KEY_LEFT);
    PushKey(KEY_ENTER);
    EXPECT_FALSE(host.Confirm("Question", "Non ?"));
}

} // namespace

} // namespace kovrel
