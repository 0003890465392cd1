/*
 * Runs a modal one-line text editor centred on a 640 x 480 screen. InputBox lays out the box,
 * saves what lies under it, draws it, then loops until the outcome is no longer Open. A pass polls
 * the mouse, paints the caret for the current blink phase, then gives a waiting key to HandleKey
 * and a held button to HandleMouse. The text lives twice in EditField, as typed and as displayed,
 * and Edit changes both together.
 */
#include <algorithm>
#include <array>

#include "lang/lang.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "records/records.h"
#include "ui/dialog_frame.h"
#include "ui/dialogs.h"
#include "ui/mouse.h"

namespace kovrel {

namespace {

// The caret changes phase by the clock, so it blinks at the same pace on every machine rather than
// every so many passes of the loop, whose speed depends on the host.
constexpr std::uint32_t CaretPhaseMs = 333;

enum class Outcome { Open, Confirmed, Cancelled };

struct EditField {
    int left = 0, top = 0, right = 0, bottom = 0;
    int maxLength = 0;
    bool hidden = false;
    PString value;
    // As long as value, with a '*' for each character of a hidden field.
    PString shown;
};

void DrawShown(const EditField& field, int colour) {
    SetColor(colour);
    OutTextXY(field.left + 5, field.top + 5, field.shown);
}

// An underline below the next character's place. Its left end is measured from value and its right
// end from shown, so the two must measure alike.
void DrawCaret(const EditField& field, int colour) {
    const int y = field.top + TextHeight("X") + 5;
    SetColor(colour);
    Line(field.left + 5 + TextWidth(field.value), y, field.left + 5 + TextWidth(field.shown + "X"), y);
}

void DrawField(const EditField& field) {
    const int fl = field.left, ft = field.top, fr = field.right, fb = field.bottom;
    SetFillStyle(SolidFill, White);
    Bar(fl + 1, ft + 1, fr - 1, fb - 1);
    SetColor(Black);
    Line(fl, ft, fl, fb);
    Line(fl, ft, fr, ft);
    SetColor(White);
    Line(fr, ft, fr, fb);
    Line(fl, fb, fr, fb);
}

void Beep() {
    if (Options.soundOn == 0) return;
    Sound(700);
    Delay(20);
    NoSound();
}

// The caret and the text vanish into the field's white before the text changes length.
void Edit(EditField& field, bool drop, std::uint8_t character) {
    DrawCaret(field, White);
    DrawShown(field, White);
    if (drop) {
        // Needs a character to drop: HandleKey beeps instead of calling when the field is empty.
        field.value.pop_back();
        field.shown.pop_back();
    } else {
        field.value.push_back(static_cast<char>(character));
        field.shown.push_back(field.hidden ? '*' : static_cast<char>(character));
    }
    DrawShown(field, Black);
}

// Call only when a key waits. An extended key comes as 0 and then a scan code; left unread, F1's
// would be typed as ";" on the next pass. With maxLength 8 the ninth character beeps; a longer
// initial text stays whole but can only be shortened.
Outcome HandleKey(EditField& field) {
    const std::uint8_t key = ReadKey();
    if (key == KeyEnter) return Outcome::Confirmed;
    if (key == KeyEscape) return Outcome::Cancelled;
    if (key == 0) {
        ReadKey(); // the scan code of an extended key, which types nothing
    } else if (key == KeyBackspace) {
        if (field.value.empty())
            Beep();
        else
            Edit(field, true, 0);
    } else if (key >= 32) {
        if (static_cast<int>(field.value.size()) >= field.maxLength)
            Beep();
        else
            Edit(field, false, key);
    }
    return Outcome::Open;
}

Outcome HandleMouse(const std::array<DialogButton, 2>& buttons, const std::string& label) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i].enabled == 0 || !PointerOn(buttons[i])) continue;
        // Returns once the mouse button is let go, so the click cannot act in what lies behind the
        // box.
        PressButton(buttons[i], label);
        return i == 0 ? Outcome::Confirmed : Outcome::Cancelled;
    }
    return Outcome::Open;
}

} // namespace

PString InputBox(const PString& title, const PString& prompt, const PString& initial, int maxLength,
                 bool hidden) {
    const std::string label = DialogLabel("input:", title);
    WaitForNoButton(label);
    DiscardKeys();

    DialogTextStyle();
    const int w = std::max({TextWidth(title), TextWidth(prompt), maxLength * TextWidth("x")}) + 10;
    const int h = TextHeight(title) + TextHeight(prompt) + 2 * TextHeight("X") + 50;
    const int x = 320 - w / 2;
    const int y = 240 - h / 2;
    const std::array<DialogButton, 2> buttons = {BottomButton(Tr("Ok"), ButtonSide::Left, x, y, w, h),
                                                 BottomButton(Tr("Annuler"), ButtonSide::Right, x, y, w, h)};

    EditField field;
    field.maxLength = maxLength;
    field.hidden = hidden;
    field.value = initial;
    field.shown = hidden ? PString(initial.size(), '*') : initial;
    field.left = x + 5;
    field.top = y + TextHeight(title) + TextHeight(prompt) + 20;
    // One "X" more than maxLength leaves room for the caret after a full text. With 8-pixel
    // characters, maxLength 30 and a short title and prompt, w is 250 and x 195: the box ends at
    // 445, the field at 458.
    field.right = field.left + (maxLength + 1) * TextWidth("X") + 10;
    field.bottom = field.top + TextHeight("X") + 10;

    // The field may reach past a narrow box on the right: what is saved covers it as well.
    const int savedRight = std::max(x + w, field.right) + 1;
    ImageBuffer background;
    GetImage(x - 1, y - 1, savedRight, y + h + 1, background);

    DrawBoxFrame(x, y, w, h, title);
    DrawField(field);
    DrawShown(field, Black);
    SetColor(Black);
    OutTextXY(field.left, field.top - 10, prompt);
    for (const DialogButton& button : buttons) DrawRaisedButton(button);
    MovePointerToCentre(buttons[0]);
    MouseShow();

    const std::uint32_t start = Milliseconds();
    Outcome outcome = Outcome::Open;
    while (outcome == Outcome::Open) {
        WaitPoint(label);
        const bool held = MouseButtonDown();
        // At 700 ms the phase is 2, so the caret is black, and the next change falls at 999 ms.
        const std::uint32_t phase = (Milliseconds() - start) / CaretPhaseMs;
        DrawCaret(field, phase % 2 == 0 ? Black : White);
        ScreenChangesAt(start + (phase + 1) * CaretPhaseMs);
        if (KeyPressed()) outcome = HandleKey(field);
        if (outcome == Outcome::Open && held) outcome = HandleMouse(buttons, label);
    }
    MouseHide();
    PutImage(x - 1, y - 1, background, NormalPut);
    // A caller cannot tell a cancel from a confirmation of unchanged text.
    return outcome == Outcome::Confirmed ? field.value : initial;
}

} // namespace kovrel
