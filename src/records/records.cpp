/*
 * Holds the game's shared state as global tables and records, with the functions that clear them
 * and give them their starting values. Order matters: FillWeaponTable comes before FillMenuItems,
 * which takes weapon names and prices from the table, and the start credits must be in Options
 * before ResetPlayer reads them. Texts are translated when a table is filled, so a change of
 * language shows only after filling again.
 */
#include "records/records.h"

#include <algorithm>
#include <limits>
#include <string>

#include "lang/lang.h"

namespace kovrel {

Table<Player, MaxPlayers> Players;
Table<Weapon, WeaponKinds> Weapons;
Table<std::int16_t, FieldWidth> Terrain;
GameOptions Options;
MatchState Match;
Scenery Sky;

Table<MenuItem, 10> MainMenuItems;
Table<MenuItem, 5> RoundEndItems;
Table<MenuItem, 8> InGameItems;
Table<MenuItem, 8> StartOptionItems;
Table<MenuItem, 9> PlayerNameItems;
Table<MenuItem, 12> WeaponItems;
Table<MenuItem, 41> NumberItems;

namespace {

// Indexed by weapon kind: 99 for each of the four shell classes, then the special weapons in the
// order of SpecialWeapons, down to a single Kamikaze.
constexpr Table<std::int16_t, WeaponKinds> StartInventory = {{99, 99, 99, 99, 3, 3, 3, 3, 3, 3, 2, 1}};

// A special weapon's figures before translation: name is the source text, which FillWeaponTable
// passes through Tr. A price of -1 keeps the weapon out of the shop (see ForSale).
struct WeaponRow {
    const char* name;
    std::int16_t force, radius, weight, count, price;
};

// The special weapons, from the cluster bomb on; the four shell classes follow one rule (FillWeaponTable).
constexpr std::array<WeaponRow, 8> SpecialWeapons = {{
    {TrLater("Cluster bomb"), 20, 20, 2, 5, 70},
    {TrLater("Bombe à fragmentation"), 15, 20, 2, 5, 70},
    {TrLater("MIRV"), 10, 20, 2, 5, 55},
    {TrLater("Airstrike"), 10, 17, 1, 6, 60},
    {TrLater("Homing missile"), 15, 20, 2, 15, 50},
    {TrLater("Pigeon voyageur saoûl"), 15, 20, 2, 15, 70},
    {TrLater("Bombe humaine"), 50, 30, 1, 0, 100},
    {TrLater("Kamikaze !"), 150, 50, -1, 0, -1},
}};

// N comes from the table alone. A list with too many texts does not compile, but a shorter one
// compiles and leaves null pointers to be passed to Tr, so keep each list as long as its table.
template <int N>
void FillItems(Table<MenuItem, N>& items, const std::array<const char*, static_cast<std::size_t>(N)>& texts) {
    for (int i = 0; i < N; ++i) items[i] = {Tr(At(texts, i)), 1};
}

} // namespace

// Puts one player back to the starting state; the name is left as it is.
void ResetPlayer(int index) {
    Player& p = Players[index];
    p.health = 100;
    p.angle = 160;
    p.power = 20;
    p.weapon = ShellClass1;
    p.roundVictims = 0;
    p.credits = Options.startCredits;
    p.inventory = StartInventory;
    p.damageDealt = 0;
    p.damageTaken = 0;
    p.victims = 0;
    p.hits = 0;
    p.shots = 0;
    // This count belongs to the match, not to the player: resetting even one player clears it for
    // all.
    Match.tanksPlaced = 0;
}

void FillWeaponTable() {
    // Each class is weaker in force but wider and heavier than the one before: i = 0 gives force
    // 30, radius 20, weight 1, and i = 3 gives force 15, radius 80, weight 4. The price of -1
    // means shells are not sold.
    for (int i = ShellClass1; i <= ShellClass4; ++i) {
        const auto k = static_cast<std::int16_t>(i + 1);
        Weapons[i] = {Tr("Obus de classe %s", k),
                      static_cast<std::int16_t>(30 - 5 * i),
                      static_cast<std::int16_t>(20 * k),
                      k,
                      0,
                      -1};
    }
    // Rows are matched to kinds by position only, so SpecialWeapons must keep the order of the
    // kinds from ClusterBomb on; a row out of place would give its figures to another weapon.
    int kind = ClusterBomb;
    for (const WeaponRow& w : SpecialWeapons)
        Weapons[kind++] = {Tr(w.name), w.force, w.radius, w.weight, w.count, w.price};
}

bool ForSale(WeaponKind kind) {
    return Weapons[kind].price > 0;
}

// The sum is made in int and held at the field's limits instead of wrapping: 32000 + 1000 is
// stored as 32767, where a plain cast would give -32536.
void AddTo(std::int16_t& field, int amount) {
    field = static_cast<std::int16_t>(std::clamp<int>(
        field + amount, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

void ToggleSound() {
    // Any value other than 0 counts as on and becomes 0.
    Options.soundOn = Options.soundOn == 0 ? 1 : 0;
}

// Writes the menus' first texts. Values within them, such as the number of rounds, are fixed
// wording here and are not read from Options.
void FillMenuItems() {
    FillItems(MainMenuItems, {TrLater("- Nouvelle partie"), TrLater("- Nombre de joueurs : 2"),
                              TrLater("- Noms des joueurs"), TrLater("- Generer les joueurs"),
                              TrLater("- Generer le terrain"), TrLater("- Informations sur les missiles"),
                              TrLater("- Options de jeu"), TrLater("- Nombre de tours : 2"),
                              TrLater("- Cumuler les parties : oui"), TrLater("- Quitter")});
    FillItems(RoundEndItems, {TrLater("- Continuer la partie"), TrLater("- Generer les joueurs"),
                              TrLater("- Generer le terrain"), TrLater("- Informations sur les missiles"),
                              TrLater("- Abandonner la partie")});
    FillItems(InGameItems, {TrLater("- Continuer la partie"), TrLater("- Son : oui"),
                            TrLater("- Noms des joueurs"), TrLater("- Informations sur les missiles"),
                            TrLater("- Acheter des missiles"), TrLater("- Finir le tour"),
                            TrLater("- Afficher les statistiques"), TrLater("- Quitter la partie")});
    FillItems(StartOptionItems,
              {TrLater("- Crédits de départ : 1000"), TrLater("- Position de départ : Aléatoire"),
               TrLater("- Terrain : Assez accidenté"), TrLater("Intelligence artificielle :"),
               TrLater("- Sélection des joueurs : Tire svt sur les ordinateurs"),
               TrLater("- Intelligence : Intelligent"),
               TrLater("- Sacrifice pour la patrie : Si ça vaut le coup"), TrLater("Ok")});
    StartOptionItems[3].enabled = 0; // a heading
    for (int i = 0; i < MaxPlayers; ++i) PlayerNameItems[i] = {Players[i].name, 1};
    // Index 8 is the table's last slot, after the players' names.
    PlayerNameItems[8] = {Tr("Annuler"), 1};
    // Weapons that are not for sale stay in the list but disabled, so an item's index remains its
    // weapon kind.
    for (const WeaponKind kind : AllWeaponKinds)
        WeaponItems[kind] = {Weapons[kind].name, ForSale(kind) ? std::uint8_t{1} : std::uint8_t{0}};
    // The text is one more than the index: item 0 reads 1 and item 40 reads 41.
    for (int i = 0; i < NumberItems.size(); ++i) NumberItems[i] = {std::to_string(i + 1), 1};
}

// Only clears: the weapon table and the menus must be filled again before their texts are used.
void ResetAllRecords() {
    Players = {};
    Weapons = {};
    Terrain = {};
    Options = GameOptions{};
    Match = MatchState{};
    Sky = Scenery{};
    MainMenuItems = {};
    RoundEndItems = {};
    InGameItems = {};
    StartOptionItems = {};
    PlayerNameItems = {};
    WeaponItems = {};
    NumberItems = {};
}

} // namespace kovrel
