/*
 * Translates a key press in two separate ways: by its position, through the tables, to a PC key
 * and then a BIOS code, and by its keysym to UTF-8 text. The tables and functions keep no state,
 * so calls may come in any order. Num Lock decides which way a keypad digit takes, so that one
 * press does not count twice.
 */
#include "hosts/window/keymap.h"

#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <array>

#include "platform/cp437.h"

namespace kovrel {

namespace {

struct KeyEntry {
    int key;
    PcKey pcKey;
};

constexpr auto KeyTable = std::to_array<KeyEntry>({
    {KEY_ENTER, PcKey::Enter},   {KEY_KPENTER, PcKey::Enter},
    {KEY_ESC, PcKey::Escape},    {KEY_BACKSPACE, PcKey::Backspace},
    {KEY_TAB, PcKey::Tab},       {KEY_UP, PcKey::Up},
    {KEY_DOWN, PcKey::Down},     {KEY_LEFT, PcKey::Left},
    {KEY_RIGHT, PcKey::Right},   {KEY_PAGEUP, PcKey::PgUp},
    {KEY_PAGEDOWN, PcKey::PgDn}, {KEY_HOME, PcKey::Home},
    {KEY_END, PcKey::End},       {KEY_INSERT, PcKey::Ins},
    {KEY_DELETE, PcKey::Del},    {KEY_F1, PcKey::F1},
    {KEY_F2, PcKey::F2},         {KEY_F3, PcKey::F3},
    {KEY_F4, PcKey::F4},         {KEY_F5, PcKey::F5},
    {KEY_F6, PcKey::F6},         {KEY_F7, PcKey::F7},
    {KEY_F8, PcKey::F8},         {KEY_F9, PcKey::F9},
    {KEY_F10, PcKey::F10},
});

// The keypad without Num Lock: its digits are the cursor keys (with Num Lock they arrive as text).
constexpr auto KeypadTable = std::to_array<KeyEntry>({
    {KEY_KP8, PcKey::Up},
    {KEY_KP2, PcKey::Down},
    {KEY_KP4, PcKey::Left},
    {KEY_KP6, PcKey::Right},
    {KEY_KP9, PcKey::PgUp},
    {KEY_KP3, PcKey::PgDn},
    {KEY_KP7, PcKey::Home},
    {KEY_KP1, PcKey::End},
    {KEY_KP0, PcKey::Ins},
    {KEY_KPDOT, PcKey::Del},
});

// Scans from the front, so the first entry for a key wins; a key not in the table gives nullopt.
template <std::size_t N> std::optional<PcKey> Find(const std::array<KeyEntry, N>& table, int key) {
    for (const KeyEntry& entry : table)
        if (entry.key == key) return entry.pcKey;
    return std::nullopt;
}

// The keypad's keysyms with Num Lock on, and its space, as the characters they type.
constexpr auto KeypadText = std::to_array<std::pair<std::uint32_t, char>>({
    {XK_KP_Space, ' '},
    {XK_KP_Multiply, '*'},
    {XK_KP_Add, '+'},
    {XK_KP_Separator, ','},
    {XK_KP_Subtract, '-'},
    {XK_KP_Decimal, '.'},
    {XK_KP_Divide, '/'},
    {XK_KP_Equal, '='},
});

} // namespace

std::optional<PcKey> PcKeyFromKeyPress(int key, std::uint16_t modifiers) {
    // Must come before the lookup: Enter is in KeyTable, so Alt+Enter would otherwise reach the
    // game as a plain Enter.
    if (IsFullScreenToggle(key, modifiers)) return std::nullopt;
    if (auto pcKey = Find(KeyTable, key)) return pcKey;
    // KEY_KP8 gives Up with Num Lock off and nothing with it on, when Utf8FromKeysym makes "8" of
    // XK_KP_8. Keypad Enter is in KeyTable and works either way.
    if ((modifiers & NumLockOn) == 0) return Find(KeypadTable, key);
    return std::nullopt;
}

std::optional<DosKey> DosKeyFromKeyPress(int key, std::uint16_t modifiers) {
    if (const auto pcKey = PcKeyFromKeyPress(key, modifiers)) return BiosKey(*pcKey);
    return std::nullopt;
}

bool IsFullScreenToggle(int key, std::uint16_t modifiers) {
    return (key == KEY_ENTER || key == KEY_KPENTER) && (modifiers & AltHeld) != 0;
}

bool IsFastForwardKey(int key) {
    return key == KEY_F12;
}

bool IsPasteKey(std::uint32_t keysym, std::uint16_t modifiers) {
    // Shift or Caps Lock turns the keysym into XK_V, so both cases count.
    return (keysym == XK_v || keysym == XK_V) && (modifiers & ControlHeld) != 0;
}

std::string Utf8FromKeysym(std::uint32_t keysym) {
    std::string text;
    // Latin-1 keysyms are their code points; the others of Unicode carry theirs above 0x1000000.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        AppendUtf8(text, static_cast<char32_t>(keysym));
    else if (keysym >= 0x10000A0 && keysym <= 0x110FFFF)
        AppendUtf8(text, static_cast<char32_t>(keysym - 0x1000000));
    // Still empty here for keypad keysyms, which lie around 0xFF80 to 0xFFBD, outside both ranges
    // above. The euro sign, 0x10020AC, has already returned as U+20AC.
    if (!text.empty()) return text;
    // The ten digits are consecutive: XK_KP_7 is XK_KP_0 + 7 and gives '7'.
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return std::string(1, static_cast<char>('0' + (keysym - XK_KP_0)));
    for (const auto& [sym, c] : KeypadText)
        if (sym == keysym) return std::string(1, c);
    return {};
}

} // namespace kovrel
