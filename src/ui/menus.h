// Drop-down choice lists and full-screen menus.
#pragma once

#include <cstdint>
#include <span>

#include "records/types.h"

namespace kovrel {

constexpr int MenuEscape = -1;
constexpr int MenuHelp = -2;

// Where MenuBox puts its frame and items.
extern std::int16_t MenuMargin;
extern std::int16_t MenuItemLeft;
extern std::int16_t MenuItemTop;
extern std::int16_t MenuItemStep;

void SetMenuLayout(int margin, int itemLeft, int itemTop, int itemStep);

// The index of the chosen item, always an enabled one. There is no cancel key.
int ChoiceList(int x, int y, const PString& title, std::span<const MenuItem> items, int last,
               int defaultIndex);

// The index of the chosen item, MenuEscape for Esc or MenuHelp for F1.
int MenuBox(const PString& title, const PString& subtitle, std::span<const MenuItem> items, int last,
            int current);

} // namespace kovrel
