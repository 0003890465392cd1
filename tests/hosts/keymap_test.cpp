#include "hosts/window/keymap.h"

#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

#include <vector>

namespace kovrel {

namespace {

struct KeyCase {
    SDL_Keycode keycode;
    std::uint16_t modifiers;
    bool extended;
    std::uint8_t code;
};

// Every key the window maps, each with the code a PC gives for it.
TEST(Keymap, ControlAndExtendedKeysGiveTheirDosCodes) {
    const std::vector<KeyCase> cases = {
        {SDLK_RETURN, 0, false, 13},
        {SDLK_KP_ENTER, KMOD_NUM, false, 13},
        {SDLK_ESCAPE, 0, false, 27},
        {SDLK_BACKSPACE, 0, false, 8},
        {SDLK_TAB, KMOD_SHIFT, false, 9},
        {SDLK_UP, 0, true, 72},
        {SDLK_DOWN, 0, true, 80},
        {SDLK_LEFT, 0, true, 75},
        {SDLK_RIGHT, KMOD_CTRL, true, 77},
        {SDLK_PAGEUP, 0, true, 73},
        {SDLK_PAGEDOWN, 0, true, 81},
        {SDLK_HOME, 0, true, 71},
        {SDLK_END, 0, true, 79},
        {SDLK_INSERT, 0, true, 82},
        {SDLK_DELETE, 0, true, 83},
        {SDLK_F1, 0, true, 59},
        {SDLK_F2, 0, true, 60},
        {SDLK_F3, 0, true, 61},
        {SDLK_F4, 0, true, 62},
        {SDLK_F5, 0, true, 63},
        {SDLK_F6, 0, true, 64},
        {SDLK_F7, 0, true, 65},
        {SDLK_F8, 0, true, 66},
        {SDLK_F9, 0, true, 67},
        {SDLK_F10, 0, true, 68},
        // The keypad without Num Lock: the cursor keys printed on it.
        {SDLK_KP_8, 0, true, 72},
        {SDLK_KP_2, 0, true, 80},
        {SDLK_KP_4, 0, true, 75},
        {SDLK_KP_6, KMOD_SHIFT, true, 77},
        {SDLK_KP_9, 0, true, 73},
        {SDLK_KP_3, 0, true, 81},
        {SDLK_KP_7, 0, true, 71},
        {SDLK_KP_1, 0, true, 79},
        {SDLK_KP_0, 0, true, 82},
        {SDLK_KP_PERIOD, 0, true, 83},
    };
    for (const KeyCase& c : cases) {
        const auto key = DosKeyFromKeyPress(c.keycode, c.modifiers);
        ASSERT_TRUE(key.has_value()) << SDL_GetKeyName(c.keycode);
        EXPECT_EQ(key->extended, c.extended) << SDL_GetKeyName(c.keycode);
        EXPECT_EQ(key->code, c.code) << SDL_GetKeyName(c.keycode);
    }
}

// Printable keys, the keypad with Num Lock and keys the game never reads arrive as text or not at all;
// mapping them here too would put each character in the buffer twice.
TEST(Keymap, KeysThatGiveTextOrNothingHaveNoDosKey) {
    const std::vector<std::pair<SDL_Keycode, std::uint16_t>> cases = {
        {SDLK_a, 0},           {SDLK_e, KMOD_RALT}, {SDLK_SPACE, 0},  {SDLK_SEMICOLON, KMOD_SHIFT},
        {SDLK_KP_8, KMOD_NUM}, {SDLK_F11, 0},       {SDLK_LSHIFT, 0}, {SDLK_UNKNOWN, 0},
    };
    for (const auto& [keycode, modifiers] : cases)
        EXPECT_FALSE(DosKeyFromKeyPress(keycode, modifiers).has_value()) << SDL_GetKeyName(keycode);
}

TEST(Keymap, AltEnterSwitchesFullScreenAndTypesNothing) {
    EXPECT_TRUE(IsFullScreenToggle(SDLK_RETURN, KMOD_LALT));
    EXPECT_TRUE(IsFullScreenToggle(SDLK_KP_ENTER, KMOD_RALT));
    EXPECT_FALSE(DosKeyFromKeyPress(SDLK_RETURN, KMOD_LALT).has_value());
    EXPECT_FALSE(IsFullScreenToggle(SDLK_RETURN, 0));
    EXPECT_FALSE(IsFullScreenToggle(SDLK_a, KMOD_LALT));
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
