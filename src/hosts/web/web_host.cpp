#include "hosts/web/web_host.h"

#include <algorithm>
#include <limits>

#include "hosts/web/dom_keys.h"
#include "platform/cp437.h"
#include "platform/crt.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/pc_keys.h"

namespace kovrel {

namespace {

constexpr double PresentInterval = 1000.0 / 60;
constexpr double FlightFrame = 1000.0 / 60;
// While the tests ask the program to go on to a wait point, it looks at least this often whether it
// stands there.
constexpr double HoldCheck = 50;
constexpr double Forever = std::numeric_limits<double>::infinity();
// Poll is called on every KeyPressed: take the page's events at most this often.
constexpr double PumpInterval = 1;

// 0xRRGGBB to the canvas's bytes R, G, B, A in memory.
std::uint32_t Rgba(std::uint32_t rgb) {
    return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

} // namespace

WebHost::WebHost() : frame(std::make_unique<std::array<std::uint32_t, FrameWidth * FrameHeight>>()) {}

void WebHost::Start() {
    PageStart(GameDomKeys().c_str(), SpeakerShortestToneMs, SpeakerFadeMs, SpeakerVolume);
    started = PageNow();
    nextPresent = nextFlightFrame = lastPump = started;
}

void WebHost::Finish() {
    if (ScreenChangedSince(shown)) Present(PageNow());
    PageTone(0);
}

void WebHost::Poll() {
    const double now = PageNow();
    if (now - lastPump < PumpInterval) return;
    PumpEvents();
    PresentIfDue(now);
}

void WebHost::WaitPoint(std::string_view label) {
    EnterWaitPoint(label);
    // The game's loop goes on when input comes, when the moment its clock asked for has come, and once
    // more after a pass that did something; a picture waiting for its frame is shown at the next refresh.
    // Otherwise the page has the main thread until then.
    const bool busy = PassDidSomething() || buttonsPressed != 0 || pressLetGo;
    const std::optional<std::uint32_t> moment = TakeScreenChangeMoment();
    const double changeAt = moment ? started + *moment : Forever;
    for (;;) {
        const double now = PageNow();
        const bool waits = PresentIfDue(now);
        if (!waits && !firstShownTold) {
            firstShownTold = true;
            PageFirstShown(Utf8FromCp437(waitLabel).c_str());
        }
        const bool timed = now >= changeAt;
        if (gameInput || connectionNews || (busy && !waits) || timed) {
            clockPass = timed && !gameInput && !busy;
            break;
        }
        double until = std::min(changeAt, waits ? nextPresent : Forever);
        if (holdAsked) until = std::min(until, now + HoldCheck);
        WaitForEvent(until);
        if (holdAsked && !waits) break; // to see whether the game stands where the tests asked
    }
    gameInput = connectionNews = false; // what came is the game's to see from now on
    waitLabel.clear();
}

// A pass the clock alone brought drew what the game asked that moment for (the caret): the game says
// when it wants the next one. After any other pass that drew, the game may go on by itself.
bool WebHost::PassDidSomething() {
    const bool did = KeysRead() != keysReadAtWait || mouseGiven || (!clockPass && ScreenChangedSince(shown));
    keysReadAtWait = KeysRead();
    mouseGiven = false;
    clockPass = false;
    return did;
}

void WebHost::EnterWaitPoint(std::string_view label) {
    ++waitPasses;
    ++passesSinceInput;
    pressLetGo = false;
    EndClickPass();
    PumpEvents();
    waitLabel = label;
    if (placeChanged && label != placeLabel) {
        placeLabel = label;
        placeChanged(label);
    }
    HoldIfAsked();
}

// The label stays until the game goes on, so that the tests' hooks see where the listener stands.
// The pass's marks are taken as at a wait point the game stands at: they say nothing of a later one.
void WebHost::ShowWaitPoint(std::string_view label) {
    EnterWaitPoint(label);
    PassDidSomething();
    TakeScreenChangeMoment();
    gameInput = connectionNews = false;
    PresentIfDue(PageNow());
}

void WebHost::WaitForNetwork(unsigned milliseconds) {
    PumpEvents();
    const double now = PageNow();
    const double until = now + milliseconds;
    WaitForEvent(PresentIfDue(now) ? std::clamp(nextPresent, now, until) : until);
    PresentIfDue(PageNow());
}

void WebHost::Delay(unsigned milliseconds) {
    waitLabel.clear();
    const double until = PageNow() + milliseconds;
    for (double now = PageNow(); now < until; now = PageNow()) {
        PumpEvents();
        WaitForEvent(PresentIfDue(now) ? std::clamp(nextPresent, now, until) : until);
    }
}

void WebHost::FlightStep() {
    waitLabel.clear();
    if (++flightSteps < FlightStepsPerFrame) return;
    flightSteps = 0;
    for (double now = PageNow(); now < nextFlightFrame; now = PageNow()) WaitForEvent(nextFlightFrame);
    PumpEvents();
    const double now = PageNow();
    if (ScreenChangedSince(shown)) Present(now);
    // Keep the cadence; after a pause (the flight just began, or the game stood still) start it again.
    nextFlightFrame = now - nextFlightFrame > FlightFrame ? now + FlightFrame : nextFlightFrame + FlightFrame;
}

std::uint32_t WebHost::Milliseconds() {
    return static_cast<std::uint32_t>(PageNow() - started);
}

// Every read until the next wait point sees a press, however short it was.
void WebHost::MouseRead() {
    Poll();
    const auto buttons = static_cast<std::uint16_t>(buttonsHeld | buttonsPressed);
    mouseGiven = mouseGiven || buttons != MouseDriverButtonsHeld();
    MouseDriverButtons(buttons);
    if (buttonsPressed != 0) pressRead = true;
}

// A press is let go at the wait point after the game saw it, or at the second one if it never looks
// (a screen that waits for a key), so that it does not turn up later on another screen. What comes
// after it waits for the next wait point: a loop that waits for the button to go up would take a
// second click for the end of the first.
void WebHost::EndClickPass() {
    if (buttonsPressed == 0) return;
    if (!pressRead && ++pressPasses < 2) return;
    buttonsPressed = 0;
    pressRead = false;
    pressPasses = 0;
    pressLetGo = true;
}

void WebHost::SpeakerChanged(unsigned frequency) {
    PageTone(frequency);
}

void WebHost::VideoModeChanged() {
    shown.stale = true;
}

bool WebHost::InputTaken() const {
    return KeyboardEmpty() && buttonsPressed == 0;
}

std::string WebHost::TakeKeyLog() {
    std::string log;
    log.swap(keyLog);
    return log;
}

void WebHost::GoOnUntil(std::string_view prefix) {
    holdPrefix = prefix;
    holdAsked = true;
    holding = false;
}

// As kovrel-replay's await: once the input is taken and a further pass has shown what it did.
void WebHost::HoldIfAsked() {
    if (!holdAsked || !InputTaken() || passesSinceInput < 2 || !waitLabel.starts_with(holdPrefix)) return;
    holdAsked = false;
    holding = true;
    while (holding) {
        const double now = PageNow();
        PageSleep(PresentIfDue(now) ? std::max(0.0, nextPresent - now) : HoldCheck, false);
    }
}

const std::uint32_t* WebHost::ExpectedFrame() {
    ComposeRgba();
    return frame->data();
}

void WebHost::PumpEvents() {
    if (pressLetGo) return;
    lastPump = PageNow();
    PageEvent event;
    while (PageNextEvent(event)) HandleEvent(event);
}

void WebHost::WaitForEvent(double until) {
    PageSleep(std::max(0.0, until - PageNow()), !pressLetGo);
    PumpEvents();
}

void WebHost::HandleEvent(const PageEvent& event) {
    switch (event.kind) {
    case PageEventKind::Key: HandleKey(event); break;
    case PageEventKind::Text: HandleText(event.text); break;
    case PageEventKind::Mouse: HandleMouse(event); break;
    case PageEventKind::Exposed: shown.stale = true; break;
    case PageEventKind::Message: break; // it has ended the sleep: the link takes the message
    case PageEventKind::Connection: connectionNews = true; break;
    case PageEventKind::None: break;
    }
}

// A held key repeats only while the game keeps up with it, so that the buffer never piles up.
void WebHost::HandleKey(const PageEvent& event) {
    keyRepeating = event.repeat != 0;
    if (keyRepeating && !KeyboardEmpty()) return;
    if (const auto key = PcKeyFromDomKey(event.text)) PushKey(BiosKey(*key));
}

void WebHost::HandleText(const char* utf8) {
    if (keyRepeating && !KeyboardEmpty()) return;
    for (char c : Cp437FromTextInput(utf8)) PushKey({false, static_cast<std::uint8_t>(c)});
}

void WebHost::HandleMouse(const PageEvent& event) {
    gameInput = true;
    MouseDriverMotion(event.x, event.y);
    const auto held = static_cast<std::uint16_t>(event.buttons & 7);
    const auto pressed = static_cast<std::uint16_t>(held & ~buttonsHeld);
    if (pressed != 0) {
        buttonsPressed |= pressed;
        pressPasses = 0;
        passesSinceInput = 0;
    }
    buttonsHeld = held;
}

void WebHost::PushKey(DosKey key) {
    if (!PushDosKey(key)) return;
    gameInput = true;
    passesSinceInput = 0;
    if (!keyLog.empty()) keyLog += ' ';
    keyLog += (key.extended ? "0:" : "") + std::to_string(key.code);
}

bool WebHost::PresentIfDue(double now) {
    if (!ScreenChangedSince(shown)) return false;
    if (now < nextPresent) return true;
    Present(now);
    return false;
}

void WebHost::Present(double now) {
    ComposeRgba();
    PagePresent(frame->data());
    RememberPresented(shown);
    nextPresent = now + PresentInterval;
}

void WebHost::ComposeRgba() {
    ComposeFrame(rendered, *frame);
    for (std::uint32_t& pixel : *frame) pixel = Rgba(pixel);
}

} // namespace kovrel
