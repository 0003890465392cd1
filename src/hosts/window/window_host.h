// The machine in a window on the desktop: the screen scaled with square pixels, the keyboard and the
// mouse of the desktop, the speaker on the sound card, real time.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/video.h"

namespace kovrel {

class XWindow;

struct WindowSettings {
    int scale = 0; // the window's whole scale; 0: the largest that fits the desktop
    bool fullscreen = false;
    bool withoutDisplay = false; // no window at all: the events come from Push alone (for tests)
};

// What the desktop tells the window, as the host reads it.
struct WindowEvent {
    enum class Kind : std::uint8_t {
        KeyDown,
        KeyUp,
        Text,
        Motion,
        ButtonDown,
        ButtonUp,
        FocusLost,
        Changed, // uncovered, resized: the picture must be shown again
        Close,
        EndWait, // from WindowHost::EndWait
    };
    Kind kind = Kind::Changed;
    int key = 0;                 // keys: the position's number (keymap.h)
    std::uint32_t keysym = 0;    // keys: what the layout gives there, without Ctrl
    std::uint16_t modifiers = 0; // keys: KeyModifier bits
    bool repeat = false;         // KeyDown: the key is held
    int x = 0, y = 0;            // the pointer, in the window's pixels
    int button = 0;              // 1 left, 2 middle, 3 right
    std::string text = {};       // Text: UTF-8
};

// The title for a wait point's label.
using TitleFunction = std::function<std::string(std::string_view label)>;

// While F12 is held, delays and flights pass this many times faster; the game never sees the key.
constexpr int FastForwardSpeed = 4;

class WindowHost final : public Host {
  public:
    using RowDigests = std::array<std::uint64_t, 480>; // one for each row of the 640 x 480 frame

    WindowHost();
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Opens the window; false, with the reason on standard error, when there is no display. The sound
    // opens (when there is a device) once the first picture is up.
    bool Open(const WindowSettings& settings = {});
    void Close();
    void OpenSoundOnce();
    // A square icon, 0xAARRGGBB, rows top first.
    void SetIcon(int size, const std::vector<std::uint32_t>& pixels);
    // The window is titled "Kovrel" until the first wait point; from then on, as function says.
    void SetTitles(TitleFunction function);
    // The title for label, as a wait point shows it (a replay's, whose wait points are not the host's).
    void ShowTitle(std::string_view label);

    // How the program ended: the player closed the window, or the game never left the text screen.
    bool CloseRequested() const { return closeRequested; }
    bool ShowedGraphics() const { return showedGraphics; }
    // Keeps the screen as the program left it, under the title for label, until a key or the close
    // button.
    void HoldScreen(std::string_view label);
    // A replay shows the recorded pointer: the desktop's pointer no longer moves the one on the screen.
    void ShowRecordedPointer() { followsDesktop = false; }

    // ---- For a machine of a network game ----
    // While another machine speaks, the pointer on the screen is the game's, as there.
    void FollowDesktopPointer(bool follow) { followsDesktop = follow; }
    // Ends the window's present wait, from any thread (a message has come).
    static void Wake();
    // Hands the window an event as if the desktop had sent it, from any thread.
    static void Push(WindowEvent event);
    // The same, and the wait point the game stands at is passed too, as a pass with no input, its title
    // chosen again (the connection was lost: the game must see to it now, not at the player's next
    // key).
    static void EndWait();
    // Presents what is due and waits at most milliseconds for the desktop's events or a Wake.
    void Idle(unsigned milliseconds);
    // A wait point the game passes without standing there: its title, the picture when it is due.
    void ShowWaitPoint(std::string_view label);
    // Chooses the title again for the place the game stands at (what it says has changed).
    void RefreshTitle();
    // Lines (UTF-8) shown in a band over the bottom of the picture, outside the game's screen; none, no
    // band.
    void SetNotice(const std::vector<std::string>& lines);
    // A box over the picture with the question and the buttons Oui and Non, Non at first; true for
    // Oui. The game stands still meanwhile; the close button ends the program.
    bool Confirm(std::string_view title, std::string_view text);
    // A box over the picture that asks for a line of text (typed, or pasted with Ctrl+V); nothing for
    // Esc. The game stands still meanwhile; the close button ends the program.
    std::optional<std::string> Ask(std::string_view title, std::string_view text);

    void Poll() override;
    void WaitPoint(std::string_view label) override;
    void Delay(unsigned milliseconds) override;
    void FlightStep() override;
    std::uint32_t Milliseconds() override;
    void MouseRead() override;
    void MouseWarped(int x, int y) override;
    void SpeakerChanged(unsigned frequency) override;
    void VideoModeChanged() override;

  private:
    using Clock = std::chrono::steady_clock;

    struct PointerShown {
        bool visible = false;
        int x = 0, y = 0;
        bool operator==(const PointerShown&) const = default;
    };

    void PumpEvents();
    void HandleGathered(); // the events gathered, in turn
    // The desktop's next event, waiting for it until until at most (none: however long it takes).
    std::optional<WindowEvent> NextEvent(std::optional<Clock::time_point> until);
    std::optional<WindowEvent> NextQuestionEvent();
    // What has come from the desktop and from Push, into events, without waiting.
    void Gather();
    // The same without reading the desktop's connection, where a sleep sees what comes.
    void GatherRead();
    void HandleEvent(const WindowEvent& event);
    void HandleKeyDown(const WindowEvent& event);
    void HandleText(const std::string& utf8);
    void ToggleFullScreen();
    // F12 down or up: true when the event was that key's, which the game never sees.
    bool HandleFastForwardKey(const WindowEvent& event);
    int Speed() const { return fastForward ? FastForwardSpeed : 1; }
    // Sleep until an event arrives or the time is up (none: until an event), then handle what came.
    void WaitForEvent(std::optional<Clock::time_point> until);
    // Whether the pass of the game's loop that ends at this wait point did anything: drew, moved or
    // showed the pointer, read a key or the mouse. Then the game gets another pass once that is shown.
    bool PassDidSomething(bool drew);
    std::optional<Clock::time_point> ScreenChangeTime() const;
    bool ScreenChanged() const;
    bool FrameChanged() const;   // the window needs drawing, the mode or the pointer changed
    bool PictureChanged() const; // the game drew something new
    bool PictureChanged(const RowDigests& digests) const;
    void PresentIfDue(Clock::time_point now);
    void Present(Clock::time_point now);
    void Present(Clock::time_point now, const RowDigests& digests);
    struct FrameRows {
        int first, last;
    };
    PointerShown CurrentPointer() const;
    // The desktop's pointer position, which the game sees when it next reads the mouse.
    void PointerAt(int x, int y, bool pressed);
    FrameRows ChangedRows(const RowDigests& digests) const;
    // Where the 640 x 480 screen stands in the window's picture: the largest whole scale that fits,
    // centred, black around it.
    struct Placement {
        int scale = 1, left = 0, top = 0;
        bool operator==(const Placement&) const = default;
    };
    Placement PlaceScreen() const;
    // A point of the window as a point of the screen, inside it.
    void ToScreen(int windowX, int windowY, int& x, int& y) const;
    // Row y of the frame as the player sees it, pointer included, in 0xRRGGBB.
    void ComposeLine(int y, std::uint32_t* line) const;

    // What the window draws over the game's picture: the notice's band, the question's box.
    struct Question {
        std::string title, text; // code page 437
        int choice = 1;          // 0 Oui, 1 Non
        bool asks = false;       // a line to type in place of the buttons
        std::string typed;       // UTF-8
        int pointerX = 320, pointerY = 240;
    };
    void OverlayLine(int y, std::uint32_t* line) const;
    std::vector<std::string> notice; // code page 437
    std::optional<Question> question;
    std::string lastLabel; // the wait point the game stood at last

    std::unique_ptr<XWindow> desktop; // none without a display
    int virtualScale = 1;             // without a display: the window is the screen at this scale
    std::deque<WindowEvent> events;   // gathered, not yet handled
    bool sound = false;
    bool soundTried = false;

    Clock::time_point started;
    Clock::duration presentInterval;
    Clock::time_point nextPresent;     // no present before this
    Clock::time_point nextFlightFrame; // flights show one frame per 60th of a second
    Clock::time_point lastPump;
    int flightSteps = 0;

    Placement placed; // where the last frame went
    RenderedScreen rendered;
    // What was last presented: a digest of each row of video memory, and the palettes.
    struct ShownScreen {
        VideoMode mode = VideoMode::Text;
        RowDigests rows{};
        std::array<Rgb, 16> graphicsPalette{};
        std::array<Rgb, 256> picturePalette{};
    };
    ShownScreen shown;
    PointerShown shownPointer;
    bool mustPresent = true; // the window was uncovered, resized, or nothing has been shown yet
    bool presented = false;  // a picture went to the window

    std::uint16_t buttonsHeld = 0;
    // A press, however short, is seen by every read of the mouse until the next wait point after the
    // first read that saw it.
    std::uint16_t pressedUnread = 0; // pressed since the game last read the mouse
    std::uint16_t pressedRead = 0;   // pressed and read since the last wait point
    bool keyRepeating = false;       // the last key press was a repeat: so is its text
    bool fastForward = false;        // F12 is held
    bool gameInput = false;          // a key or a button came since the last wait point
    bool waitEnded = false;          // EndWait came since the last wait point

    // The desktop's pointer, drawn where it is and handed to the game when it reads the mouse: a button
    // at once, a move no sooner than MotionSpacing after the last one the game was given.
    bool followsDesktop = true;
    int pointerX = 0, pointerY = 0;
    bool pointerMoved = false;        // the game has not seen the desktop's pointer where it is
    bool pointerUrgent = false;       // ... and a button went down or up there
    bool pointerMovedAgain = false;   // ... and it moved since the last pass it brought
    Clock::time_point nextMotion;     // the next move handed to the game, no sooner
    Clock::time_point nextMotionPass; // the next pass the pointer's moves alone bring, no sooner
    bool mouseGiven = false;          // the game read a new position or buttons since the last wait point
    bool clockPass = false; // the last wait point ended for the moment the game's clock asked for alone
    // What the game had at the last wait point, to tell whether its last pass did anything.
    std::uint32_t keysReadAtWait = 0;
    PointerShown driverAtWait;

    TitleFunction titleOf;
    std::string titledLabel; // the label the title was last chosen for
    std::string shownTitle;
    bool closeRequested = false;
    bool showedGraphics = false;
};

} // namespace kovrel
