/*
 * Works out what reached the keyboard buffer and the mouse driver since an InputMark, and either
 * reports it as log entries or undoes it. ApplyInput goes the other way and puts a logged entry
 * into the machine. The mark has to be taken before the host call in question.
 */
#include "hosts/record/call_input.h"

#include "platform/keyboard.h"
#include "platform/mouse_driver.h"

namespace kovrel {

// The game reads nothing while a call runs, so what the buffer took during it is still at its end.
void NoteInputSince(const InputMark& before, const InputNote& note) {
    // Counts back from the end of the buffer, so the oldest new key comes first: with three new
    // keys n runs 3, 2, 1.
    for (int n = static_cast<int>(KeysTaken() - before.keysTaken); n > 0; --n) {
        const BufferedKey key = KeyTakenBack(n);
        // Character 0 marks an extended key, which only its scan code tells apart.
        if (key.character != 0)
            note(EntryKind::Character, key.character, 0);
        else
            note(EntryKind::Extended, key.scan, 0);
    }
    if (MouseDriverX() != before.x || MouseDriverY() != before.y)
        note(EntryKind::Mouse, MouseDriverX(), MouseDriverY());
    if (MouseDriverButtonsHeld() != before.buttons) note(EntryKind::Buttons, MouseDriverButtonsHeld(), 0);
}

bool IsInput(EntryKind kind) {
    return kind == EntryKind::Character || kind == EntryKind::Extended || kind == EntryKind::Mouse ||
           kind == EntryKind::Buttons;
}

void ApplyInput(const RecordedEntry& entry) {
    switch (entry.kind) {
    case EntryKind::Character: PushCharacter(static_cast<std::uint8_t>(entry.a)); break;
    case EntryKind::Extended: PushExtended(static_cast<std::uint8_t>(entry.a)); break;
    case EntryKind::Mouse: MouseDriverMotion(static_cast<int>(entry.a), static_cast<int>(entry.b)); break;
    case EntryKind::Buttons: MouseDriverButtons(static_cast<std::uint16_t>(entry.a)); break;
    // Entries of other kinds change nothing here.
    default: break;
    }
}

bool TakeBackInput(const InputMark& before) {
    const int arrived = static_cast<int>(KeysTaken() - before.keysTaken);
    bool escape = false;
    // The keys are looked at before TakeBackKeys removes them.
    for (int n = 1; n <= arrived; ++n) {
        const BufferedKey key = KeyTakenBack(n);
        escape = escape || (key.character == KeyEscape && key.scan == 0);
    }
    TakeBackKeys(arrived);
    MouseDriverMotion(before.x, before.y);
    MouseDriverButtons(before.buttons);
    return escape;
}

} // namespace kovrel
