// The types every layer above the machine shares: the game's texts and the entries of its menus.
#pragma once

#include <cstdint>
#include <string>

#include "platform/cp437.h"

// A text of at most 255 characters in code page 437.
using PString = std::string;

// One line of a menu or list: its text, and whether it can be chosen (greyed when not).
struct MenuItem {
    PString text;
    std::uint8_t enabled = 0;
};
