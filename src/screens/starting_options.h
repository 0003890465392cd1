// The "Options de départ" menu of the main menu.
#pragma once

namespace kovrel {

void StartingOptionsScreen();

// The menu's lines that set an option, in its order (starting credits, start position, terrain, and
// the computer players' target choice, intelligence and sacrifice). A line's value is the index of
// the choice in its list.
constexpr int OptionLineCount = 6;
int OptionChoiceCount(int line);
int OptionChoice(int line);
// As choosing it in the line's list: the option, and the line's text showing it.
void SetOptionChoice(int line, int choice);

} // namespace kovrel
