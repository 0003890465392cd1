#include "hosts/window/window_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "hosts/window/keymap.h"
#include "hosts/window/speaker_audio.h"
#include "hosts/window/x_window.h"
#include "lang/lang.h"
#include "platform/at.h"
#include "platform/cp437.h"
#include "platform/digest.h"
#include "platform/dos.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/screen_output.h"

namespace kovrel {

namespace {

// Other threads end the window's wait by writing here (Wake), and hand it events (Push), from the first
// window on.
std::atomic<int> wakeFd = -1;
std::mutex pushedLock;
std::deque<WindowEvent> pushed;
std::atomic<bool> pushedWaiting = false; // pushed holds something
constexpr auto FlightFrame = std::chrono::microseconds(1'000'000 / 60);
// A pointer that keeps moving is handed to the game at most this often: each new position it reads is
// an entry of the recording and a pass of its loop, while the pointer the player sees follows the
// desktop's at every frame.
constexpr auto MotionSpacing = std::chrono::milliseconds(100);
// Poll is called on every KeyPressed: take the desktop's events at most this often.
constexpr auto PumpInterval = std::chrono::milliseconds(1);

// Frames go to the window at most this often.
constexpr auto PresentInterval = std::chrono::microseconds(1'000'000 / 60);

std::uint16_t ButtonBit(int button) {
    switch (button) {
    case 1: return 1; // left
    case 3: return 2; // right
    case 2: return 4; // middle
    default: return 0;
    }
}

// What ended a sleep.
struct Woken {
    bool wake = false;       // a Wake or a Push
    bool connection = false; // the desktop sent something (or hung up)
};

// Sleeps until the desktop's connection (connection < 0: none) or another thread has something, or
// until is past (none: however long it takes).
Woken SleepUntil(int connection, std::optional<std::chrono::steady_clock::time_point> until) {
    std::array<pollfd, 2> watched{{{wakeFd, POLLIN, 0}, {connection, POLLIN, 0}}};
    timespec timeout{};
    if (until) {
        const auto left =
            std::max(*until - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{});
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        timeout = {
            static_cast<time_t>(seconds.count()),
            static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
    }
    if (ppoll(watched.data(), connection < 0 ? 1 : 2, until ? &timeout : nullptr, nullptr) <= 0) return {};
    return {watched[0].revents != 0, connection >= 0 && watched[1].revents != 0};
}

// Empties the wake's counter, which stays readable, and so ends every sleep, until it is read.
void TakeWake() {
    std::uint64_t count = 0;
    const ssize_t emptied = read(wakeFd, &count, sizeof count); // fails when nothing was written
    static_cast<void>(emptied);
}

// What other threads pushed since the last look: the lock and the wake are touched only when something
// was, as this is asked at every look for events.
void TakePushed(std::deque<WindowEvent>& out) {
    if (!pushedWaiting.load(std::memory_order_acquire)) return;
    TakeWake();
    const std::lock_guard lock(pushedLock);
    pushedWaiting.store(false, std::memory_order_relaxed);
    out.insert(out.end(), pushed.begin(), pushed.end());
    pushed.clear();
}

// The 16 colours of the graphics palette in 0xRRGGBB.
std::array<std::uint32_t, 16> GraphicsColours() {
    std::array<std::uint32_t, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rgb c = Video.graphicsPalette[i];
        colours[i] = static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b);
    }
    return colours;
}

// Row y of text or a picture, centred in 640 x 480 (both are 400 rows high, pictures doubled).
void RenderedLine(const RenderedScreen& rendered, int y, std::uint32_t* line) {
    const int scale = rendered.width > 0 ? std::max(1, ScreenWidth / rendered.width) : 1;
    const int top = (ScreenHeight - rendered.height * scale) / 2;
    const int left = (ScreenWidth - rendered.width * scale) / 2;
    std::fill(line, line + ScreenWidth, 0);
    const int sourceY = (y - top) / scale;
    if (y < top || sourceY >= rendered.height) return;
    const std::uint32_t* source = rendered.pixels.data() + sourceY * rendered.width;
    for (int x = 0; x < rendered.width * scale; ++x) line[left + x] = source[x / scale];
}

bool SameBytes(const auto& a, const auto& b) {
    return std::memcmp(a.data(), b.data(), sizeof(a)) == 0;
}

// A digest of each row of the mode's video memory: 480 rows of graphics, 200 of a picture, 25 of text.
WindowHost::RowDigests Digests(const VideoState& video) {
    WindowHost::RowDigests digests{};
    switch (video.mode) {
    case VideoMode::Graphics:
        for (int y = 0; y < ScreenHeight; ++y)
            At(digests, y) = Digest(video.graphics.data() + y * ScreenWidth, ScreenWidth);
        break;
    case VideoMode::Picture:
        for (int y = 0; y < PictureHeight; ++y)
            At(digests, y) = Digest(video.picture.data() + y * PictureWidth, PictureWidth);
        break;
    case VideoMode::Text:
        for (int row = 0; row < TextRows; ++row)
            At(digests, row) = Digest(video.text.data() + row * TextColumns, TextColumns * sizeof(TextCell));
        break;
    }
    return digests;
}

// The same for the 16-colour screen, from those of the last frame shown: only the rows drawn on since
// then can differ.
WindowHost::RowDigests DigestsOfRowsDrawn(const VideoState& video, WindowHost::RowDigests digests) {
    const RowRange drawn = GraphicsRowsDrawn();
    for (int y = std::max(drawn.first, 0); y <= std::min(drawn.last, ScreenHeight - 1); ++y)
        At(digests, y) = Digest(video.graphics.data() + y * ScreenWidth, ScreenWidth);
    return digests;
}

} // namespace

WindowHost::WindowHost() = default;

WindowHost::~WindowHost() {
    Close();
}

bool WindowHost::Open(const WindowSettings& settings) {
    // The text of the window's title and of what it is told by the clipboard is UTF-8; C.UTF-8 keeps
    // the C rules for everything else (the input method opens in the player's own locale).
    std::setlocale(LC_CTYPE, "C.UTF-8");
    if (wakeFd < 0) wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (settings.withoutDisplay) {
        virtualScale = std::max(settings.scale, 1);
    } else {
        desktop = std::make_unique<XWindow>();
        std::string why;
        if (!desktop->Open(settings.scale, settings.fullscreen, why)) {
            const bool noDisplay = !desktop->Connected();
            std::fprintf(stderr, "%s\n",
                         (noDisplay ? TrUtf8("%s : pas d'écran où ouvrir la fenêtre (%s)", "kovrel",
                                             why.empty() ? TrUtf8("aucun bureau trouvé") : why)
                                    : TrUtf8("%s : impossible d'ouvrir la fenêtre (%s)", "kovrel", why))
                             .c_str());
            Close();
            return false;
        }
    }
    started = Clock::now();
    presentInterval = PresentInterval;
    nextPresent = nextFlightFrame = lastPump = started;
    return true;
}

// Looking for a sound card can take a tenth of a second: that waits until the first picture is up.
void WindowHost::OpenSoundOnce() {
    if (soundTried) return;
    soundTried = true;
    sound = OpenSpeakerAudio();
}

void WindowHost::SetIcon(int size, const std::vector<std::uint32_t>& pixels) {
    if (!desktop || pixels.size() != static_cast<std::size_t>(size * size)) return;
    desktop->SetIcon(size, pixels);
}

namespace {

constexpr std::uint32_t OverlayBlack = 0x000000, OverlayGrey = 0xAAAAAA, OverlayWhite = 0xFFFFFF,
                        OverlayYellow = 0xFFFF55, OverlayBlue = 0x0000AA;
constexpr int QuestionLeft = 160, QuestionTop = 190, QuestionRight = 480, QuestionBottom = 290;
constexpr int ButtonWidth = 64, ButtonTop = 258, ButtonBottom = 276;
constexpr int YesLeft = 232, NoLeft = 344;
constexpr std::size_t AskedMost = 200; // bytes typed into an Ask box

struct OverlayRows {
    std::uint32_t* pixels;
    int pitch, first, last;
    std::uint32_t* Line(int y) const {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels) +
                                                (y - first) * pitch);
    }
};

void FillBox(const OverlayRows& out, int x1, int y1, int x2, int y2, std::uint32_t colour) {
    for (int y = std::max(y1, out.first); y <= std::min(y2, out.last); ++y)
        std::fill(out.Line(y) + std::max(x1, 0), out.Line(y) + std::min(x2, ScreenWidth - 1) + 1, colour);
}

void DrawText(const OverlayRows& out, int x, int y, std::string_view cp437, std::uint32_t colour) {
    for (const char c : cp437) {
        const auto& glyph = Font8x8[static_cast<unsigned char>(c)];
        for (int row = 0; row < 8; ++row) {
            if (y + row < out.first || y + row > out.last) continue;
            for (int column = 0; column < 8; ++column)
                if ((glyph[static_cast<std::size_t>(row)] & (0x80 >> column)) != 0 && x + column >= 0 &&
                    x + column < ScreenWidth)
                    out.Line(y + row)[x + column] = colour;
        }
        x += 8;
    }
}

void DrawCentred(const OverlayRows& out, int y, std::string_view cp437, std::uint32_t colour) {
    DrawText(out, 320 - static_cast<int>(cp437.size()) * 4, y, cp437, colour);
}

bool Inside(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x <= right && y >= top && y <= bottom;
}

} // namespace

void WindowHost::Wake() {
    if (wakeFd < 0) return;
    const std::uint64_t one = 1;
    const ssize_t written = write(wakeFd, &one, sizeof one); // fails only when a wake is due already
    static_cast<void>(written);
}

void WindowHost::EndWait() {
    Push({.kind = WindowEvent::Kind::EndWait});
}

void WindowHost::Push(WindowEvent event) {
    if (wakeFd < 0) return; // no window yet: no wait to end
    {
        const std::lock_guard lock(pushedLock);
        pushed.push_back(std::move(event));
        pushedWaiting.store(true, std::memory_order_release);
    }
    Wake();
}

void WindowHost::Idle(unsigned milliseconds) {
    PumpEvents();
    const auto now = Clock::now();
    PresentIfDue(now);
    const auto until = now + std::chrono::milliseconds(milliseconds);
    WaitForEvent(ScreenChanged() ? std::clamp(nextPresent, now, until) : until);
}

void WindowHost::ShowWaitPoint(std::string_view label) {
    pressedRead = 0;
    ShowTitle(label);
    lastLabel = label;
    PumpEvents();
    PresentIfDue(Clock::now());
}

void WindowHost::RefreshTitle() {
    titledLabel = "\x01"; // no label is this: the title is chosen again
    ShowTitle(lastLabel);
}

void WindowHost::SetNotice(const std::vector<std::string>& lines) {
    notice.clear();
    for (const std::string& line : lines) notice.push_back(Cp437FromUtf8(line));
    mustPresent = true;
}

bool WindowHost::Confirm(std::string_view title, std::string_view text) {
    question = Question{};
    question->title = Cp437FromUtf8(title);
    question->text = Cp437FromUtf8(text);
    const auto answer = [this](bool yes) {
        question.reset();
        mustPresent = true;
        return yes;
    };
    mustPresent = true;
    for (;;) {
        const std::optional<WindowEvent> event = NextQuestionEvent();
        if (!event) continue;
        Question& q = *question;
        int x = 0, y = 0;
        ToScreen(event->x, event->y, x, y);
        const std::optional<PcKey> key = PcKeyFromKeyPress(event->key, event->modifiers);
        switch (event->kind) {
        case WindowEvent::Kind::KeyDown:
            if (key == PcKey::Left || key == PcKey::Right) q.choice = 1 - q.choice;
            if (key == PcKey::Enter) return answer(q.choice == 0);
            if (key == PcKey::Escape) return answer(false);
            mustPresent = true;
            break;
        case WindowEvent::Kind::Motion:
            q.pointerX = x;
            q.pointerY = y;
            mustPresent = true;
            break;
        case WindowEvent::Kind::ButtonDown:
            if (Inside(x, y, YesLeft, ButtonTop, YesLeft + ButtonWidth, ButtonBottom)) return answer(true);
            if (Inside(x, y, NoLeft, ButtonTop, NoLeft + ButtonWidth, ButtonBottom)) return answer(false);
            break;
        case WindowEvent::Kind::Changed: mustPresent = true; break;
        default: break;
        }
    }
}

// The next event for a question's box, the box shown meanwhile; the close button ends the program.
std::optional<WindowEvent> WindowHost::NextQuestionEvent() {
    PresentIfDue(Clock::now());
    std::optional<WindowEvent> event = NextEvent(ScreenChanged() ? std::optional(nextPresent) : std::nullopt);
    if (event && event->kind == WindowEvent::Kind::Close) {
        question.reset();
        closeRequested = true;
        Halt(0);
    }
    return event;
}

std::optional<std::string> WindowHost::Ask(std::string_view title, std::string_view text) {
    question = Question{};
    question->title = Cp437FromUtf8(title);
    question->text = Cp437FromUtf8(text);
    question->asks = true;
    const auto answer = [this](std::optional<std::string> line) {
        question.reset();
        mustPresent = true;
        return line;
    };
    mustPresent = true;
    for (;;) {
        const std::optional<WindowEvent> event = NextQuestionEvent();
        if (!event) continue;
        std::string& typed = question->typed;
        const std::optional<PcKey> key = PcKeyFromKeyPress(event->key, event->modifiers);
        switch (event->kind) {
        case WindowEvent::Kind::Text:
            if (typed.size() < AskedMost) typed += event->text;
            mustPresent = true;
            break;
        case WindowEvent::Kind::KeyDown:
            if (key == PcKey::Enter) return answer(typed);
            if (key == PcKey::Escape) return answer(std::nullopt);
            if (key == PcKey::Backspace) {
                while (!typed.empty() && (static_cast<unsigned char>(typed.back()) & 0xC0) == 0x80)
                    typed.pop_back();
                if (!typed.empty()) typed.pop_back();
            }
            if (IsPasteKey(event->keysym, event->modifiers) && desktop)
                if (const std::optional<std::string> clipboard = desktop->Clipboard())
                    typed += std::string_view(*clipboard).substr(0, AskedMost);
            mustPresent = true;
            break;
        case WindowEvent::Kind::Changed: mustPresent = true; break;
        default: break;
        }
    }
}

// The notice's band at the bottom, and the question's box with its buttons and the desktop's pointer,
// on row y of the frame.
void WindowHost::OverlayLine(int y, std::uint32_t* line) const {
    const OverlayRows out{line, 0, y, y};
    if (!notice.empty()) {
        const int top = ScreenHeight - 12 * static_cast<int>(notice.size()) - 6;
        FillBox(out, 0, top, ScreenWidth - 1, ScreenHeight - 1, OverlayBlue);
        for (std::size_t i = 0; i < notice.size(); ++i)
            DrawCentred(out, top + 4 + 12 * static_cast<int>(i), notice[i],
                        i == 0 ? OverlayYellow : OverlayWhite);
    }
    if (!question) return;
    FillBox(out, QuestionLeft, QuestionTop, QuestionRight, QuestionBottom, OverlayBlack);
    FillBox(out, QuestionLeft + 2, QuestionTop + 2, QuestionRight - 2, QuestionBottom - 2, OverlayGrey);
    FillBox(out, QuestionLeft + 2, QuestionTop + 2, QuestionRight - 2, QuestionTop + 18, OverlayBlue);
    DrawCentred(out, QuestionTop + 7, question->title, OverlayWhite);
    DrawCentred(out, QuestionTop + 36, question->text, OverlayBlack);
    if (question->asks) {
        // The end of what was typed, with its caret, in the field.
        std::string field = Cp437FromUtf8(question->typed) + "_";
        constexpr std::size_t FieldCharacters = (QuestionRight - QuestionLeft - 24) / 8;
        if (field.size() > FieldCharacters) field.erase(0, field.size() - FieldCharacters);
        FillBox(out, QuestionLeft + 10, ButtonTop - 2, QuestionRight - 10, ButtonBottom, OverlayWhite);
        DrawText(out, QuestionLeft + 12, ButtonTop + 5, field, OverlayBlack);
        return;
    }
    for (int button = 0; button < 2; ++button) {
        const int left = button == 0 ? YesLeft : NoLeft;
        const bool chosen = question->choice == button;
        FillBox(out, left, ButtonTop, left + ButtonWidth, ButtonBottom, chosen ? OverlayBlack : OverlayWhite);
        DrawText(out, left + 20, ButtonTop + 5, button == 0 ? "Oui" : "Non",
                 chosen ? OverlayWhite : OverlayBlack);
    }
    if (y >= question->pointerY && y < question->pointerY + PointerHeight)
        DrawPointerLine(line, y - question->pointerY, question->pointerX);
}

void WindowHost::SetTitles(TitleFunction function) {
    titleOf = std::move(function);
    titledLabel.clear();
}

void WindowHost::ShowTitle(std::string_view label) {
    if (!titleOf || label == titledLabel) return;
    titledLabel = label;
    std::string title = titleOf(label);
    if (title == shownTitle) return;
    if (desktop) desktop->SetTitle(title);
    shownTitle = std::move(title);
}

void WindowHost::HoldScreen(std::string_view label) {
    ShowTitle(label);
    mustPresent = true;
    for (;;) {
        PresentIfDue(Clock::now());
        const std::optional<WindowEvent> event =
            NextEvent(ScreenChanged() ? std::optional(nextPresent) : std::nullopt);
        if (!event) continue;
        if (event->kind == WindowEvent::Kind::Close) closeRequested = true;
        if (event->kind == WindowEvent::Kind::Close ||
            (event->kind == WindowEvent::Kind::KeyDown && !event->repeat))
            return;
        if (event->kind == WindowEvent::Kind::Changed) mustPresent = true;
    }
}

void WindowHost::Close() {
    if (sound) CloseSpeakerAudio();
    sound = false;
    desktop.reset();
    // What came for this window is not the next one's.
    if (wakeFd >= 0) {
        TakeWake();
        TakePushed(events);
    }
    events.clear();
}

void WindowHost::Poll() {
    const auto now = Clock::now();
    if (now - lastPump < PumpInterval) return;
    PumpEvents();
    PresentIfDue(now);
}

// The game's loop goes on when something it can see comes (a key, a button, the pointer moved, the
// moment its clock asked for), and once more after a pass that did something; otherwise the host
// sleeps here, waking only to show what changes in the window (the pointer, an uncovered window).
void WindowHost::WaitPoint(std::string_view label) {
    pressedRead = 0;
    ShowTitle(label);
    lastLabel = label;
    // The game draws nothing while it waits here. After a pass the clock alone brought (the caret) only
    // the rows it drew on are looked at; after any other, all of them, whatever drew on them.
    const bool sameMode = Video.mode == VideoMode::Graphics && shown.mode == VideoMode::Graphics;
    const RowDigests digests = clockPass && sameMode ? DigestsOfRowsDrawn(Video, shown.rows) : Digests(Video);
    bool pictureWaits = PictureChanged(digests);
    const bool busy = PassDidSomething(pictureWaits);
    const std::optional<Clock::time_point> changeAt = ScreenChangeTime();
    // Within a moment of the last look at the connection (a pass the end of a sleep brought) what
    // comes on it is left to the sleep below, which sees it at once.
    if (Clock::now() - lastPump < PumpInterval) {
        GatherRead();
        HandleGathered();
    } else {
        PumpEvents();
    }
    for (;;) {
        const auto now = Clock::now();
        if ((pictureWaits || FrameChanged()) && now >= nextPresent) {
            Present(now, digests);
            pictureWaits = false;
        }
        const bool waits = pictureWaits || FrameChanged();
        if (!waits) OpenSoundOnce();
        // A pass for the pointer's moves alone, no oftener than the game is handed them, whether or not
        // it reads the mouse (the title screen does not).
        const bool moved = pointerMovedAgain && now >= std::max(nextMotion, nextMotionPass) && !waits;
        const bool timed = changeAt && now >= *changeAt;
        if (gameInput || moved || (busy && !waits) || timed || waitEnded) {
            clockPass = timed && !gameInput && !moved && !busy;
            if (moved) {
                pointerMovedAgain = false;
                nextMotionPass = now + MotionSpacing;
            }
            break;
        }
        std::optional<Clock::time_point> until = changeAt;
        if (pointerMovedAgain)
            until = std::min(until.value_or(Clock::time_point::max()), std::max(nextMotion, nextMotionPass));
        if (waits) until = std::min(until.value_or(Clock::time_point::max()), nextPresent);
        WaitForEvent(until);
    }
    gameInput = false; // what came is the game's to see from now on
    waitEnded = false;
}

// A pass the clock alone brought drew what the game asked that moment for (the caret): the game says
// when it wants the next one. After any other pass that drew, the game may go on by itself.
bool WindowHost::PassDidSomething(bool drew) {
    const PointerShown driver{MouseDriverPointerVisible(), MouseDriverX(), MouseDriverY()};
    const bool did =
        mouseGiven || KeysRead() != keysReadAtWait || !(driver == driverAtWait) || (drew && !clockPass);
    clockPass = false;
    mouseGiven = false;
    keysReadAtWait = KeysRead();
    driverAtWait = driver;
    return did;
}

// The moment the game's clock asked for, on this host's clock.
std::optional<WindowHost::Clock::time_point> WindowHost::ScreenChangeTime() const {
    const std::optional<std::uint32_t> moment = TakeScreenChangeMoment();
    if (!moment) return std::nullopt;
    return started + std::chrono::milliseconds(*moment);
}

// The game's time runs at the speed of the moment: F12 may be pressed or let go within a delay.
void WindowHost::Delay(unsigned milliseconds) {
    Clock::duration left = std::chrono::milliseconds(milliseconds);
    for (auto now = Clock::now(); left > Clock::duration::zero();) {
        PumpEvents();
        PresentIfDue(now);
        const int speed = Speed();
        const auto until = now + left / speed;
        WaitForEvent(ScreenChanged() ? std::clamp(nextPresent, now, until) : until);
        const auto then = Clock::now();
        left -= (then - now) * speed;
        now = then;
    }
}

void WindowHost::FlightStep() {
    if (++flightSteps < FlightStepsPerFrame * Speed()) return;
    flightSteps = 0;
    for (auto now = Clock::now(); now < nextFlightFrame; now = Clock::now()) WaitForEvent(nextFlightFrame);
    PumpEvents();
    const auto now = Clock::now();
    if (ScreenChanged()) Present(now);
    // Keep the cadence; after a pause (the flight just began, or the game stood still) start it again.
    nextFlightFrame = now - nextFlightFrame > FlightFrame ? now + FlightFrame : nextFlightFrame + FlightFrame;
}

std::uint32_t WindowHost::Milliseconds() {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
}

void WindowHost::MouseRead() {
    Poll();
    const auto now = Clock::now();
    if (pointerMoved && (pointerUrgent || now >= nextMotion)) {
        MouseDriverMotion(pointerX, pointerY);
        pointerMoved = pointerUrgent = pointerMovedAgain = false;
        nextMotion = now + MotionSpacing;
        mouseGiven = true;
    }
    pressedRead |= pressedUnread;
    pressedUnread = 0;
    const auto buttons = static_cast<std::uint16_t>(buttonsHeld | pressedRead);
    mouseGiven = mouseGiven || buttons != MouseDriverButtonsHeld();
    MouseDriverButtons(buttons);
}

void WindowHost::MouseWarped(int x, int y) {
    // The driver moved the pointer: where the desktop's was is of no more use to the game.
    pointerX = x;
    pointerY = y;
    pointerMoved = pointerUrgent = pointerMovedAgain = false;
    // Best effort: the driver owns the position; never pull the desktop's pointer in from outside.
    if (!desktop) return;
    // The middle of the screen's pixel.
    const Placement at = PlaceScreen();
    desktop->WarpPointer(at.left + x * at.scale + at.scale / 2, at.top + y * at.scale + at.scale / 2);
}

void WindowHost::SpeakerChanged(unsigned frequency) {
    OpenSoundOnce();
    if (sound) SpeakerAudioTone(frequency);
}

void WindowHost::VideoModeChanged() {
    mustPresent = true;
    if (Video.mode != VideoMode::Text) showedGraphics = true;
}

void WindowHost::PumpEvents() {
    lastPump = Clock::now();
    Gather();
    HandleGathered();
}

void WindowHost::HandleGathered() {
    while (!events.empty()) {
        const WindowEvent event = std::move(events.front());
        events.pop_front();
        HandleEvent(event);
    }
}

void WindowHost::Gather() {
    TakePushed(events);
    if (desktop) desktop->Gather(events);
}

void WindowHost::GatherRead() {
    TakePushed(events);
    if (desktop) desktop->GatherRead(events);
}

// One sleep at most: a Wake, or traffic that brings no event, ends it too.
std::optional<WindowEvent> WindowHost::NextEvent(std::optional<Clock::time_point> until) {
    // What is still on the connection ends the sleep at once.
    if (events.empty()) GatherRead();
    // Reading the input method's tables takes a few hundredths of a second: not before the first
    // picture is up. A key that came meanwhile waits in Xlib's queue, where no sleep would see it.
    if (events.empty() && desktop && presented && desktop->OpenInputMethod()) GatherRead();
    if (events.empty()) {
        const Woken woken = SleepUntil(desktop ? desktop->Connection() : -1, until);
        if (woken.wake) TakeWake();
        TakePushed(events);
        if (woken.connection) desktop->Gather(events);
    }
    if (events.empty()) return std::nullopt;
    WindowEvent event = std::move(events.front());
    events.pop_front();
    return event;
}

void WindowHost::WaitForEvent(std::optional<Clock::time_point> until) {
    if (const std::optional<WindowEvent> event = NextEvent(until)) {
        HandleEvent(*event);
        PumpEvents();
    } else {
        lastPump = Clock::now(); // nothing came: the game's next poll need not look again at once
    }
}

void WindowHost::HandleEvent(const WindowEvent& event) {
    using Kind = WindowEvent::Kind;
    switch (event.kind) {
    case Kind::Close: closeRequested = true; Halt(0);
    case Kind::KeyDown:
        if (!HandleFastForwardKey(event)) HandleKeyDown(event);
        break;
    case Kind::KeyUp: HandleFastForwardKey(event); break;
    case Kind::Text: HandleText(event.text); break;
    case Kind::Motion: PointerAt(event.x, event.y, false); break;
    case Kind::ButtonDown:
        PointerAt(event.x, event.y, true);
        buttonsHeld |= ButtonBit(event.button);
        pressedUnread |= ButtonBit(event.button);
        break;
    case Kind::ButtonUp:
        PointerAt(event.x, event.y, true);
        buttonsHeld = static_cast<std::uint16_t>(buttonsHeld & ~ButtonBit(event.button));
        break;
    // Its key-up goes elsewhere once another window has the keyboard.
    case Kind::FocusLost: fastForward = false; break;
    case Kind::Changed: mustPresent = true; break;
    case Kind::EndWait:
        waitEnded = true;
        titledLabel = "\x01"; // what the title says may have changed with it
        break;
    }
}

// A held key repeats only while the game keeps up with it, so that the buffer never piles up.
void WindowHost::HandleKeyDown(const WindowEvent& event) {
    keyRepeating = event.repeat;
    if (IsFullScreenToggle(event.key, event.modifiers)) {
        if (!keyRepeating) ToggleFullScreen();
        return;
    }
    if (keyRepeating && !KeyboardEmpty()) return;
    if (const auto dos = DosKeyFromKeyPress(event.key, event.modifiers))
        gameInput = PushDosKey(*dos) || gameInput;
}

bool WindowHost::HandleFastForwardKey(const WindowEvent& event) {
    if (!IsFastForwardKey(event.key)) return false;
    fastForward = event.kind == WindowEvent::Kind::KeyDown;
    return true;
}

void WindowHost::HandleText(const std::string& utf8) {
    if (keyRepeating && !KeyboardEmpty()) return;
    for (char c : Cp437FromTextInput(utf8))
        gameInput = PushCharacter(static_cast<std::uint8_t>(c)) || gameInput;
}

void WindowHost::PointerAt(int windowX, int windowY, bool pressed) {
    if (!followsDesktop) return;
    ToScreen(windowX, windowY, pointerX, pointerY);
    pointerMoved = pointerX != MouseDriverX() || pointerY != MouseDriverY();
    pointerMovedAgain = pointerMovedAgain || pointerMoved;
    pointerUrgent = pointerUrgent || (pressed && pointerMoved);
    gameInput = gameInput || pressed;
}

void WindowHost::ToggleFullScreen() {
    if (desktop) desktop->ToggleFullScreen();
    mustPresent = true;
}

bool WindowHost::ScreenChanged() const {
    return FrameChanged() || PictureChanged();
}

bool WindowHost::FrameChanged() const {
    return mustPresent || Video.mode != shown.mode || !(CurrentPointer() == shownPointer);
}

bool WindowHost::PictureChanged() const {
    return PictureChanged(Digests(Video));
}

bool WindowHost::PictureChanged(const RowDigests& digests) const {
    if (Video.mode != shown.mode || digests != shown.rows) return true;
    switch (Video.mode) {
    case VideoMode::Graphics: return !SameBytes(Video.graphicsPalette, shown.graphicsPalette);
    case VideoMode::Picture: return !SameBytes(Video.picturePalette, shown.picturePalette);
    case VideoMode::Text: return false;
    }
    return true;
}

void WindowHost::PresentIfDue(Clock::time_point now) {
    if (now >= nextPresent && ScreenChanged()) Present(now);
}

void WindowHost::Present(Clock::time_point now) {
    Present(now, Digests(Video));
}

void WindowHost::Present(Clock::time_point now, const RowDigests& digests) {
    const Placement at = PlaceScreen();
    const bool whole = mustPresent || !(at == placed);
    const FrameRows rows = whole ? FrameRows{0, ScreenHeight - 1} : ChangedRows(digests);
    if (desktop) {
        if (Video.mode != VideoMode::Graphics) RenderScreen(rendered);
        std::array<std::uint32_t, ScreenWidth> line{};
        for (int y = rows.first; y <= rows.last; ++y) {
            ComposeLine(y, line.data());
            desktop->PutRow(y, line.data());
        }
        rendered = {}; // text and pictures are seldom shown: their picture is not kept
        desktop->Show(rows.first, rows.last, at.scale, at.left, at.top, whole);
        presented = true;
    }
    shown = {Video.mode, digests, Video.graphicsPalette, Video.picturePalette};
    ForgetGraphicsRowsDrawn();
    shownPointer = CurrentPointer();
    placed = at;
    mustPresent = false;
    nextPresent = now + presentInterval;
}

WindowHost::Placement WindowHost::PlaceScreen() const {
    const int width = desktop ? desktop->Width() : ScreenWidth * virtualScale;
    const int height = desktop ? desktop->Height() : ScreenHeight * virtualScale;
    const int fits = std::max(1, std::min(width / ScreenWidth, height / ScreenHeight));
    const int scale = !desktop || desktop->Scales() ? fits : 1;
    return {scale, std::max(0, (width - ScreenWidth * scale) / 2),
            std::max(0, (height - ScreenHeight * scale) / 2)};
}

void WindowHost::ToScreen(int windowX, int windowY, int& x, int& y) const {
    const Placement at = PlaceScreen();
    // Outside the screen (in the black around it) the pointer stays at its edge.
    x = std::clamp((windowX - at.left) / at.scale, 0, ScreenWidth - 1);
    y = std::clamp((windowY - at.top) / at.scale, 0, ScreenHeight - 1);
}

WindowHost::PointerShown WindowHost::CurrentPointer() const {
    if (pointerMoved) return {MouseDriverPointerVisible(), pointerX, pointerY};
    return {MouseDriverPointerVisible(), MouseDriverX(), MouseDriverY()};
}

// In graphics mode, the rows that differ from the last frame and those the pointer left or covers now;
// after anything else, the whole frame.
WindowHost::FrameRows WindowHost::ChangedRows(const RowDigests& digests) const {
    constexpr FrameRows Whole{0, ScreenHeight - 1};
    if (mustPresent || Video.mode != VideoMode::Graphics || shown.mode != VideoMode::Graphics ||
        !SameBytes(Video.graphicsPalette, shown.graphicsPalette))
        return Whole;
    const auto same = [&](int y) { return At(digests, y) == At(shown.rows, y); };
    FrameRows rows{0, ScreenHeight - 1};
    while (rows.first < ScreenHeight && same(rows.first)) ++rows.first;
    while (rows.last >= rows.first && same(rows.last)) --rows.last;
    const PointerShown pointer = CurrentPointer();
    for (const PointerShown& p : {shownPointer, pointer}) {
        if (!p.visible || pointer == shownPointer) continue;
        rows.first = std::min(rows.first, p.y);
        rows.last = std::max(rows.last, std::min(p.y + PointerHeight - 1, ScreenHeight - 1));
    }
    return rows.first <= rows.last ? rows : Whole;
}

void WindowHost::ComposeLine(int y, std::uint32_t* line) const {
    if (Video.mode == VideoMode::Graphics) {
        const std::array<std::uint32_t, 16> colours = GraphicsColours();
        const std::uint8_t* source = Video.graphics.data() + y * ScreenWidth;
        std::transform(source, source + ScreenWidth, line, [&](std::uint8_t i) { return colours[i & 15]; });
    } else {
        RenderedLine(rendered, y, line);
    }
    const PointerShown pointer = CurrentPointer();
    if (pointer.visible && y >= pointer.y && y < pointer.y + PointerHeight)
        DrawPointerLine(line, y - pointer.y, pointer.x);
    if (!notice.empty() || question) OverlayLine(y, line);
}

} // namespace kovrel
