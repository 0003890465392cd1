// What the web host asks of the page it runs in (web/page.js): its clock, a sleep that input cuts
// short, its input events, the canvas, the speaker, and the news that the program has ended.
#pragma once

#include <cstdint>

namespace kovrel {

enum class PageEventKind : std::int32_t {
    None,
    Key,        // a key press: text holds its DOM name, repeat is set for a held key's repeats
    Text,       // text typed, in UTF-8
    Mouse,      // the pointer at (x, y) in 640 x 480 with buttons held (1 left, 2 right, 4 middle)
    Exposed,    // the canvas must be drawn again (the tab came back, the page was resized)
    Message,    // a message came from the relay: a wait for the network ends
    Connection, // the connection to the relay opened or closed: a wait point lets the game go on
};

constexpr int PageEventTextSize = 256;

// Filled by the page: keep the layout in step with page.js.
struct PageEvent {
    PageEventKind kind;
    std::int32_t x, y;
    std::int32_t buttons;
    std::int32_t repeat;
    char text[PageEventTextSize];
};

// Milliseconds since the page started, standing still while the tab is hidden.
double PageNow();
// Gives the page its turn for the time given, or until an input event comes (when woken by input);
// while the tab is hidden it lasts until the tab is shown again.
void PageSleep(double milliseconds, bool wokenByInput = true);
// A message came from the network (a Message event for the host), or the connection opened or closed
// (a Connection event).
void PageNetworkArrived(bool connection);
bool PageNextEvent(PageEvent& event);
// Shows a 640 x 480 picture of RGBA bytes, rows top first.
void PagePresent(const std::uint32_t* rgba);
// The canvas shows the screen of the first wait point, labelled label (UTF-8): the page marks the end
// of its load.
void PageFirstShown(const char* label);
void PageTone(unsigned frequency); // 0: silence
// keys: the DOM names of the keys the page keeps from the browser, separated by spaces.
void PageStart(const char* keys, unsigned shortestToneMs, unsigned fadeMs, float volume);
// message: what the page says of the end in place of its usual line (a network game's end); UTF-8.
void PageEnded(int code, const char* message = "");
// Where the game stands: the tab's title, the line under the screen, and the page's buttons it takes
// (Control bits of titles/place_titles.h); all in UTF-8.
void PagePlace(const char* title, const char* keysLine, unsigned controls);
// The settings line to keep in the browser's storage for the next start.
void PageKeepSettings(const char* text);
// The kept settings could not be read: the page sets them aside.
void PageSetSettingsAside();

// ---- Network play ----

// The page is in room code (UTF-8), with this secret for its seats ("-" for a watcher's).
void PageRoom(const char* code, const char* token);
// The page left its room for good.
void PageRoomLeft();
// "Quitter la partie en réseau ?": the page's own box, over the screen; true when it is to leave.
bool PageAskLeave();
// A line over the screen while the game cannot show anything yet (UTF-8); empty: none.
void PageWaiting(const char* utf8);

} // namespace kovrel
