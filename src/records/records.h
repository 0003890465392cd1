// The game's records: players, weapons, terrain, options, the match in progress, the sky and the
// menu item arrays. Every part of the game reads and writes them directly.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "records/types.h"

constexpr int MaxPlayers = 8;
constexpr int WeaponKinds = 12;
constexpr int FieldWidth = 640;
constexpr int StarCount = 101;

struct Player {
    PString name;
    std::int16_t health = 0;
    std::int16_t colour = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint8_t human = 0;
    std::int16_t power = 0;
    std::int16_t angle = 0;
    std::int16_t weapon = 0;
    std::int16_t roundVictims = 0;
    std::int16_t credits = 0;
    std::array<std::int16_t, WeaponKinds> inventory{};
    std::int16_t damageDealt = 0;
    std::int16_t damageTaken = 0;
    std::int16_t victims = 0;
    std::int16_t hits = 0;
    std::int16_t shots = 0;
};

struct Weapon {
    PString name;
    std::int16_t force = 0;
    std::int16_t radius = 0;
    std::int16_t weight = 0;
    std::int16_t count = 0;
    std::int16_t price = 0;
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
};

struct MatchState {
    std::int16_t currentPlayer = 0;
    std::int16_t activeWeapon = 0;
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
};

struct Star {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint8_t size = 0;
    std::uint8_t colour = 0;
};

struct Scenery {
    std::int16_t moonX = 0;
    std::int16_t moonY = 0;
    std::int16_t moonRadius = 0;
    std::int16_t moonPhase = 0;
    std::array<Star, StarCount> stars{};
};

extern std::array<Player, MaxPlayers> Players;
extern std::array<Weapon, WeaponKinds> Weapons;
extern std::array<std::int16_t, FieldWidth> Terrain;
extern GameOptions Options;
extern MatchState Match;
extern Scenery Sky;

extern std::array<MenuItem, 10> MainMenuItems;
extern std::array<MenuItem, 5> RoundEndItems;
extern std::array<MenuItem, 8> InGameItems;
extern std::array<MenuItem, 8> StartOptionItems;
extern std::array<MenuItem, 9> PlayerNameItems;
extern std::array<MenuItem, 12> WeaponItems;
extern std::array<MenuItem, 41> NumberItems;

void ResetPlayer(int index);
void FillWeaponTable();
void FillMenuItems(); // the initial texts and enabled flags of every menu item array

// Every record back to its value at program start, before start-up has run.
void ResetAllRecords();

// The current player's record.
inline Player& Current() {
    return Players[Match.currentPlayer];
}
