#include "turns/commands.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "ballistics/aim.h"
#include "ballistics/explosions.h"
#include "battlefield/scene.h"
#include "battlefield/tanks.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "records/float48.h"
#include "records/records.h"
#include "ui/picture.h"

namespace kovrel {

namespace {

constexpr std::size_t BufferLimit = 255;
constexpr std::string_view AimWord = "mire";
constexpr std::string_view PictureWord = "vue";
constexpr std::string_view DestroyWord = "tuer";
constexpr std::string_view ArsenalWord = "fournir";
constexpr std::array<std::string_view, 4> CommandWords = {AimWord, PictureWord, DestroyWord, ArsenalWord};

PString buffer;

bool IsCommandLetter(std::uint8_t key) {
    for (const std::string_view word : CommandWords)
        if (word.find(static_cast<char>(key)) != std::string_view::npos) return true;
    return false;
}

void Append(std::uint8_t key) {
    if (buffer.size() < BufferLimit) buffer += static_cast<char>(key);
}

bool BufferIs(std::string_view word, std::uint8_t digit) {
    return buffer.size() == word.size() + 1 && buffer.starts_with(word) &&
           static_cast<std::uint8_t>(buffer.back()) == digit;
}

// The power that carries the current weapon, at the current angle and in this turn's wind, onto
// the target tank; nothing when the formula has no whole 16-bit answer.
std::optional<int> AimedPower(const Player& target) {
    const Player& me = Current();
    // Straight along the ground the formula divides by sin 0.
    if (me.angle == 0 || me.angle == 180) return std::nullopt;
    const int weight = Weapons[me.weapon].weight;
    const int rise = me.y - target.y;
    const Float48 q = AimTimeSquared(me.angle, weight, Match.wind, target.x - me.x, rise);
    const Float48 t = std::sqrt(std::abs(q));
    // T = 0 (and a weightless weapon) leave nothing to divide by.
    if (!std::isfinite(t) || t == 0) return std::nullopt;
    const Float48 power = AimPower(me.angle, weight, t, rise);
    // Far beyond what the power field holds: keep the power the player set.
    if (!std::isfinite(power) || std::abs(power) > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return Round(power);
}

void Aim(int target) {
    // The digit 9 names a ninth player that the table does not have.
    if (target >= MaxPlayers || target == Match.currentPlayer) return;
    if (const std::optional<int> power = AimedPower(Players[target]))
        Current().power = static_cast<std::int16_t>(*power);
    buffer.clear();
    DrawStatusLine(Match.currentPlayer, White);
}

void ShowPictureUntilKey(const PString& fileName) {
    RestoreCrtMode();
    SetPictureMode();
    ShowPicture(fileName);
    WaitForKey("key:picture");
    SetGraphMode(VgaHiMode);
    DrawScene(0, 639);
    ReadKey();
}

bool CanDestroy(int q) {
    return q >= 0 && q <= Options.lastPlayer && Players[q].health > 0;
}

// No blast reaches the other tanks; the shooter is credited with one shot that hit and killed.
void Destroy(int q) {
    Player& me = Current();
    Player& victim = Players[q];
    AddTo(me.damageDealt, victim.health);
    AddTo(me.victims, 1);
    AddTo(me.shots, 1);
    AddTo(me.hits, 1);
    victim.health = 0;
    Match.shotX = victim.x;
    Match.shotY = victim.y;
    Explode(victim.x, victim.y, ShellClass2);
    DigCrater();
    Match.movedThisTurn = 1;
}

// Returns true when the digit ended the turn.
bool FeedDigit(std::uint8_t digit) {
    Append(digit);
    const int index = digit - '1';
    if (BufferIs(AimWord, digit)) Aim(index);
    const PString pictureFile = "data." + PString(1, static_cast<char>(digit));
    if (BufferIs(PictureWord, digit) && FileExists(pictureFile)) {
        ShowPictureUntilKey(pictureFile);
        buffer.clear();
        return false;
    }
    if (BufferIs(DestroyWord, digit)) {
        if (!CanDestroy(index)) return false;
        Destroy(index);
        buffer.clear();
        return true;
    }
    buffer.clear();
    return false;
}

void FeedLetter(std::uint8_t letter) {
    Append(letter);
    if (buffer == ArsenalWord) {
        for (const WeaponKind kind : AllWeaponKinds)
            if (kind != Kamikaze) Current().inventory[kind] = 99;
        buffer.clear();
    }
}

} // namespace

void ClearCommandBuffer() {
    buffer.clear();
}

bool FeedCommandKey(std::uint8_t key) {
    if (key >= '1' && key <= '9') return FeedDigit(key);
    if (IsCommandLetter(key))
        FeedLetter(key);
    else
        buffer.clear();
    return false;
}

} // namespace kovrel
