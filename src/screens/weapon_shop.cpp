#include "screens/weapon_shop.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "lang/lang.h"
#include "platform/graph.h"
#include "records/float48.h"
#include "records/records.h"
#include "ui/dialogs.h"
#include "ui/menus.h"
#include "ui/panel.h"

namespace kovrel {

namespace {

constexpr int TextLeft = 130;
constexpr int QuantityListTop = 225;
// The quantity list grows 10 pixels a quantity; offering more than fit above the screen's bottom
// edge would push "Annuler" out of reach and force a purchase. Its item n stands at
// QuantityListTop + 8 + 15 + 10 n with the 8-pixel font: 22 quantities leave "Annuler" at row 468.
constexpr int MostOffered = (479 - (QuantityListTop + 8 + 15) - 7) / 10;
static_assert(MostOffered < static_cast<int>(NumberItems.size()));

struct Piece {
    int colour;
    PString text;
};

// One sentence from the left margin, each piece right after the one before.
void WriteRow(int row, std::initializer_list<Piece> pieces) {
    int x = TextLeft;
    for (const Piece& piece : pieces) {
        SetColor(piece.colour);
        OutTextXY(x, row, piece.text);
        x += TextWidth(piece.text);
    }
}

void WriteCentred(int row, const PString& text) {
    OutTextXY(320 - TextWidth(text) / 2, row, text);
}

void DrawHeading(const Player& p) {
    DrawPanel(80, 80, 560, 400);
    SetColor(LightCyan);
    WriteCentred(100, Tr("ACHETER DES ARMES"));
    WriteCentred(120, p.name);
    WriteRow(150, {{LightGreen, Tr("%s, vous avez ", p.name)},
                   {LightRed, std::to_string(p.credits)},
                   {LightGreen, Tr(" credits")}});
}

WeaponKind ChooseKind() {
    const PString prompt = Tr("Choisissez l'arme : ");
    WriteRow(170, {{LightGreen, prompt}});
    const int x = TextLeft + TextWidth(prompt);
    const auto k = static_cast<WeaponKind>(
        ChoiceList(x, 165, Tr("Armes disponibles :"), WeaponItems, Kamikaze, ClusterBomb));
    SetColor(LightRed);
    OutTextXY(x, 170, Weapons[k].name);
    return k;
}

// The entry chosen among the quantities 1 to n and "Annuler" (entry n).
int ChooseQuantity(int n) {
    const PString prompt = Tr("Nombre de missiles a acheter : ");
    NumberItems[n].text = Tr("Annuler");
    WriteRow(230, {{LightGreen, prompt}});
    const int x = TextLeft + TextWidth(prompt);
    const int c = ChoiceList(x, QuantityListTop, Tr("Faites un choix"), NumberItems, n, 0);
    SetColor(LightRed);
    OutTextXY(x, 230, NumberItems[c].text);
    return c;
}

void Buy(Player& p, WeaponKind kind, int units) {
    const Weapon& w = Weapons[kind];
    AddTo(p.credits, -w.price * units);
    AddTo(p.inventory[kind], units);
    WriteRow(260, {{LightGreen, Tr("Vous avez maintenant ")},
                   {LightRed, std::to_string(p.inventory[kind])},
                   {LightGreen, " " + w.name}});
    WriteRow(280, {{LightGreen, Tr("Mais il ne vous reste plus que ")},
                   {LightRed, std::to_string(p.credits)},
                   {LightGreen, Tr(" credits")}});
    if (p.credits < 100) WriteRow(300, {{LightGreen, Tr("Ah ah ah ! c'est la dèche !!!")}});
}

// One purchase and the question after it: 0 to buy again, 1 to leave.
int Purchase(Player& p) {
    DrawHeading(p);
    const WeaponKind k = ChooseKind();
    const Weapon& w = Weapons[k];
    WriteRow(190, {{LightGreen, Tr("Il vous reste ")},
                   {LightRed, std::to_string(p.inventory[k])},
                   {LightGreen, " " + w.name}});
    WriteRow(210, {{LightGreen, Tr("Cout a l'unité : ")}, {LightRed, std::to_string(w.price)}});
    const int n = std::clamp(Trunc(static_cast<Float48>(p.credits) / w.price), 0, MostOffered);
    const int c = ChooseQuantity(n);
    if (c == n)
        WriteRow(300, {{LightGreen, Tr("Ben alors ?")}});
    else
        Buy(p, k, c + 1);
    const int answer = MessageBox(Tr("Et avec ceci ?"), Tr("Faire un autre achat ?"), ButtonsYesNo, 0);
    for (int i = 0; i <= n; ++i) NumberItems[i].text = std::to_string(i + 1);
    return answer;
}

} // namespace

void WeaponShop(int player) {
    ClearViewPort();
    // Esc in the question answers "Non" as well.
    while (Purchase(Players[player]) != 1) {
    }
}

} // namespace kovrel
