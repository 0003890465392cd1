#include "screens/starting_options.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "lang/lang.h"
#include "platform/at.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "records/records.h"
#include "screens/help_viewer.h"
#include "ui/menus.h"

namespace kovrel {

namespace {

constexpr int OkEntry = 7;

constexpr Table<std::int16_t, 3> Roughness = {{50, 20, 10}};
constexpr Table<std::int16_t, 3> RoughnessA = {{20, 40, 500}};
constexpr Table<std::int16_t, 3> RoughnessB = {{30, 40, 500}};
constexpr Table<std::int16_t, 4> TargetChoices = {{1000, 6, 0, -1}};
constexpr Table<std::int16_t, 3> Sacrifices = {{1, 3, 8}};

// The index of the value in its list; a value set elsewhere that no list holds opens on the first.
template <int N> int IndexOf(const Table<std::int16_t, N>& values, std::int16_t value) {
    for (int i = 0; i < N; ++i)
        if (values[i] == value) return i;
    return 0;
}

int PositionIndex() {
    return Options.randomStart == 1 ? 0 : 1;
}

// One editable line: its menu entry, the text before the value, the values offered, how the current
// value's index is read and how a chosen index is stored.
struct OptionLine {
    int entry;
    std::string_view prefix; // UTF-8, like the choices
    int count;
    Table<std::string_view, 6> choices;
    int (*current)();
    void (*store)(int chosen);
    // Set when the line shows this number itself rather than the chosen value's text.
    std::int16_t GameOptions::*shownNumber = nullptr;
};

constexpr std::array<OptionLine, OptionLineCount> OptionLines = {{
    {0,
     TrLater("- Crédits de départ : "),
     6,
     {{"0", "1000", "2000", "3000", "4000", "5000"}},
     [] { return Options.startCredits / 1000; },
     [](int j) { Options.startCredits = static_cast<std::int16_t>(1000 * j); },
     &GameOptions::startCredits},
    {1,
     TrLater("- Position de départ : "),
     2,
     {{TrLater("Aléatoire"), TrLater("Déterminée")}},
     PositionIndex,
     [](int j) {
         // New positions are needed only when the way of placing them changes.
         if (j != PositionIndex()) Match.tanksPlaced = 0;
         Options.randomStart = j == 0 ? 1 : 0;
     }},
    {2,
     TrLater("- Terrain : "),
     3,
     {{TrLater("Très accidenté"), TrLater("Assez accidenté"), TrLater("Peu accidenté")}},
     [] { return IndexOf(Roughness, Options.roughness); },
     [](int j) {
         Options.roughness = Roughness[j];
         Options.roughnessA = RoughnessA[j];
         Options.roughnessB = RoughnessB[j];
     }},
    {4,
     TrLater("- Sélection des joueurs : "),
     4,
     {{TrLater("Tire tjrs sur les ordinateurs"), TrLater("Tire svt sur les ordinateurs"),
       TrLater("Tire tjrs sur les joueurs"), TrLater("Indifférent")}},
     [] { return IndexOf(TargetChoices, Options.targetChoice); },
     [](int j) { Options.targetChoice = TargetChoices[j]; }},
    {5,
     TrLater("- Intelligence : "),
     3,
     {{TrLater("Intelligent"), TrLater("Moyen"), TrLater("Vraiment con")}},
     [] { return int{Options.intelligence}; },
     [](int j) { Options.intelligence = static_cast<std::int16_t>(j); }},
    {6,
     TrLater("- Sacrifice pour la patrie : "),
     3,
     {{TrLater("Pour un rien"), TrLater("Si ça vaut le coup"), TrLater("Ca va pas, non !?")}},
     [] { return IndexOf(Sacrifices, Options.sacrifice); },
     [](int j) { Options.sacrifice = Sacrifices[j]; }},
}};

const OptionLine* LineOfEntry(int entry) {
    for (const OptionLine& line : OptionLines)
        if (line.entry == entry) return &line;
    return nullptr;
}

PString ValueText(const OptionLine& line, int index) {
    if (line.shownNumber != nullptr) return std::to_string(Options.*line.shownNumber);
    return Tr(line.choices[index]);
}

int LineRow(int entry) {
    return MenuMargin + MenuItemTop + entry * MenuItemStep;
}

void Choose(const OptionLine& line, int index) {
    line.store(index);
    StartOptionItems[line.entry].text = Tr(line.prefix) + ValueText(line, index);
}

// The list opens with its title over the value at the end of the line and its first item just below.
void EditLine(const OptionLine& line) {
    for (int i = 0; i < line.count; ++i) NumberItems[i].text = Tr(line.choices[i]);
    const int k = line.current();
    const PString value = ValueText(line, k);
    const PString old = StartOptionItems[line.entry].text;
    const int left = MenuMargin + MenuItemLeft;
    const int row = LineRow(line.entry);
    const int j =
        ChoiceList(left + TextWidth(old) - TextWidth(value), row - 5, value, NumberItems, line.count - 1, k);
    Choose(line, j);
    SetFillStyle(SolidFill, Black);
    Bar(left, row, left + TextWidth(old), row + TextHeight(old));
    for (int i = 0; i < line.count; ++i) NumberItems[i].text = std::to_string(i + 1);
}

} // namespace

int OptionChoiceCount(int line) {
    return At(OptionLines, line).count;
}

int OptionChoice(int line) {
    return At(OptionLines, line).current();
}

void SetOptionChoice(int line, int choice) {
    Choose(At(OptionLines, line), choice);
}

void StartingOptionsScreen() {
    NoSound();
    SetMenuLayout(50, 20, 80, 20);
    int position = 0;
    int r;
    do {
        r = MenuBox(Tr("Options de départ"), "", StartOptionItems, OkEntry, position);
        if (r == MenuHelp) {
            HelpViewer(HelpStartOptions);
            ClearViewPort();
        } else if (const OptionLine* line = LineOfEntry(r)) {
            EditLine(*line);
        }
        if (r >= 0) position = r;
    } while (r != OkEntry && r != MenuEscape);
    // The main menu's layout again; the step is the same in both.
    MenuMargin = 100;
    MenuItemLeft = 80;
    MenuItemTop = 60;
}

} // namespace kovrel
