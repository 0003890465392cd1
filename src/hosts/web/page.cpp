/*
 * Carries calls between the C++ host and the JavaScript page object. Each Page function passes its
 * arguments to a page_ function whose body is JavaScript, turning bools into ints on the way and
 * ints back into bools. Strings and pictures cross as addresses in the module's memory, which the
 * JavaScript side decodes. Module.kovrelPage must be set before the first call, since nothing here
 * checks for it.
 */
#include "hosts/web/page.h"

#include <emscripten.h>

#include <cstddef>

namespace kovrel {

// The page object is handed to the module when the page starts it (Module.kovrelPage).

static_assert(offsetof(PageEvent, x) == 4 && offsetof(PageEvent, buttons) == 12 &&
              offsetof(PageEvent, repeat) == 16 && offsetof(PageEvent, text) == 20);

EM_JS(double, page_now, (), { return Module.kovrelPage.now(); });

// Suspends the calling C++ code until the page's promise settles, so the browser can run its own
// events meanwhile. Callbacks into the module may therefore change state before the call returns.
EM_ASYNC_JS(void, page_sleep, (double milliseconds, int wokenByInput),
            { await Module.kovrelPage.sleep(milliseconds, wokenByInput != 0); });

EM_JS(void, page_network_arrived, (int connection), { Module.kovrelPage.networkArrived(connection != 0); });

// Fills the caller's PageEvent in place. HEAP32 is indexed in 4-byte words, hence the shift: x is
// word 1 (byte 4), buttons word 3 (byte 12), repeat word 4 (byte 16), and text starts at byte 20.
// Missing fields become 0 or an empty string. stringToUTF8 cuts long text to fit textSize,
// terminating zero included.
EM_JS(int, page_next_event, (PageEvent * event, int textSize), {
    const next = Module.kovrelPage.nextEvent();
    if (!next) return 0;
    const at = event >> 2;
    HEAP32[at] = next.kind;
    HEAP32[at + 1] = next.x || 0;
    HEAP32[at + 2] = next.y || 0;
    HEAP32[at + 3] = next.buttons || 0;
    HEAP32[at + 4] = next.repeat ? 1 : 0;
    stringToUTF8(next.text || "", event + 20, textSize);
    return 1;
});

// Hands over a view of 640 * 480 * 4 = 1228800 bytes, not a copy: later writes to the picture show
// through it.
EM_JS(void, page_present, (const std::uint32_t* rgba),
      { Module.kovrelPage.present(HEAPU8.subarray(rgba, rgba + 640 * 480 * 4)); });

EM_JS(void, page_first_shown, (const char* label), { Module.kovrelPage.firstShown(UTF8ToString(label)); });

EM_JS(void, page_tone, (unsigned frequency), { Module.kovrelPage.tone(frequency); });

EM_JS(void, page_start, (const char* keys, unsigned shortestToneMs, unsigned fadeMs, float volume),
      { Module.kovrelPage.start(UTF8ToString(keys).split(" "), shortestToneMs, fadeMs, volume); });

EM_JS(void, page_ended, (int code, const char* message),
      { Module.kovrelPage.ended(code, UTF8ToString(message)); });

EM_JS(void, page_room, (const char* code, const char* token),
      { Module.kovrelPage.room(UTF8ToString(code), UTF8ToString(token)); });

EM_JS(void, page_room_left, (), { Module.kovrelPage.roomLeft(); });

// Suspends the caller like page_sleep, here until the page has its answer.
EM_ASYNC_JS(int, page_ask_leave, (), { return (await Module.kovrelPage.askLeave()) ? 1 : 0; });

EM_JS(void, page_waiting, (const char* text), { Module.kovrelPage.waiting(UTF8ToString(text)); });

EM_JS(void, page_place, (const char* title, const char* keysLine, unsigned controls),
      { Module.kovrelPage.place(UTF8ToString(title), UTF8ToString(keysLine), controls); });

EM_JS(void, page_keep_settings, (const char* text), { Module.kovrelPage.keepSettings(UTF8ToString(text)); });

EM_JS(void, page_set_settings_aside, (), { Module.kovrelPage.setSettingsAside(); });

double PageNow() {
    return page_now();
}

void PageSleep(double milliseconds, bool wokenByInput) {
    page_sleep(milliseconds, wokenByInput ? 1 : 0);
}

void PageNetworkArrived(bool connection) {
    page_network_arrived(connection ? 1 : 0);
}

// On false the queue had nothing to give and event keeps its old contents, so read it after true.
bool PageNextEvent(PageEvent& event) {
    return page_next_event(&event, PageEventTextSize) != 0;
}

void PagePresent(const std::uint32_t* rgba) {
    page_present(rgba);
}

void PageFirstShown(const char* label) {
    page_first_shown(label);
}

void PageTone(unsigned frequency) {
    page_tone(frequency);
}

void PageStart(const char* keys, unsigned shortestToneMs, unsigned fadeMs, float volume) {
    page_start(keys, shortestToneMs, fadeMs, volume);
}

void PageEnded(int code, const char* message) {
    page_ended(code, message);
}

void PageRoom(const char* code, const char* token) {
    page_room(code, token);
}

void PageRoomLeft() {
    page_room_left();
}

bool PageAskLeave() {
    return page_ask_leave() != 0;
}

void PageWaiting(const char* utf8) {
    page_waiting(utf8);
}

void PagePlace(const char* title, const char* keysLine, unsigned controls) {
    page_place(title, keysLine, controls);
}

void PageKeepSettings(const char* text) {
    page_keep_settings(text);
}

void PageSetSettingsAside() {
    page_set_settings_aside();
}

} // namespace kovrel
