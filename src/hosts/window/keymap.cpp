#include "hosts/window/keymap.h"

#include <SDL2/SDL_keycode.h>

#include <array>

namespace kovrel {

namespace {

struct KeyEntry {
    SDL_Keycode keycode;
    PcKey key;
};

constexpr auto KeyTable = std::to_array<KeyEntry>({
    {SDLK_RETURN, PcKey::Enter},  {SDLK_KP_ENTER, PcKey::Enter},
    {SDLK_ESCAPE, PcKey::Escape}, {SDLK_BACKSPACE, PcKey::Backspace},
    {SDLK_TAB, PcKey::Tab},       {SDLK_UP, PcKey::Up},
    {SDLK_DOWN, PcKey::Down},     {SDLK_LEFT, PcKey::Left},
    {SDLK_RIGHT, PcKey::Right},   {SDLK_PAGEUP, PcKey::PgUp},
    {SDLK_PAGEDOWN, PcKey::PgDn}, {SDLK_HOME, PcKey::Home},
    {SDLK_END, PcKey::End},       {SDLK_INSERT, PcKey::Ins},
    {SDLK_DELETE, PcKey::Del},    {SDLK_F1, PcKey::F1},
    {SDLK_F2, PcKey::F2},         {SDLK_F3, PcKey::F3},
    {SDLK_F4, PcKey::F4},         {SDLK_F5, PcKey::F5},
    {SDLK_F6, PcKey::F6},         {SDLK_F7, PcKey::F7},
    {SDLK_F8, PcKey::F8},         {SDLK_F9, PcKey::F9},
    {SDLK_F10, PcKey::F10},
});

// The keypad without Num Lock: its digits are the cursor keys (with Num Lock they arrive as text).
constexpr auto KeypadTable = std::to_array<KeyEntry>({
    {SDLK_KP_8, PcKey::Up},
    {SDLK_KP_2, PcKey::Down},
    {SDLK_KP_4, PcKey::Left},
    {SDLK_KP_6, PcKey::Right},
    {SDLK_KP_9, PcKey::PgUp},
    {SDLK_KP_3, PcKey::PgDn},
    {SDLK_KP_7, PcKey::Home},
    {SDLK_KP_1, PcKey::End},
    {SDLK_KP_0, PcKey::Ins},
    {SDLK_KP_PERIOD, PcKey::Del},
});

template <std::size_t N>
std::optional<DosKey> Find(const std::array<KeyEntry, N>& table, std::int32_t keycode) {
    for (const KeyEntry& entry : table)
        if (entry.keycode == keycode) return BiosKey(entry.key);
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

} // namespace kovrel
