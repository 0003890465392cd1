#include "hosts/window/window_host.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "hosts/window/keymap.h"
#include "hosts/window/speaker_audio.h"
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

constexpr int MaxScale = 3;
// The event that ends a wait from another thread, registered with the first window.
std::atomic<Uint32> wakeEvent = 0;
constexpr auto FlightFrame = std::chrono::microseconds(1'000'000 / 60);
// A pointer that keeps moving is handed to the game at most this often: each new position it reads is
// an entry of the recording and a pass of its loop, while the pointer the player sees follows the
// desktop's at every frame.
constexpr auto MotionSpacing = std::chrono::milliseconds(100);
// Poll is called on every KeyPressed: take the desktop's events at most this often.
constexpr auto PumpInterval = std::chrono::milliseconds(1);

std::uint16_t ButtonBit(std::uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
    }
}

// The largest whole scale at which the 640 x 480 screen fits on the desktop.
int DesktopScale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::clamp(std::min(usable.w / ScreenWidth, usable.h / ScreenHeight), 1, MaxScale);
}

// Without a desktop SDL falls back to drawing into memory, where nobody would see the game; that
// stays possible only when asked for by name.
bool RealDisplay() {
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    return (driver != "offscreen" && driver != "dummy") || SDL_getenv("SDL_VIDEODRIVER") != nullptr;
}

std::chrono::steady_clock::duration DisplayRefreshInterval(SDL_Window* window) {
    SDL_DisplayMode mode;
    int rate = 60; // Xvfb and some drivers report 0
    if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) rate = mode.refresh_rate;
    return std::chrono::microseconds(1'000'000 / rate);
}

// SDL_WaitEventTimeout's timeout: -1 waits for an event however long it takes.
int MillisecondsUntil(std::optional<std::chrono::steady_clock::time_point> until) {
    if (!until) return -1;
    const auto left = *until - std::chrono::steady_clock::now();
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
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

// An event that reaches SDL while it sleeps in SDL_WaitEventTimeout (the close request, say) makes
// SDL 2.26 send the window a wake-up message over a second X connection. Should the window be destroyed
// before the X server has delivered it, closing that connection reports the destroyed window and Xlib
// ends the process with exit code 1. Give the message time to arrive first.
void LetWakeUpArrive() {
    for (int i = 0; i < 4; ++i) {
        SDL_PumpEvents();
        SDL_Delay(5);
    }
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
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
    // Xlib sets a title holding more than ASCII (the titles' arrows and accents) only in a UTF-8 locale;
    // C.UTF-8 keeps the C rules for everything else (SDL opens the input method in the player's own).
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // The window's picture is drawn here, scaled by whole numbers, and handed to the desktop as it is
    // (on X11, in shared memory): no GPU renderer to start, and only the rows that changed are sent. Left
    // to itself SDL would open a hidden OpenGL window at start to decide.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !RealDisplay()) {
        const std::string why =
            SDL_WasInit(SDL_INIT_VIDEO) != 0 ? TrUtf8("aucun bureau trouvé") : SDL_GetError();
        std::fprintf(stderr, "%s\n",
                     TrUtf8("%s : pas d'écran où ouvrir la fenêtre (%s)", "kovrel", why).c_str());
        Close();
        return false;
    }
    const int scale = settings.scale > 0 ? settings.scale : DesktopScale();
    const Uint32 flags = SDL_WINDOW_RESIZABLE | (settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window = SDL_CreateWindow("Kovrel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ScreenWidth * scale,
                              ScreenHeight * scale, flags);
    if (window == nullptr || SDL_GetWindowSurface(window) == nullptr) {
        std::fprintf(stderr, "%s\n",
                     TrUtf8("%s : impossible d'ouvrir la fenêtre (%s)", "kovrel", std::string(SDL_GetError()))
                         .c_str());
        Close();
        return false;
    }
    if (wakeEvent == 0) wakeEvent = SDL_RegisterEvents(1);
    SDL_SetWindowMinimumSize(window, ScreenWidth, ScreenHeight);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();

    started = Clock::now();
    presentInterval = DisplayRefreshInterval(window);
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
    if (window == nullptr || pixels.size() != static_cast<std::size_t>(size * size)) return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(pixels.data()), size,
                                                           size, 32, size * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(window, icon); // the window keeps its own copy
    SDL_FreeSurface(icon);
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
    if (wakeEvent == 0) return;
    SDL_Event event{};
    event.type = wakeEvent;
    SDL_PushEvent(&event);
}

void WindowHost::EndWait() {
    if (wakeEvent == 0) return;
    SDL_Event event{};
    event.type = wakeEvent;
    event.user.code = 1;
    SDL_PushEvent(&event);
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
        PresentIfDue(Clock::now());
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 100) == 0) continue;
        Question& q = *question;
        switch (event.type) {
        case SDL_QUIT:
            question.reset();
            closeRequested = true;
            Halt(0);
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_LEFT || event.key.keysym.sym == SDLK_RIGHT)
                q.choice = 1 - q.choice;
            if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
                return answer(q.choice == 0);
            if (event.key.keysym.sym == SDLK_ESCAPE) return answer(false);
            mustPresent = true;
            break;
        case SDL_MOUSEMOTION:
            q.pointerX = event.motion.x;
            q.pointerY = event.motion.y;
            mustPresent = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (Inside(event.button.x, event.button.y, YesLeft, ButtonTop, YesLeft + ButtonWidth,
                       ButtonBottom))
                return answer(true);
            if (Inside(event.button.x, event.button.y, NoLeft, ButtonTop, NoLeft + ButtonWidth, ButtonBottom))
                return answer(false);
            break;
        default: mustPresent = true; break;
        }
    }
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
        PresentIfDue(Clock::now());
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 100) == 0) continue;
        std::string& typed = question->typed;
        mustPresent = true;
        switch (event.type) {
        case SDL_QUIT:
            question.reset();
            closeRequested = true;
            Halt(0);
        case SDL_TEXTINPUT:
            if (typed.size() < AskedMost) typed += event.text.text;
            break;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
                return answer(typed);
            if (event.key.keysym.sym == SDLK_ESCAPE) return answer(std::nullopt);
            if (event.key.keysym.sym == SDLK_BACKSPACE) {
                while (!typed.empty() && (static_cast<unsigned char>(typed.back()) & 0xC0) == 0x80)
                    typed.pop_back();
                if (!typed.empty()) typed.pop_back();
            }
            if (event.key.keysym.sym == SDLK_v && (event.key.keysym.mod & KMOD_CTRL) != 0) {
                if (char* clipboard = SDL_GetClipboardText()) {
                    typed += std::string_view(clipboard).substr(0, AskedMost);
                    SDL_free(clipboard);
                }
            }
            break;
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
    SDL_SetWindowTitle(window, title.c_str());
    shownTitle = std::move(title);
}

void WindowHost::HoldScreen(std::string_view label) {
    ShowTitle(label);
    mustPresent = true;
    for (;;) {
        PresentIfDue(Clock::now());
        SDL_Event event;
        if (SDL_WaitEventTimeout(
                &event, MillisecondsUntil(ScreenChanged() ? std::optional(nextPresent) : std::nullopt)) == 0)
            continue;
        if (event.type == SDL_QUIT) closeRequested = true;
        if (event.type == SDL_QUIT || (event.type == SDL_KEYDOWN && event.key.repeat == 0)) return;
        if (event.type == SDL_WINDOWEVENT) mustPresent = true;
    }
}

void WindowHost::Close() {
    if (sound) CloseSpeakerAudio();
    sound = false;
    if (window != nullptr) LetWakeUpArrive();
    if (window != nullptr) SDL_DestroyWindow(window);
    window = nullptr;
    if (SDL_WasInit(0) != 0) SDL_Quit();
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
    for (;;) {
        PumpEvents();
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
    if (window == nullptr || SDL_GetMouseFocus() != window) return;
    // The middle of the screen's pixel, in the window's points.
    const Placement at = PlaceScreen();
    int width = 0, height = 0, pointsWide = 0, pointsHigh = 0;
    SDL_GetWindowSizeInPixels(window, &width, &height);
    SDL_GetWindowSize(window, &pointsWide, &pointsHigh);
    if (width <= 0 || height <= 0) return;
    const int pixelX = at.left + x * at.scale + at.scale / 2, pixelY = at.top + y * at.scale + at.scale / 2;
    SDL_WarpMouseInWindow(window, pixelX * pointsWide / width, pixelY * pointsHigh / height);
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
    // One look at the desktop, then what it queued: SDL_PollEvent would look again for every event.
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) HandleEvent(event);
}

void WindowHost::WaitForEvent(std::optional<Clock::time_point> until) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, MillisecondsUntil(until)) != 0) {
        HandleEvent(event);
        PumpEvents();
    } else {
        lastPump = Clock::now(); // nothing came: the game's next poll need not look again at once
    }
}

void WindowHost::HandleEvent(const SDL_Event& event) {
    if (event.type == wakeEvent && event.user.code == 1) {
        waitEnded = true;
        titledLabel = "\x01"; // what the title says may have changed with it
    }
    switch (event.type) {
    case SDL_QUIT: closeRequested = true; Halt(0);
    case SDL_KEYDOWN:
        if (!HandleFastForwardKey(event)) HandleKeyDown(event);
        break;
    case SDL_KEYUP: HandleFastForwardKey(event); break;
    case SDL_TEXTINPUT: HandleText(event.text.text); break;
    case SDL_MOUSEMOTION: PointerAt(event.motion.x, event.motion.y, false); break;
    case SDL_MOUSEBUTTONDOWN:
        PointerAt(event.button.x, event.button.y, true);
        buttonsHeld |= ButtonBit(event.button.button);
        pressedUnread |= ButtonBit(event.button.button);
        break;
    case SDL_MOUSEBUTTONUP:
        PointerAt(event.button.x, event.button.y, true);
        buttonsHeld = static_cast<std::uint16_t>(buttonsHeld & ~ButtonBit(event.button.button));
        break;
    case SDL_WINDOWEVENT:
        mustPresent = true;
        // Its key-up goes elsewhere once another window has the keyboard.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) fastForward = false;
        break;
    default: break;
    }
}

// A held key repeats only while the game keeps up with it, so that the buffer never piles up.
void WindowHost::HandleKeyDown(const SDL_Event& event) {
    const SDL_Keysym& key = event.key.keysym;
    keyRepeating = event.key.repeat != 0;
    if (IsFullScreenToggle(key.sym, key.mod)) {
        if (!keyRepeating) ToggleFullScreen();
        return;
    }
    if (keyRepeating && !KeyboardEmpty()) return;
    if (const auto dos = DosKeyFromKeyPress(key.sym, key.mod)) gameInput = PushDosKey(*dos) || gameInput;
}

bool WindowHost::HandleFastForwardKey(const SDL_Event& event) {
    if (event.key.keysym.sym != SDLK_F12) return false;
    fastForward = event.type == SDL_KEYDOWN;
    return true;
}

void WindowHost::HandleText(const char* utf8) {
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
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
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
    SDL_Surface* picture = SDL_GetWindowSurface(window); // a new one after the window was resized
    if (picture == nullptr) return;
    const Placement at = PlaceScreen();
    const bool whole = mustPresent || !(at == placed);
    if (SDL_MUSTLOCK(picture) && SDL_LockSurface(picture) != 0) return;
    if (whole) BlackAround(picture, at);
    const FrameRows rows = whole ? FrameRows{0, ScreenHeight - 1} : ChangedRows(digests);
    if (Video.mode != VideoMode::Graphics) RenderScreen(rendered);
    std::array<std::uint32_t, ScreenWidth> line{};
    for (int y = rows.first; y <= rows.last; ++y) {
        ComposeLine(y, line.data());
        PutLine(picture, at, y, line.data());
    }
    rendered = {}; // text and pictures are seldom shown: their picture is not kept
    if (SDL_MUSTLOCK(picture)) SDL_UnlockSurface(picture);
    const SDL_Rect changed{at.left, at.top + rows.first * at.scale, ScreenWidth * at.scale,
                           (rows.last - rows.first + 1) * at.scale};
    if (whole)
        SDL_UpdateWindowSurface(window);
    else
        SDL_UpdateWindowSurfaceRects(window, &changed, 1);

    shown = {Video.mode, digests, Video.graphicsPalette, Video.picturePalette};
    ForgetGraphicsRowsDrawn();
    shownPointer = CurrentPointer();
    placed = at;
    mustPresent = false;
    nextPresent = now + presentInterval;
}

// The black around the screen, where the screen's rows do not reach. Filling the whole picture first
// would write it twice, and the first write to a new window's picture (shared memory, taken page by
// page) is the slowest part of the first frame.
void WindowHost::BlackAround(SDL_Surface* picture, const Placement& at) const {
    const int width = ScreenWidth * at.scale, height = ScreenHeight * at.scale;
    const std::array<SDL_Rect, 4> bands = {{{0, 0, picture->w, at.top},
                                            {0, at.top + height, picture->w, picture->h - at.top - height},
                                            {0, at.top, at.left, height},
                                            {at.left + width, at.top, picture->w - at.left - width, height}}};
    const Uint32 black = SDL_MapRGB(picture->format, 0, 0, 0);
    for (const SDL_Rect& band : bands)
        if (band.w > 0 && band.h > 0) SDL_FillRect(picture, &band, black);
}

WindowHost::Placement WindowHost::PlaceScreen() const {
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window, &width, &height);
    const int scale = std::max(1, std::min(width / ScreenWidth, height / ScreenHeight));
    return {scale, std::max(0, (width - ScreenWidth * scale) / 2),
            std::max(0, (height - ScreenHeight * scale) / 2)};
}

void WindowHost::ToScreen(int windowX, int windowY, int& x, int& y) const {
    int width = 0, height = 0, pointsWide = 0, pointsHigh = 0;
    SDL_GetWindowSizeInPixels(window, &width, &height);
    SDL_GetWindowSize(window, &pointsWide, &pointsHigh);
    const Placement at = PlaceScreen();
    const int pixelX = pointsWide > 0 ? windowX * width / pointsWide : windowX;
    const int pixelY = pointsHigh > 0 ? windowY * height / pointsHigh : windowY;
    // Outside the screen (in the black around it) the pointer stays at its edge.
    x = std::clamp((pixelX - at.left) / at.scale, 0, ScreenWidth - 1);
    y = std::clamp((pixelY - at.top) / at.scale, 0, ScreenHeight - 1);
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

void WindowHost::PutLine(SDL_Surface* picture, const Placement& at, int y, const std::uint32_t* line) const {
    auto* first = static_cast<std::uint8_t*>(picture->pixels) + (at.top + y * at.scale) * picture->pitch;
    const int width = ScreenWidth * at.scale;
    const bool direct = picture->format->format == SDL_PIXELFORMAT_RGB888 ||
                        picture->format->format == SDL_PIXELFORMAT_ARGB8888;
    std::vector<std::uint32_t> scaled;
    std::uint32_t* out = reinterpret_cast<std::uint32_t*>(first) + at.left;
    if (!direct) {
        scaled.resize(static_cast<std::size_t>(width));
        out = scaled.data();
    }
    for (int x = 0; x < ScreenWidth; ++x) std::fill_n(out + x * at.scale, at.scale, line[x]);
    if (!direct)
        SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_RGB888, out, width * 4, picture->format->format,
                          first + at.left * picture->format->BytesPerPixel, picture->pitch);
    // The same row again for each further pixel of the scale.
    const int bytes = width * picture->format->BytesPerPixel;
    for (int k = 1; k < at.scale; ++k)
        std::memcpy(first + k * picture->pitch + at.left * picture->format->BytesPerPixel,
                    first + at.left * picture->format->BytesPerPixel, static_cast<std::size_t>(bytes));
}

} // namespace kovrel
