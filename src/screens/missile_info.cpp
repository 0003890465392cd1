/*
 * Draws the weapon table as one fixed panel and waits for a key or a button. The screen draws
 * frame, title and headings first, then one row for each weapon kind, read from the shared Weapons
 * table. Positions are plain pixels, so headings, cells and rules must be moved together.
 */
#include "screens/missile_info.h"

#include <array>
#include <string>

#include "lang/lang.h"
#include "platform/graph.h"
#include "records/records.h"
#include "ui/mouse.h"
#include "ui/panel.h"

namespace kovrel {

namespace {

struct Column {
    const char* heading;
    int x;
};

// Each x after the first lies two pixels right of a vertical rule in DrawWeaponRow (250 and 252).
// The headings are only marked here and translated when drawn, in the language then in use.
constexpr std::array<Column, 6> Columns = {{{TrLater("Nom"), 72},
                                            {TrLater("Force"), 252},
                                            {TrLater("Rayon"), 302},
                                            {TrLater("Poids"), 352},
                                            {TrLater("Prix"), 402},
                                            {TrLater("Remarques"), 452}}};

// -1 stands for "none" in the table and shows as the yen sign (code page 437 character 157).
PString Figure(int value) {
    return value == -1 ? PString(1, static_cast<char>(157)) : std::to_string(value);
}

// The first test that holds wins, so the two kinds with their own wording are named before the
// range up to HomingMissile.
PString Remark(WeaponKind kind) {
    const Weapon& w = Weapons[kind];
    if (IsShell(kind)) return Tr("Ca fait boum");
    if (kind == ClusterBomb || kind == Pigeon) return Tr("%s (accrochage)", w.count);
    if (kind <= HomingMissile) return Tr("%s projectiles", w.count);
    if (kind == HumanBomb) return Tr("De Téléphone !");
    return Tr("Ca fait mal !");
}

void DrawWeaponRow(WeaponKind kind) {
    const Weapon& w = Weapons[kind];
    // Rows are 20 pixels high: kind 0 has its text at 140 and its rule at 150, kind 1 at 160 and
    // 170. Kind 13 would put its rule on the panel's lower edge, 410.
    const int y = 140 + 20 * kind;
    Line(72, 150 + 20 * kind, 568, 150 + 20 * kind);
    for (int x : {250, 300, 350, 400, 450}) Line(x, 130 + 20 * kind, x, 150 + 20 * kind);
    OutTextXY(Columns[0].x, y, w.name);
    OutTextXY(Columns[1].x, y, std::to_string(w.force));
    OutTextXY(Columns[2].x, y, std::to_string(w.radius));
    OutTextXY(Columns[3].x, y, Figure(w.weight));
    OutTextXY(Columns[4].x, y, Figure(w.price));
    OutTextXY(Columns[5].x, y, Remark(kind));
}

} // namespace

void MissileInfoScreen() {
    DrawPanel(70, 70, 570, 410);
    SetColor(LightCyan);
    OutTextXY(300, 90, Tr("MISSILES"));
    SetColor(LightGreen);
    Line(71, 130, 569, 130);
    for (const Column& c : Columns) OutTextXY(c.x, 120, Tr(c.heading));
    for (const WeaponKind kind : AllWeaponKinds) DrawWeaponRow(kind);
    WaitForKeyOrButton("key:missiles");
}

} // namespace kovrel
