#include "hosts/window/keymap.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <vector>

namespace kovrel {

namespace {

struct KeyCase {
    int key;
    std::uint16_t modifiers;
    bool extended;
    std::uint8_t code;
};

// Every key the window maps, each with the code a PC gives for it.
TEST(Keymap, ControlAndExtendedKeysGiveTheirDosCodes) {
    const std::vector<KeyCase> cases = {
        {KEY_ENTER, 0, false, 13},
        {KEY_KPENTER, NumLockOn, false, 13},
        {KEY_ESC, 0, false, 27},
        {KEY_BACKSPACE, 0, false, 8},
        {KEY_TAB, ShiftHeld, false, 9},
        {KEY_UP, 0, true, 72},
        {KEY_DOWN, 0, true, 80},
        {KEY_LEFT, 0, true, 75},
        {KEY_RIGHT, ControlHeld, true, 77},
        {KEY_PAGEUP, 0, true, 73},
        {KEY_PAGEDOWN, 0, true, 81},
        {KEY_HOME, 0, true, 71},
        {KEY_END, 0, true, 79},
        {KEY_INSERT, 0, true, 82},
        {KEY_DELETE, 0, true, 83},
        {KEY_F1, 0, true, 59},
        {KEY_F2, 0, true, 60},
        {KEY_F3, 0, true, 61},
        {KEY_F4, 0, true, 62},
        {KEY_F5, 0, true, 63},
        {KEY_F6, 0, true, 64},
        {KEY_F7, 0, true, 65},
        {KEY_F8, 0, true, 66},
        {KEY_F9, 0, true, 67},
        {KEY_F10, 0, true, 68},
        // The keypad without Num Lock: the cursor keys printed on it.
        {KEY_KP8, 0, true, 72},
        {KEY_KP2, 0, true, 80},
        {KEY_KP4, 0, true, 75},
        {KEY_KP6, ShiftHeld, true, 77},
        {KEY_KP9, 0, true, 73},
        {KEY_KP3, 0, true, 81},
        {KEY_KP7, 0, true, 71},
        {KEY_KP1, 0, true, 79},
        {KEY_KP0, 0, true, 82},
        {KEY_KPDOT, 0, true, 83},
    };
    for (const KeyCase& c : cases) {
        const auto key = DosKeyFromKeyPress(c.key, c.modifiers);
        ASSERT_TRUE(key.has_value()) << "key " << c.key;
        EXPECT_EQ(key->extended, c.extended) << "key " << c.key;
        EXPECT_EQ(key->code, c.code) << "key " << c.key;
    }
}

// Printable keys, the keypad with Num Lock and keys the game never reads arrive as text or not at all;
// mapping them here too would put each character in the buffer twice.
TEST(Keymap, KeysThatGiveTextOrNothingHaveNoDosKey) {
    const std::vector<std::pair<int, std::uint16_t>> cases = {
        {KEY_A, 0},           {KEY_E, AltHeld}, {KEY_SPACE, 0},     {KEY_SEMICOLON, ShiftHeld},
        {KEY_KP8, NumLockOn}, {KEY_F11, 0},     {KEY_LEFTSHIFT, 0}, {KEY_RESERVED, 0},
    };
    for (const auto& [key, modifiers] : cases)
        EXPECT_FALSE(DosKeyFromKeyPress(key, modifiers).has_value()) << "key " << key;
}

TEST(Keymap, AltEnterSwitchesFullScreenAndTypesNothing) {
    EXPECT_TRUE(IsFullScreenToggle(KEY_ENTER, AltHeld));
    EXPECT_TRUE(IsFullScreenToggle(KEY_KPENTER, AltHeld));
    EXPECT_FALSE(DosKeyFromKeyPress(KEY_ENTER, AltHeld).has_value());
    EXPECT_FALSE(IsFullScreenToggle(KEY_ENTER, 0));
    EXPECT_FALSE(IsFullScreenToggle(KEY_A, AltHeld));
}

// Before the input method is open a key types the character of its keysym, the layout's shift level and
// Num Lock already applied; dead keys and the keys of commands type nothing.
TEST(Keymap, KeysymsGiveTheirCharacters) {
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {XK_a, "a"},     {XK_E, "E"},          {XK_eacute, "é"}, {XK_ccedilla, "ç"},
        {XK_KP_8, "8"},  {XK_KP_Decimal, "."}, {XK_KP_Add, "+"}, {0x1000152, "Œ"},
        {XK_space, " "}, {XK_Return, ""},      {XK_Up, ""},      {XK_dead_circumflex, ""},
        {XK_KP_Up, ""},  {XK_Shift_L, ""},
    };
    for (const auto& [keysym, text] : cases) EXPECT_EQ(Utf8FromKeysym(keysym), text) << "keysym " << keysym;
}

TEST(Keymap, CtrlVPastesAndF12IsTheGamesToNeverSee) {
    EXPECT_TRUE(IsPasteKey(XK_v, ControlHeld));
    EXPECT_TRUE(IsPasteKey(XK_V, ControlHeld | ShiftHeld));
    EXPECT_FALSE(IsPasteKey(XK_v, 0));
    EXPECT_FALSE(IsPasteKey(XK_c, ControlHeld));
    EXPECT_TRUE(IsFastForwardKey(KEY_F12));
    EXPECT_FALSE(IsFastForwardKey(KEY_F11));
}

TEST(Keymap, FrenchLettersArriveInCodePage437) {
    EXPECT_EQ(Cp437FromTextInput("éèàçùêâôîëïü"),
              std::string({char(130), char(138), char(133), char(135), char(151), char(136), char(131),
                           char(147), char(140), char(137), char(139), char(129)}));
}

// What AltGr gives on European layouts comes as text; characters the code page lacks are dropped.
TEST(Keymap, AltGrTextKeepsWhatTheCodePageHas) {
    EXPECT_EQ(Cp437FromTextInput("@#{[|\\^]}~"), "@#{[|\\^]}~");
    EXPECT_EQ(Cp437FromTextInput("€"), "");
    EXPECT_EQ(Cp437FromTextInput("a€£"), std::string({'a', char(156)}));
    EXPECT_EQ(Cp437FromTextInput("\t\r"), "");
}

} // namespace

} // namespace kovrel
