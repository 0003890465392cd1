#include "platform/keyboard.h"
#include "platform/at.h"

#include <algorithm>
#include <array>

#include "platform/host.h"

namespace kovrel {

namespace {

// One word per key, as the BIOS keeps them: the character, and the scan code for extended keys.
using KeyWord = BufferedKey;

struct KeyboardBuffer {
    std::array<KeyWord, KeyboardCapacity> keys{};
    int head = 0;
    int count = 0;
    int pendingScan = -1; // the second byte of an extended key already half read
};

KeyboardBuffer keyboard;
std::uint32_t keysTaken = 0; // never cleared, so that a host can tell what arrived during one call
std::uint32_t keysRead = 0;  // bytes the game has read, never cleared

bool Push(KeyWord key) {
    if (keyboard.count == KeyboardCapacity) return false;
    At(keyboard.keys, (keyboard.head + keyboard.count) % KeyboardCapacity) = key;
    ++keyboard.count;
    ++keysTaken;
    return true;
}

bool Waiting() {
    return keyboard.pendingScan >= 0 || keyboard.count > 0;
}

} // namespace

bool PushCharacter(std::uint8_t cp437) {
    return Push({cp437, 0});
}

bool PushExtended(std::uint8_t scan) {
    return Push({0, scan});
}

bool KeyboardEmpty() {
    return !Waiting();
}

void ClearKeyboard() {
    keyboard = KeyboardBuffer{};
}

std::uint32_t KeysTaken() {
    return keysTaken;
}

std::uint32_t KeysRead() {
    return keysRead;
}

BufferedKey KeyTakenBack(int n) {
    return At(keyboard.keys, (keyboard.head + keyboard.count - n + KeyboardCapacity) % KeyboardCapacity);
}

void TakeBackKeys(int n) {
    n = std::min(n, keyboard.count);
    keyboard.count -= n;
    keysTaken -= static_cast<std::uint32_t>(n);
}

bool KeyPressed() {
    CurrentHost().Poll();
    if (!Waiting()) CurrentHost().KeyWanted();
    return Waiting();
}

void WaitForKey(const char* label) {
    while (!KeyPressed()) WaitPoint(label);
}

std::uint8_t ReadKey() {
    WaitForKey("key");
    ++keysRead;
    if (keyboard.pendingScan >= 0) {
        const auto scan = static_cast<std::uint8_t>(keyboard.pendingScan);
        keyboard.pendingScan = -1;
        return scan;
    }
    const KeyWord key = At(keyboard.keys, keyboard.head);
    keyboard.head = (keyboard.head + 1) % KeyboardCapacity;
    --keyboard.count;
    if (key.character == 0) keyboard.pendingScan = key.scan;
    return key.character;
}

} // namespace kovrel
