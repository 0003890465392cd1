// The settings a game is set up with before it begins: the players' names and kinds, how many play,
// how many rounds, whether results carry over, and the starting options. The program keeps them from
// one launch to the next, a recording notes those it began with, and a network room carries the
// opener's: all in one line of text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"
#include "screens/starting_options.h"

namespace kovrel {

struct Settings {
    int lastPlayer = 1; // the last player taking part, from 0: two players
    int rounds = 2;
    bool cumulate = true;
    // Each option of the starting options menu by the index of its choice, in the menu's order.
    std::array<int, OptionLineCount> choices{};
    std::array<PString, MaxPlayers> names; // code page 437
    std::array<bool, MaxPlayers> human{};
};

// The settings as the records hold them now.
Settings CurrentSettings();

// The one line of text: words "key=value" separated by blanks, as HACKING.md describes.
std::string SettingsText(const Settings& settings);
// Reads that text; none, with the reason in error, when a word is missing, repeated or holds a
// value the menus cannot set. Words it does not know are left alone.
std::optional<Settings> ReadSettingsText(std::string_view text, std::string& error);

// Sets the records as the menus would have: the options and their menu lines, the players (reset,
// so that the starting credits reach them).
void ApplySettings(const Settings& settings);

// The game's next start-up ends by applying settings (none: the game's defaults stay), and notes
// what it started with, for SettingsChanged.
void StartWithSettings(const std::optional<Settings>& settings);

// The same from a recording's or a network room's settings line (empty: the game's defaults). False,
// with the reason in error and nothing changed, when the line cannot be read.
bool StartWithSettingsText(std::string_view text, std::string& error);

// The settings' text when they differ from those the game started with or last reported; none when
// they do not, or when the game has not started with StartWithSettings.
std::optional<std::string> SettingsChanged();

} // namespace kovrel
