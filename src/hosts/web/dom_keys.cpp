/*
 * Translates between the browser's key names and the PC keyboard from one constant table. Lookup
 * and the list of names both read that table, so a key added there is recognised and also appears
 * in the list.
 */
#include "hosts/web/dom_keys.h"

#include <array>

namespace kovrel {

namespace {

struct DomKeyEntry {
    std::string_view name;
    PcKey key;
};

// The keypad without Num Lock reports the cursor keys' names, so it needs no table of its own.
constexpr auto DomKeyTable = std::to_array<DomKeyEntry>({
    {"Enter", PcKey::Enter},
    {"Escape", PcKey::Escape},
    {"Backspace", PcKey::Backspace},
    {"Tab", PcKey::Tab},
    {"ArrowUp", PcKey::Up},
    {"ArrowDown", PcKey::Down},
    {"ArrowLeft", PcKey::Left},
    {"ArrowRight", PcKey::Right},
    {"PageUp", PcKey::PgUp},
    {"PageDown", PcKey::PgDn},
    {"Home", PcKey::Home},
    {"End", PcKey::End},
    {"Insert", PcKey::Ins},
    {"Delete", PcKey::Del},
    {"F1", PcKey::F1},
    {"F2", PcKey::F2},
    {"F3", PcKey::F3},
    {"F4", PcKey::F4},
    {"F5", PcKey::F5},
    {"F6", PcKey::F6},
    {"F7", PcKey::F7},
    {"F8", PcKey::F8},
    {"F9", PcKey::F9},
    {"F10", PcKey::F10},
});

} // namespace

// Compares the whole name, case included, entry by entry: "F10" gives PcKey::F10, while "f10" or
// "a" matches nothing and gives nullopt.
std::optional<PcKey> PcKeyFromDomKey(std::string_view key) {
    for (const DomKeyEntry& entry : DomKeyTable)
        if (entry.name == key) return entry.key;
    return std::nullopt;
}

std::string GameDomKeys() {
    std::string names;
    for (const DomKeyEntry& entry : DomKeyTable) {
        // The space goes between names, never first: "Enter", then "Enter Escape". A leading one
        // would become an empty name when page_start splits the list.
        if (!names.empty()) names += ' ';
        names += entry.name;
    }
    return names;
}

} // namespace kovrel
