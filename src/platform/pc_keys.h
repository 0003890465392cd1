// The keys of the PC keyboard that put a code of their own in the BIOS buffer, and what each gives.
// Every other key gives text, which arrives from the host's text input. Each host translates its own
// key identifiers into these and takes the codes from here, so that every host types the same.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kovrel {

enum class PcKey : std::uint8_t {
    Enter,
    Escape,
    Backspace,
    Tab,
    Up,
    Down,
    Left,
    Right,
    PgUp,
    PgDn,
    Home,
    End,
    Ins,
    Del,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10
};

struct DosKey {
    bool extended;     // 0 followed by the scan code
    std::uint8_t code; // the character, or the scan code
};

DosKey BiosKey(PcKey key);

// Into the keyboard buffer; false when it is full.
bool PushDosKey(DosKey key);

// The code page 437 characters of a text input event; characters the code page lacks are left out.
std::string Cp437FromTextInput(std::string_view utf8);

} // namespace kovrel
