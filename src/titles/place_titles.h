// What the player is told outside the game's screen at each place of the game: where they stand and
// the keys that matter there, in the language the game is shown in, and which of the page's own
// buttons the place takes. The window's title bar and the page around the canvas say it; the screen
// itself never changes.
#pragma once

#include <string>
#include <string_view>

namespace kovrel {

// Where the program holds its last text screen when it ended before the game began.
inline constexpr std::string_view EndedLabel = "ended";

// The page's buttons, as bits of a place's controls (web/page.js reads the same values).
enum Control : unsigned {
    ControlLeftRight = 1u << 0, // ← and →
    ControlUpDown = 1u << 1,    // ↑ and ↓
    ControlEnter = 1u << 2,     // Entrée
    ControlFire = 1u << 3,      // Entrée, captioned as the shot
    ControlWeapon = 1u << 4,    // PgPréc and PgSuiv: the next and previous weapon
    ControlEscape = 1u << 5,    // Échap
    ControlHelp = 1u << 6,      // F1
    ControlMove = 1u << 7,      // ; and :
    ControlTyping = 1u << 8,    // text: a tap opens the device's keyboard
    ControlTapKey = 1u << 9,    // the place reads keys only: a tap on the screen gives Entrée
};

struct PlaceGuide {
    std::string where; // the place ("Menu principal", a player's name); empty when the keys say it all
    std::string keys;  // the keys that matter there
    unsigned controls = 0;
};

// The guide for a wait point's label (code page 437, as the game names it); empty for a label that
// names no place.
PlaceGuide GuideOf(std::string_view label);

// "Kovrel — where : keys", or "Kovrel" where no place is named: the window's and the tab's title.
std::string WindowTitle(std::string_view label);
// "Kovrel — where (partie rejouée, Échap l'arrête)": the title of a recorded game played back, whose
// one key is Esc.
std::string ReplayTitle(std::string_view label);
// "where : keys", or the keys alone: the line under the page's screen.
std::string KeysLine(std::string_view label);

} // namespace kovrel
