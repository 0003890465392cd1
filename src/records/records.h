// The game's records: players, weapons, terrain, options, the match in progress, the sky and the
// menu item arrays. Every part of the game reads and writes them directly.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "records/types.h"

namespace kovrel {

constexpr int MaxPlayers = 8;
constexpr int WeaponKinds = 12;
constexpr int FieldWidth = 640;
constexpr int StarCount = 101;

// Rows 0 to 30 hold the grey top bar with the status line; the playfield is rows 31 to 479.
constexpr int TopBarBottom = 30;
constexpr int PlayfieldTop = TopBarBottom + 1;

// The field's sides join: a column brought into 0..639.
constexpr int WrapColumn(int x) {
    return ((x % FieldWidth) + FieldWidth) % FieldWidth;
}

// The weapon kinds, as the weapon table and every inventory index them.
enum WeaponKind : std::int16_t {
    ShellClass1,
    ShellClass2,
    ShellClass3,
    ShellClass4,
    ClusterBomb,
    FragmentationBomb,
    Mirv,
    Airstrike,
    HomingMissile,
    Pigeon,
    HumanBomb,
    Kamikaze
};

// Every kind, in the order of the weapon table.
constexpr auto AllWeaponKinds = [] {
    std::array<WeaponKind, WeaponKinds> kinds{};
    for (std::size_t i = 0; i < kinds.size(); ++i) kinds[i] = static_cast<WeaponKind>(i);
    return kinds;
}();

// The four shell classes never run out: no shot uses them up.
constexpr bool IsShell(WeaponKind kind) {
    return kind >= ShellClass1 && kind <= ShellClass4;
}
// The kinds fired at a point the player clicks (the computer picks it).
constexpr bool IsTargetWeapon(WeaponKind kind) {
    return kind == Airstrike || kind == HomingMissile || kind == Pigeon;
}
// The kinds that hand over from a shell to a straight path to their target.
constexpr bool IsGuided(WeaponKind kind) {
    return kind == HomingMissile || kind == Pigeon;
}

struct Player {
    PString name;
    std::int16_t health = 0;
    std::int16_t colour = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint8_t human = 0;
    std::int16_t power = 0;
    std::int16_t angle = 0;
    WeaponKind weapon = ShellClass1;
    std::int16_t roundVictims = 0;
    std::int16_t credits = 0;
    Table<std::int16_t, WeaponKinds> inventory{};
    std::int16_t damageDealt = 0;
    std::int16_t damageTaken = 0;
    std::int16_t victims = 0;
    std::int16_t hits = 0;
    std::int16_t shots = 0;
    bool operator==(const Player&) const = default;
};

struct Weapon {
    PString name;
    std::int16_t force = 0;
    std::int16_t radius = 0;
    std::int16_t weight = 0;
    std::int16_t count = 0;
    std::int16_t price = 0;
    bool operator==(const Weapon&) const = default;
};

struct GameOptions {
    std::int16_t lastPlayer = 1;
    std::int16_t rounds = 2;
    std::int16_t startCredits = 1000;
    std::int16_t crowdDistance = 70;
    std::uint8_t randomStart = 1;
    std::int16_t targetChoice = 6;
    std::int16_t sacrifice = 3;
    std::int16_t intelligence = 0;
    std::int16_t roughness = 20;
    std::int16_t roughnessA = 40;
    std::int16_t roughnessB = 40;
    std::uint8_t soundOn = 0;  // set at start-up
    std::uint8_t cumulate = 0; // set at start-up
    bool operator==(const GameOptions&) const = default;
};

struct MatchState {
    std::int16_t currentPlayer = 0;
    WeaponKind activeWeapon = ShellClass1;
    std::int16_t wind = 0;
    std::int16_t roundsLeft = 0;
    std::int16_t roundsLeftAtTurnStart = 0;
    std::int16_t shotX = 0;
    std::int16_t shotY = 0;
    std::int16_t shotLanded = 0;
    std::int16_t subCount = 0;
    std::int16_t targetX = 0;
    std::int16_t targetY = 0;
    std::int16_t nearestDistance = 0;
    std::uint8_t lastKey = 0;
    std::uint8_t movedThisTurn = 0;
    std::uint8_t guidedFlight = 0;
    std::uint8_t terrainReady = 0;
    std::uint8_t tanksPlaced = 0;
    std::int16_t menuPosition = 0;
    bool operator==(const MatchState&) const = default;
};

// lastKey when no key was read during the turn.
constexpr std::uint8_t NoKey = 0;
// A no-break space read during a computer turn or a guided flight holds the turn's shot.
constexpr std::uint8_t HoldFireKey = 255;

struct Star {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint8_t size = 0;
    std::uint8_t colour = 0;
    bool operator==(const Star&) const = default;
};

struct Scenery {
    std::int16_t moonX = 0;
    std::int16_t moonY = 0;
    std::int16_t moonRadius = 0;
    std::int16_t moonPhase = 0;
    Table<Star, StarCount> stars{};
    bool operator==(const Scenery&) const = default;
};

extern Table<Player, MaxPlayers> Players;
extern Table<Weapon, WeaponKinds> Weapons;
extern Table<std::int16_t, FieldWidth> Terrain;
extern GameOptions Options;
extern MatchState Match;
extern Scenery Sky;

extern Table<MenuItem, 10> MainMenuItems;
extern Table<MenuItem, 5> RoundEndItems;
extern Table<MenuItem, 8> InGameItems;
extern Table<MenuItem, 8> StartOptionItems;
extern Table<MenuItem, 9> PlayerNameItems;
extern Table<MenuItem, 12> WeaponItems;
extern Table<MenuItem, 41> NumberItems;

void ResetPlayer(int index);
void FillWeaponTable();
// A kind the shop sells.
bool ForSale(WeaponKind kind);
// The records hold 16-bit counts, and a game cumulated over many rounds reaches their top: a sum past
// the largest (or the smallest) 16-bit value stays there. Deliberately so: the count would otherwise
// wrap round and turn negative (credits, statistics, power).
void AddTo(std::int16_t& field, int amount);
// The S key and the options menu's "- Son" line: sound effects off when on, on when off.
void ToggleSound();
void FillMenuItems(); // the initial texts and enabled flags of every menu item array

// Every record back to its value at program start, before start-up has run.
void ResetAllRecords();

// The current player's record.
inline Player& Current() {
    return Players[Match.currentPlayer];
}

} // namespace kovrel
