#include "hosts/window/keymap.h"

#include <SDL2/SDL_keycode.h>

#include <array>

#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace {

struct KeyEntry {
    SDL_Keycode keycode;
    DosKey key;
};

constexpr auto KeyTable = std::to_array<KeyEntry>({
    {SDLK_RETURN, {false, KeyEnter}},  {SDLK_KP_ENTER, {false, KeyEnter}},
    {SDLK_ESCAPE, {false, KeyEscape}}, {SDLK_BACKSPACE, {false, KeyBackspace}},
    {SDLK_TAB, {false, KeyTab}},       {SDLK_UP, {true, ScanUp}},
    {SDLK_DOWN, {true, ScanDown}},     {SDLK_LEFT, {true, ScanLeft}},
    {SDLK_RIGHT, {true, ScanRight}},   {SDLK_PAGEUP, {true, ScanPgUp}},
    {SDLK_PAGEDOWN, {true, ScanPgDn}}, {SDLK_HOME, {true, ScanHome}},
    {SDLK_END, {true, ScanEnd}},       {SDLK_INSERT, {true, ScanIns}},
    {SDLK_DELETE, {true, ScanDel}},    {SDLK_F1, {true, ScanF1}},
    {SDLK_F2, {true, ScanF2}},         {SDLK_F3, {true, ScanF3}},
    {SDLK_F4, {true, ScanF4}},         {SDLK_F5, {true, ScanF5}},
    {SDLK_F6, {true, ScanF6}},         {SDLK_F7, {true, ScanF7}},
    {SDLK_F8, {true, ScanF8}},         {SDLK_F9, {true, ScanF9}},
    {SDLK_F10, {true, ScanF10}},
});

// The keypad without Num Lock: its digits are the cursor keys (with Num Lock they arrive as text).
constexpr auto KeypadTable = std::to_array<KeyEntry>({
    {SDLK_KP_8, {true, ScanUp}},
    {SDLK_KP_2, {true, ScanDown}},
    {SDLK_KP_4, {true, ScanLeft}},
    {SDLK_KP_6, {true, ScanRight}},
    {SDLK_KP_9, {true, ScanPgUp}},
    {SDLK_KP_3, {true, ScanPgDn}},
    {SDLK_KP_7, {true, ScanHome}},
    {SDLK_KP_1, {true, ScanEnd}},
    {SDLK_KP_0, {true, ScanIns}},
    {SDLK_KP_PERIOD, {true, ScanDel}},
});

template <std::size_t N>
std::optional<DosKey> Find(const std::array<KeyEntry, N>& table, std::int32_t keycode) {
    for (const KeyEntry& entry : table)
        if (entry.keycode == keycode) return entry.key;
    return std::nullopt;
}

} // namespace

std::optional<DosKey> DosKeyFromKeyPress(std::int32_t keycode, std::uint16_t modifiers) {
    if (IsFullScreenToggle(keycode, modifiers)) return std::nullopt;
    if (auto key = Find(KeyTable, keycode)) return key;
    if ((modifiers & KMOD_NUM) == 0) return Find(KeypadTable, keycode);
    return std::nullopt;
}

bool IsFullScreenToggle(std::int32_t keycode, std::uint16_t modifiers) {
    return (keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER) && (modifiers & KMOD_ALT) != 0;
}

std::string Cp437FromTextInput(std::string_view utf8) {
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t u = NextUtf8(utf8, pos);
        const std::uint8_t c = Cp437FromUnicode(u);
        if (u >= U' ' && c != 0) out += static_cast<char>(c);
    }
    return out;
}
