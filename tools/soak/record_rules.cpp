#include "soak/record_rules.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

#include "records/records.h"

namespace kovrel {

namespace {

constexpr int Largest = std::numeric_limits<std::int16_t>::max();
constexpr int Smallest = std::numeric_limits<std::int16_t>::min();
// The generator keeps the ground between about rows 100 and 490; craters stop at 480.
constexpr int LowestGround = 600;
// A shell lands at the ground, so never far below the screen: only a wrapped row gets there.
constexpr int LowestShell = 1480;
// The strongest blast (the kamikaze) takes 150 from a tank that had 1 left.
constexpr int LeastHealth = 1 - 150;

// The findings of one look, with the player they are about (-1 for the rest). Nothing is put into
// words unless a rule breaks: the look is taken at every flight step.
struct Findings {
    std::vector<RuleBreak> breaks;
    int player = -1;

    void Add(const std::string& rule, const std::string& detail) {
        const std::string who = player < 0 ? "" : "player " + std::to_string(player + 1) + ": ";
        breaks.push_back({rule, who + detail});
    }
    void Within(const char* what, int value, int low, int high) {
        if (value < low || value > high)
            Add(what, std::string(what) + " is " + std::to_string(value) + ", outside " +
                          std::to_string(low) + ".." + std::to_string(high));
    }
    void OneOf(const char* what, int value, std::initializer_list<int> allowed) {
        if (std::find(allowed.begin(), allowed.end(), value) == allowed.end())
            Add(what, std::string(what) + " is " + std::to_string(value) + ", none of the menu's values");
    }
    void Flag(const char* what, int value) { Within(what, value, 0, 1); }
};

void CheckOptions(Findings& f) {
    const GameOptions& o = Options;
    f.Within("lastPlayer", o.lastPlayer, 1, MaxPlayers - 1);
    f.Within("rounds", o.rounds, 1, 10);
    f.Within("crowdDistance", o.crowdDistance, 0, 70);
    f.Within("intelligence", o.intelligence, 0, 2);
    f.OneOf("sacrifice", o.sacrifice, {1, 3, 8});
    f.OneOf("targetChoice", o.targetChoice, {1000, 6, 0, -1});
    f.Within("startCredits", o.startCredits, 0, Largest);
    f.Flag("soundOn", o.soundOn);
    f.Flag("cumulate", o.cumulate);
}

void CheckMatch(Findings& f) {
    const MatchState& m = Match;
    // Between games the number of players may drop below the last game's player; each round draws
    // its first player anew.
    f.Within("currentPlayer", m.currentPlayer, 0, MaxPlayers - 1);
    f.Within("roundsLeft", m.roundsLeft, 0, Options.rounds);
    f.Within("activeWeapon", m.activeWeapon, 0, WeaponKinds - 1);
    f.Within("wind", m.wind, -5, 5);
    f.Within("shotY", m.shotY, Smallest, LowestShell);
    f.Flag("shotLanded", m.shotLanded);
    f.Flag("movedThisTurn", m.movedThisTurn);
    f.Flag("guidedFlight", m.guidedFlight);
}

void CheckTerrain(Findings& f) {
    int low = 0, high = 0;
    for (const std::int16_t row : Terrain) {
        low = std::min<int>(low, row);
        high = std::max<int>(high, row);
    }
    if (low >= 0 && high <= LowestGround) return;
    for (int x = 0; x < FieldWidth; ++x)
        if (Terrain[x] < 0 || Terrain[x] > LowestGround)
            f.Add("ground row",
                  "the ground row of column " + std::to_string(x) + " is " + std::to_string(Terrain[x]));
}

// Counts that only ever grow, or are spent only while there is enough, are never negative.
void CheckCounts(Findings& f, const Player& p) {
    f.Within("credits", p.credits, 0, Largest);
    for (int k = 0; k < WeaponKinds; ++k)
        if (p.inventory[k] < 0)
            f.Add("stock", "stock of weapon " + std::to_string(k) + " is " + std::to_string(p.inventory[k]));
    f.Within("damageDealt", p.damageDealt, 0, Largest);
    f.Within("damageTaken", p.damageTaken, 0, Largest);
    f.Within("victims", p.victims, 0, Largest);
    f.Within("hits", p.hits, 0, Largest);
    f.Within("shots", p.shots, 0, Largest);
    f.Within("roundVictims", p.roundVictims, 0, p.victims);
}

void CheckPlayer(Findings& f, int i) {
    const Player& p = Players[i];
    f.player = i;
    CheckCounts(f, p);
    f.Within("health", p.health, LeastHealth, 100);
    f.Flag("human", p.human);
    f.Within("weapon", p.weapon, 0, WeaponKinds - 1);
    if (i <= Options.lastPlayer) {
        f.Within("x", p.x, 0, FieldWidth - 1);
        f.Within("y", p.y, -6, LowestGround);
        // A person's power has no upper limit but stops at 0; a computer's comes from its aim.
        if (p.human == 1) {
            f.Within("power", p.power, 0, Largest);
            f.Within("angle", p.angle, 0, 180);
        }
    }
    f.player = -1;
}

// Every point of damage dealt was taken by a tank, unless a count has stopped at its largest value;
// the destroy command adds to the damage dealt only.
void CheckDamage(Findings& f) {
    long dealt = 0, taken = 0;
    for (const Player& p : Players) {
        if (p.damageDealt == Largest || p.damageTaken == Largest) return;
        dealt += p.damageDealt;
        taken += p.damageTaken;
    }
    if (dealt < taken)
        f.Add("damage", "the damage dealt, " + std::to_string(dealt) +
                            " in all, is less than the damage taken, " + std::to_string(taken));
}

} // namespace

std::vector<RuleBreak> BrokenRecordRules(bool samePlayersThroughout) {
    Findings f;
    CheckOptions(f);
    CheckMatch(f);
    CheckTerrain(f);
    for (int i = 0; i < MaxPlayers; ++i) CheckPlayer(f, i);
    if (samePlayersThroughout) CheckDamage(f);
    return f.breaks;
}

} // namespace kovrel
