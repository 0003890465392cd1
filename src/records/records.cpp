#include "records/records.h"

#include <string>

std::array<Player, MaxPlayers> Players;
std::array<Weapon, WeaponKinds> Weapons;
std::array<std::int16_t, FieldWidth> Terrain;
GameOptions Options;
MatchState Match;
Scenery Sky;

std::array<MenuItem, 10> MainMenuItems;
std::array<MenuItem, 5> RoundEndItems;
std::array<MenuItem, 8> InGameItems;
std::array<MenuItem, 8> StartOptionItems;
std::array<MenuItem, 9> PlayerNameItems;
std::array<MenuItem, 12> WeaponItems;
std::array<MenuItem, 41> NumberItems;

namespace {

constexpr std::array<std::int16_t, WeaponKinds> StartInventory = {99, 99, 99, 99, 3, 3, 3, 3, 3, 3, 2, 1};

struct WeaponRow {
    const char* name;
    std::int16_t force, radius, weight, count, price;
};

// The special weapons; the four shell classes follow one rule (FillWeaponTable).
constexpr std::array<WeaponRow, 8> SpecialWeapons = {{
    {"Cluster bomb", 20, 20, 2, 5, 70},
    {"Bombe à fragmentation", 15, 20, 2, 5, 70},
    {"MIRV", 10, 20, 2, 5, 55},
    {"Airstrike", 10, 17, 1, 6, 60},
    {"Homing missile", 15, 20, 2, 15, 50},
    {"Pigeon voyageur saoûl", 15, 20, 2, 15, 70},
    {"Bombe humaine", 50, 30, 1, 0, 100},
    {"Kamikaze !", 150, 50, -1, 0, -1},
}};

template <std::size_t N>
void FillItems(std::array<MenuItem, N>& items, const std::array<const char*, N>& texts) {
    for (std::size_t i = 0; i < N; ++i) items[i] = {Dos(texts[i]), 1};
}

} // namespace

void ResetPlayer(int index) {
    Player& p = Players[index];
    p.health = 100;
    p.angle = 160;
    p.power = 20;
    p.weapon = 0;
    p.roundVictims = 0;
    p.credits = Options.startCredits;
    p.inventory = StartInventory;
    p.damageDealt = 0;
    p.damageTaken = 0;
    p.victims = 0;
    p.hits = 0;
    p.shots = 0;
    Match.tanksPlaced = 0;
}

void FillWeaponTable() {
    for (int i = 0; i < 4; ++i) {
        const auto k = static_cast<std::int16_t>(i + 1);
        Weapons[i] = {Dos("Obus de classe ") + std::to_string(k),
                      static_cast<std::int16_t>(30 - 5 * i),
                      static_cast<std::int16_t>(20 * k),
                      k,
                      0,
                      -1};
    }
    for (std::size_t i = 0; i < SpecialWeapons.size(); ++i) {
        const WeaponRow& w = SpecialWeapons[i];
        Weapons[4 + i] = {Dos(w.name), w.force, w.radius, w.weight, w.count, w.price};
    }
}

void FillMenuItems() {
    FillItems(MainMenuItems,
              {"- Nouvelle partie", "- Nombre de joueurs : 2", "- Noms des joueurs", "- Generer les joueurs",
               "- Generer le terrain", "- Informations sur les missiles", "- Options de jeu",
               "- Nombre de tours : 2", "- Cumuler les parties : oui", "- Quitter"});
    FillItems(RoundEndItems, {"- Continuer la partie", "- Generer les joueurs", "- Generer le terrain",
                              "- Informations sur les missiles", "- Abandonner la partie"});
    FillItems(InGameItems, {"- Continuer la partie", "- Son : oui", "- Noms des joueurs",
                            "- Informations sur les missiles", "- Acheter des missiles", "- Finir le tour",
                            "- Afficher les statistiques", "- Quitter la partie"});
    FillItems(StartOptionItems,
              {"- Crédits de départ : 1000", "- Position de départ : Aléatoire",
               "- Terrain : Assez accidenté",
               "Intelligence artificielle :", "- Sélection des joueurs : Tire svt sur les ordinateurs",
               "- Intelligence : Intelligent", "- Sacrifice pour la patrie : Si ça vaut le coup", "Ok"});
    StartOptionItems[3].enabled = 0; // a heading
    for (int i = 0; i < MaxPlayers; ++i) PlayerNameItems[i] = {Players[i].name, 1};
    PlayerNameItems[8] = {"Annuler", 1};
    for (int i = 0; i < WeaponKinds; ++i)
        WeaponItems[i] = {Weapons[i].name, Weapons[i].price > 0 ? std::uint8_t{1} : std::uint8_t{0}};
    for (std::size_t i = 0; i < NumberItems.size(); ++i) NumberItems[i] = {std::to_string(i + 1), 1};
}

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
