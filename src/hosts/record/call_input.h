// What one host call delivered to the game, seen from a host that stands between the game and the
// real one: the recorder notes it, the player and a network game's listening machines take it back
// out and put the log's own in.
#pragma once

#include <cstdint>
#include <functional>

#include "hosts/record/recording.h"

namespace kovrel {

// The keys the buffer took and the mouse driver's changes since before, in that order, each as the
// entry kind and values a log notes it with.
using InputNote = std::function<void(EntryKind kind, std::int64_t a, std::int64_t b)>;
void NoteInputSince(const InputMark& before, const InputNote& note);

// A key, a mouse position or a button mask entry, put into the machine as the host would.
bool IsInput(EntryKind kind);
void ApplyInput(const RecordedEntry& entry);

// Takes back what the host delivered since before: the keys it pushed, the pointer moves and the
// buttons. True when Esc was among the keys.
bool TakeBackInput(const InputMark& before);

} // namespace kovrel
