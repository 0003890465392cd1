// The window on the X server: its picture, its properties and its events. The picture is the game's
// 640 x 480, kept in one image shared with the server (copied through the connection where memory
// cannot be shared); the server scales it to the window.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kovrel {

struct WindowEvent;

class XWindow {
  public:
    XWindow();
    ~XWindow();
    XWindow(const XWindow&) = delete;
    XWindow& operator=(const XWindow&) = delete;

    // Connects and shows the window, 640 x 480 times scale (0: the largest whole scale that fits the
    // usable part of the screen, 3 at most); false, with the reason in why, when there is no display.
    bool Open(int scale, bool fullscreen, std::string& why);
    // False when there was no display to connect to (Open's why is then its name, empty without one).
    bool Connected() const;

    int Width() const;
    int Height() const;
    // Whether the server scales the picture; without it the picture is shown at its own size.
    bool Scales() const;

    // Row y of the picture, 640 pixels of 0xRRGGBB.
    void PutRow(int y, const std::uint32_t* pixels);
    // Sends the rows first to last of the picture and shows them in the window at scale, its top left
    // corner at left, top; whole: the black around it too.
    void Show(int first, int last, int scale, int left, int top, bool whole);

    void SetTitle(const std::string& utf8);
    // A square icon, 0xAARRGGBB, rows top first.
    void SetIcon(int size, const std::vector<std::uint32_t>& pixels);
    void ToggleFullScreen();
    // Moves the desktop's pointer to x, y of the window, when it is over the window.
    void WarpPointer(int x, int y);
    // The text of the clipboard, waiting a moment at most for its owner; none when there is none.
    std::optional<std::string> Clipboard();
    // Opens the input method (dead keys, Compose): loading its tables takes a while, so that waits
    // until the first picture is up. Until then keys give the text of their keysyms. True when it
    // was opened (or tried) now: its round trips may have read events that wait in Xlib's queue.
    bool OpenInputMethod();

    // The connection, to wait on.
    int Connection() const;
    // What the server has sent, as events, without waiting (flushes what is to be sent first).
    void Gather(std::deque<WindowEvent>& out);
    // The same without reading the connection, when that can be done: the events already read from it,
    // which a sleep on the connection would not see.
    void GatherRead(std::deque<WindowEvent>& out);

  private:
    struct State;
    std::unique_ptr<State> x;
};

} // namespace kovrel
