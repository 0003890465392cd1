// The BIOS keyboard buffer: DOS key codes, a code page 437 character or 0 followed by a scan code.
#pragma once

#include <cstdint>

namespace kovrel {

// Scan codes of the extended keys the game reads.
enum ScanCode : std::uint8_t {
    ScanF1 = 59,
    ScanF2,
    ScanF3,
    ScanF4,
    ScanF5,
    ScanF6,
    ScanF7,
    ScanF8,
    ScanF9,
    ScanF10,
    ScanHome = 71,
    ScanUp = 72,
    ScanPgUp = 73,
    ScanLeft = 75,
    ScanRight = 77,
    ScanEnd = 79,
    ScanDown = 80,
    ScanPgDn = 81,
    ScanIns = 82,
    ScanDel = 83
};

constexpr std::uint8_t KeyEnter = 13;
constexpr std::uint8_t KeyEscape = 27;
constexpr std::uint8_t KeyBackspace = 8;
constexpr std::uint8_t KeyTab = 9;

constexpr int KeyboardCapacity = 15;

// What the game calls.
bool KeyPressed();      // never blocks
std::uint8_t ReadKey(); // waits; an extended key reads as 0, then its scan code
// Wait at the named wait point until a key is waiting (the key stays in the buffer).
void WaitForKey(const char* label);

// What the hosts call. A full buffer drops the key, as the BIOS does (with a beep we leave out).
bool PushCharacter(std::uint8_t cp437);
bool PushExtended(std::uint8_t scan);
bool KeyboardEmpty();
void ClearKeyboard();

// A key as the buffer holds it: a character, or 0 and a scan code.
struct BufferedKey {
    std::uint8_t character;
    std::uint8_t scan;
};

// For hosts that record the input or stand between the player and the game: how many keys the buffer
// has taken since the program started, the n-th last of them (1: the last; it must still wait in the
// buffer), and taking back the last n keys taken while they still wait (they no longer count).
std::uint32_t KeysTaken();
BufferedKey KeyTakenBack(int n);
void TakeBackKeys(int n);
// How many bytes the game has read from the buffer since the program started.
std::uint32_t KeysRead();

} // namespace kovrel
