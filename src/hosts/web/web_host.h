// The machine on a web page: the screen on a canvas, the page's keyboard and mouse, the speaker
// through Web Audio, the page's clock. The game's blocking loops run as they are: every wait of the
// host (a wait point, Delay, a flight's frame) sleeps in the browser, which gives the page its turn,
// and input cuts the sleep short.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "hosts/web/page.h"
#include "platform/host.h"
#include "platform/pc_keys.h"
#include "platform/screen_output.h"

namespace kovrel {

// Told the label of each new place of the game, the first wait point where the label changes.
using PlaceFunction = std::function<void(std::string_view label)>;

class WebHost final : public Host {
  public:
    WebHost();

    void SetPlaces(PlaceFunction function) { placeChanged = std::move(function); }
    // Tells the place again, what the page says of it having changed (a network game's speaker).
    void RefreshPlace() {
        if (placeChanged) placeChanged(placeLabel);
    }

    // Tells the page which keys are the game's and how the speaker sounds; starts the clock.
    void Start();
    // The last picture, once the program has ended.
    void Finish();

    void Poll() override;
    void WaitPoint(std::string_view label) override;
    void Delay(unsigned milliseconds) override;
    void FlightStep() override;
    std::uint32_t Milliseconds() override;
    void MouseRead() override;
    void SpeakerChanged(unsigned frequency) override;
    void VideoModeChanged() override;

    // A network game's listener: passes a wait point without standing there (the room's log says when
    // the game goes on), and stands while it waits for the network, the canvas kept up and the input
    // taken, until something comes from the network or from the player, or the time is up.
    void ShowWaitPoint(std::string_view label);
    void WaitForNetwork(unsigned milliseconds);

    // For the page's test hooks, read while the program sleeps.
    const std::string& WaitLabel() const { return waitLabel; }    // empty when not at a wait point
    bool Presented() const { return !ScreenChangedSince(shown); } // the canvas shows the video memory
    bool InputTaken() const;                                      // nothing typed or clicked is left
    long WaitPasses() const { return waitPasses; }
    // Scaffolding for the tests: the DOS keys put in the keyboard buffer since the last call, as
    // "code" or "0:scan" separated by spaces.
    std::string TakeKeyLog();
    // What the canvas should show now, in RGBA.
    const std::uint32_t* ExpectedFrame();
    // Scaffolding for the tests, which step the page as kovrel-replay steps its script: the program
    // goes on, and stops again at the first wait point whose label starts with prefix once all its
    // input is taken (as an await does). While it stands there the canvas is kept up as at any wait
    // point; input that comes meanwhile waits until it goes on.
    void GoOnUntil(std::string_view prefix);
    bool Held() const { return holding; }

  private:
    void PumpEvents();
    void HandleEvent(const PageEvent& event);
    void HandleKey(const PageEvent& event);
    void HandleText(const char* utf8);
    void HandleMouse(const PageEvent& event);
    void PushKey(DosKey key);
    void EndClickPass();
    void EnterWaitPoint(std::string_view label);
    void HoldIfAsked();
    // Whether the pass of the game's loop that ends at this wait point did anything: drew, read a key
    // or new buttons. Then the game gets another pass once that is shown.
    bool PassDidSomething();
    // Sleep until input arrives (the network's news included) or the time is up (infinity: until input),
    // then handle what came.
    void WaitForEvent(double until);
    // Presents a changed picture when its frame is due; true while one waits for its frame.
    bool PresentIfDue(double now);
    void Present(double now);
    void ComposeRgba();

    double started = 0;
    double nextPresent = 0;     // no present before this
    double nextFlightFrame = 0; // flights show one frame per 60th of a second
    double lastPump = 0;
    int flightSteps = 0;

    RenderedScreen rendered;
    std::unique_ptr<std::array<std::uint32_t, FrameWidth * FrameHeight>> frame;
    PresentedScreen shown; // stale when the canvas was resized or uncovered

    std::uint16_t buttonsHeld = 0;
    std::uint16_t buttonsPressed = 0; // pressed since the game last saw them, held for a whole pass
    bool pressRead = false;
    int pressPasses = 0;
    bool pressLetGo = false;     // until the next wait point, so that the game sees the release first
    bool keyRepeating = false;   // the last key press was a repeat: so is its text
    bool gameInput = false;      // a key, text or the mouse came since the game's loop last went on
    bool connectionNews = false; // the same for the connection to the relay opening or closing
    bool mouseGiven = false;     // the game read new buttons since the last wait point
    bool clockPass = false;      // the last wait point ended for the moment the clock asked for alone
    std::uint32_t keysReadAtWait = 0;

    std::string waitLabel;
    PlaceFunction placeChanged;
    std::string placeLabel; // the label placeChanged was last told
    long waitPasses = 0;
    bool firstShownTold = false; // the page was told that the first wait point's screen is shown
    std::string keyLog;
    int passesSinceInput = 2; // wait points passed since a key or a press came
    bool holdAsked = false;
    bool holding = false;
    std::string holdPrefix; // code page 437, as the labels
};

} // namespace kovrel
