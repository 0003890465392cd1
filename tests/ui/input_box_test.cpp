/*
 * Types and clicks through InputBox and checks the text it returns, the tones it sounds, the field
 * it draws and the screen it leaves. Strings in the tables are UTF-8 and pass through Dos on the
 * way in and for the comparison, so accented input is compared in the program's own character set.
 * The other tests look at dumps taken while the box is open, or at a field wider than its box.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/graph.h"
#include "records/records.h"
#include "support/case_name.h"
#include "support/dialog_harness.h"
#include "ui/dialogs.h"

namespace kovrel {

namespace {

// "Nom" with "Entrez un nom :" and 10 characters: 130 x 82 at (255, 199). The field is 260..358 x
// 235..253, its text at (265, 240), the caret on row 248. "Ok" 260..286, "Annuler" 314..380, rows 258..276.
const char* const Title = "Nom";
// The box is centred: (640 - 130) / 2 = 255 and (480 - 82) / 2 = 199. Another title, prompt or
// length may change its size, and with it the click points and pixels used below.
const char* const Prompt = "Entrez un nom :";

struct InputCase {
    const char* name;
    const char* initial;
    int maxLength;
    bool hidden;
    std::uint8_t soundOn;
    const char* script; // UTF-8, after the box has opened
    const char* expected;
    // Compared as a whole, so an empty list means that no tone at all may sound; {700, 0} is one
    // beep followed by silence.
    std::vector<unsigned> tones;
};

// Esc and "Annuler" both give back the initial text, whatever was typed. With "ab" and a limit of
// 3, the c still fits and the d is refused with a beep, leaving "abc". Tab and the arrows change
// nothing and make no sound, unlike Backspace on an empty field.
const InputCase InputCases[] = {
    {"BackspaceThenType", "abc", 10, false, 1, "key Backspace\nkeys d\nkey Enter", "abd", {}},
    {"EscKeepsInitialAfterEditing", "abc", 10, false, 1, "keys xyz\nkey Esc", "abc", {}},
    {"HiddenGivesTypedText", "", 10, true, 1, "keys secret\nkey Enter", "secret", {}},
    {"AccentedLetters", "", 10, false, 1, "key é\nkey è\nkey à\nkey ç\nkey Enter", "éèàç", {}},
    {"ArrowsTypeNothing", "ab", 10, false, 1, "key Left\nkey Right\nkey Up\nkey Del\nkey Enter", "ab", {}},
    {"ControlCharactersIgnored", "ab", 10, false, 1, "key Tab\nkey Enter", "ab", {}},
    {"BeepAtMaxLength", "ab", 3, false, 1, "keys cd\nkey Enter", "abc", {700, 0}},
    {"BeepAtBackspaceOnEmpty", "", 10, false, 1, "key Backspace\nkey Enter", "", {700, 0}},
    {"SilentWithSoundOff", "", 10, false, 0, "key Backspace\nkey Enter", "", {}},
    {"ClickOk", "ab", 10, false, 1, "keys c\nclick 273 263", "abc", {}},
    {"ClickCancel", "ab", 10, false, 1, "keys c\nclick 347 263", "ab", {}},
    {"ClickElsewhereIgnored", "ab", 10, false, 1, "click 300 240\nawait input:\nkey Enter", "ab", {}},
};

class InputBoxCases : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputBoxCases, ResultBeepsAndScreen) {
    const InputCase& c = GetParam();
    PString result;
    const DialogRun run = RunDialog(std::string("await input:Nom\n") + c.script, [&] {
        Options.soundOn = c.soundOn;
        result = InputBox(Title, Prompt, Dos(c.initial), c.maxLength, c.hidden);
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(result, Dos(c.expected));
    EXPECT_EQ(run.tones, c.tones);
    EXPECT_TRUE(run.after == run.before) << "the screen is not put back";
    EXPECT_TRUE(run.pointerHiddenAfter);
    EXPECT_TRUE(run.oneShowShowsPointer);
}

INSTANTIATE_TEST_SUITE_P(InputBox, InputBoxCases, ::testing::ValuesIn(InputCases), CaseName);

// The field's inside, where the shown text is written.
ScreenBytes FieldAfterTyping(const char* typed, bool hidden) {
    const DialogRun run =
        RunDialog(std::string("await input:\nkeys ") + typed + "\nawait input:\ndump field.bin\nkey Esc",
                  [&] { InputBox(Title, Prompt, "", 10, hidden); });
    const ScreenBytes screen = run.Dump("field.bin");
    ScreenBytes field;
    // An empty result marks a missing dump; the caller asserts against it before comparing fields.
    if (screen.empty()) return field;
    // Stops at row 246, above the caret's row 248, so the blinking caret cannot make two equal
    // texts differ.
    for (int y = 236; y < 247; ++y)
        for (int x = 261; x < 358; ++x) field.push_back(static_cast<std::uint8_t>(PixelAt(screen, x, y)));
    return field;
}

TEST(InputBox, HiddenFieldShowsOneStarPerCharacter) {
    const ScreenBytes hiddenAb = FieldAfterTyping("ab", true);
    ASSERT_FALSE(hiddenAb.empty());
    // Other letters of the same number must look identical, while a third character must show.
    EXPECT_EQ(hiddenAb, FieldAfterTyping("zq", true));
    EXPECT_NE(hiddenAb, FieldAfterTyping("ab", false));
    EXPECT_NE(hiddenAb, FieldAfterTyping("abc", true));
}

TEST(InputBox, SunkenFieldAndCaretBlinkingByTheClock) {
    const DialogRun run =
        RunDialog("await input:\nwait 100\ndump a.bin\nwait 300\ndump b.bin\nwait 300\ndump c.bin\nkey Esc",
                  [] { InputBox(Title, Prompt, "ab", 10, false); });
    ASSERT_EQ(run.status, 0);
    const ScreenBytes a = run.Dump("a.bin"), b = run.Dump("b.bin"), c = run.Dump("c.bin");
    ASSERT_EQ(a.size(), 640u * 480u);
    ASSERT_EQ(b.size(), 640u * 480u);
    ASSERT_EQ(c.size(), 640u * 480u);
    // Dark on the left and top, white on the right and bottom: this makes the field look sunken.
    EXPECT_EQ(PixelAt(a, 260, 240), Black);
    EXPECT_EQ(PixelAt(a, 300, 235), Black);
    EXPECT_EQ(PixelAt(a, 358, 240), White);
    EXPECT_EQ(PixelAt(a, 300, 253), White);
    EXPECT_EQ(PixelAt(a, 340, 244), White);
    // The caret sits under the third character cell, 281..289.
    EXPECT_EQ(PixelAt(a, 285, 248), Black);
    // The dumps come after waits of 100, 400 and 700 in total with no key between them, so only
    // the clock can have switched the caret off and on again.
    EXPECT_EQ(PixelAt(b, 285, 248), White);
    EXPECT_EQ(PixelAt(c, 285, 248), Black);
    EXPECT_EQ(PixelAt(a, 275, 248), White);
}

// 30 characters under a short title: the field reaches past the box's right edge.
TEST(InputBox, WideFieldIsPutBackToo) {
    // At 8 pixels a character, 30 of them need 240 pixels, so comparing the whole screen also
    // covers what was drawn beyond the box.
    PString result;
    const DialogRun run =
        RunDialog("await input:\nkeys abc\nkey Enter", [&] { result = InputBox("T", "P", "", 30, false); });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(result, "abc");
    EXPECT_TRUE(run.after == run.before);
}

} // namespace

} // namespace kovrel
