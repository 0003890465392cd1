/*
 * Plays a recorded game back by standing between the game and a real host. Each host call is
 * counted in Begin and matched with the log's entries by that count; Forward then lets the inner
 * host do its part, removes what it delivered and puts the log's input in. A mismatch, the
 * viewer's Esc or the end of a cut log fills the report in Stop and unwinds the game by
 * ProgramExit. RunPlayback ties this together, and Finish settles how the replay ended once the
 * program is over.
 */
#include "hosts/record/playback.h"

#include <algorithm>

#include "hosts/record/call_input.h"
#include "lang/lang.h"

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/random.h"

namespace kovrel {

namespace {

constexpr std::uint32_t StandingSpellMs = 100;

// An entry the replay passed by without taking: the recorded game made another call there.
std::string Missed(const RecordedEntry& entry) {
    switch (entry.kind) {
    case EntryKind::Clock:
        return TrUtf8("la partie enregistrée a lu l'horloge à l'indice %s, le rejeu non", entry.index);
    case EntryKind::Hash:
        return TrUtf8("la partie enregistrée s'est tenue à un point d'attente à l'indice %s, le rejeu non",
                      entry.index);
    default:
        return TrUtf8("la partie enregistrée a reçu une entrée à l'indice %s, le rejeu non", entry.index);
    }
}

} // namespace

PlaybackHost::PlaybackHost(const Recording& recording, Host& inner, PlaybackOptions options)
    : recording_(recording), inner_(inner), options_(std::move(options)) {
    if (!recording.entries.empty()) lastIndex_ = recording.entries.back().index;
}

const RecordedEntry* PlaybackHost::Next() const {
    return next_ < recording_.entries.size() ? &recording_.entries[next_] : nullptr;
}

// Only looks; a caller that uses the entry has to move next_ on itself.
bool PlaybackHost::NextAt(EntryKind kind) const {
    const RecordedEntry* entry = Next();
    return entry != nullptr && entry->index == calls_ && entry->kind == kind;
}

void PlaybackHost::Begin() {
    ++calls_;
    const RecordedEntry* entry = Next();
    if (entry == nullptr) return;
    // An End entry is tested first because Missed would call it an input. With End at 40, call 41
    // stops here.
    if (entry->kind == EntryKind::End && calls_ > entry->index)
        Stop(PlaybackEnd::Differs,
             TrUtf8("la partie enregistrée a pris fin après %s appels à l'hôte, le rejeu continue",
                    entry->index));
    // Entries are taken at their own call, so one with a smaller index was passed by. If entry 12
    // is still next when call 13 begins, the report names 12.
    if (entry->index < calls_) Stop(PlaybackEnd::Differs, Missed(*entry), entry->index);
}

// The host is asked to do its part (show, sound, pace); what it took from the desktop meanwhile is
// taken back, and the log's input for this call goes in instead.
template <typename Call> void PlaybackHost::Forward(Call call) {
    const InputMark before = MarkInput();
    try {
        call();
    } catch (const ProgramExit&) { // the window was closed
        // Stop may have thrown this very exception from inside the call, as Stand does on Esc. Its
        // reason and index are kept; only an exit nobody has reported yet counts as a closed
        // window.
        if (report_.end == PlaybackEnd::Running) {
            report_.end = PlaybackEnd::Stopped;
            report_.index = calls_;
        }
        throw;
    }
    // The host's input goes out before the log's goes in. The other way round, the log's keys
    // would be taken back too, and a recorded Esc would stop the replay.
    KeepHostInputOut(before);
    Deliver();
}

void PlaybackHost::KeepHostInputOut(const InputMark& before) {
    if (TakeBackInput(before)) Stop(PlaybackEnd::Stopped);
}

void PlaybackHost::Deliver() {
    for (const RecordedEntry* entry = Next(); entry != nullptr && entry->index == calls_; entry = Next()) {
        if (entry->kind == EntryKind::Close) {
            // Taken before the throw, so that Finish finds the entry after it, which should be the
            // End.
            ++next_;
            throw ProgramExit{static_cast<int>(entry->a)};
        }
        // A clock, hash or end entry is left for the method that takes it; if none does, the next
        // Begin reports it.
        if (!IsInput(entry->kind)) return;
        ApplyInput(*entry);
        ++next_;
    }
}

void PlaybackHost::CheckState(std::string_view label) {
    // expectedHash_ may come from an earlier wait point: the log has a hash entry only where the
    // hash changed.
    if (StateHash(label) != expectedHash_)
        Stop(PlaybackEnd::Differs,
             TrUtf8("l'écran ou l'état du jeu au point d'attente « %s » diffère de l'enregistrement",
                    Utf8FromCp437(label)));
}

// The recorded game stood at the wait points before the next entry for so long: the first of them
// stands that long here (the screen was the same at all of them, or a hash entry would lie between).
// It stands in short spells, so that Esc ends a long stand at once.
void PlaybackHost::Stand() {
    const RecordedEntry* entry = Next();
    // stoodFor_ holds the place of the entry already stood for, so later wait points before the
    // same entry only poll instead of repeating the whole stand.
    if (entry == nullptr || entry->standing == 0 || stoodFor_ == next_) {
        inner_.Poll();
        return;
    }
    stoodFor_ = next_;
    for (std::uint32_t left = entry->standing; left > 0;) {
        // A stand of 250 ms runs as 100, 100 and 50. Each spell has its own mark, so an Esc is
        // noticed when its spell ends.
        const std::uint32_t spell = std::min(left, StandingSpellMs);
        const InputMark before = MarkInput();
        inner_.Delay(spell);
        KeepHostInputOut(before);
        left -= spell;
    }
}

void PlaybackHost::Stop(PlaybackEnd end, std::string difference, std::uint64_t index) {
    report_.end = end;
    // Index 0 stands for the current call.
    report_.index = index != 0 ? index : calls_;
    report_.difference = std::move(difference);
    throw ProgramExit{0};
}

void PlaybackHost::Poll() {
    Begin();
    Forward([this] { inner_.Poll(); });
}

void PlaybackHost::WaitPoint(std::string_view label) {
    Begin();
    ++report_.waitPoints;
    report_.label = std::string(label);
    // Only a log without a proper end stops here, and only beyond the call of its last entry, so
    // that all its input has been played.
    if (!recording_.complete && Next() == nullptr && calls_ > lastIndex_) Stop(PlaybackEnd::CutShort);
    if (options_.waitPointSeen) options_.waitPointSeen(label);
    // Taken before the check that needs it, and before Stand, which reads the standing time of the
    // entry that follows.
    if (NextAt(EntryKind::Hash)) expectedHash_ = static_cast<std::uint32_t>(recording_.entries[next_++].a);
    // Compared before Forward, while this call's input is not yet in the machine.
    if (options_.check) CheckState(label);
    Forward([this] { Stand(); });
}

void PlaybackHost::Delay(unsigned milliseconds) {
    Begin();
    Forward([this, milliseconds] { inner_.Delay(milliseconds); });
}

void PlaybackHost::FlightStep() {
    Begin();
    Forward([this] { inner_.FlightStep(); });
}

std::uint32_t PlaybackHost::Milliseconds() {
    Begin();
    // The inner host's clock is never asked: the game gets the recorded value, so whatever it
    // derives from time comes out as it did then.
    if (!NextAt(EntryKind::Clock))
        Stop(PlaybackEnd::Differs,
             TrUtf8("le rejeu lit l'horloge à l'indice %s, la partie enregistrée non", calls_));
    lastClock_ = static_cast<std::uint32_t>(recording_.entries[next_++].a);
    return lastClock_;
}

void PlaybackHost::KeyWanted() {
    Begin();
    Forward([this] { inner_.KeyWanted(); });
}

void PlaybackHost::MouseRead() {
    Begin();
    Forward([this] { inner_.MouseRead(); });
}

// The desktop's pointer is the viewer's: it is not pulled about.
void PlaybackHost::MouseWarped(int, int) {
    Begin();
    // The empty call still goes through Forward, which delivers the log's input for this index.
    Forward([] {});
}

void PlaybackHost::SpeakerChanged(unsigned frequency) {
    Begin();
    Forward([this, frequency] { inner_.SpeakerChanged(frequency); });
}

void PlaybackHost::VideoModeChanged() {
    Begin();
    Forward([this] { inner_.VideoModeChanged(); });
}

PlaybackReport PlaybackHost::Finish(int status) {
    report_.status = status;
    // An end already set by Stop or by a closed window stands; what follows judges only a program
    // that ended by itself.
    if (report_.end != PlaybackEnd::Running) return report_;
    report_.index = calls_;
    const RecordedEntry* entry = Next();
    if (entry == nullptr) { // a cut log whose game ended after its last entry
        report_.end = PlaybackEnd::CutShort;
    } else if (entry->kind == EntryKind::End && entry->index == calls_ && entry->a == status) {
        report_.end = PlaybackEnd::AsRecorded;
    } else {
        report_.end = PlaybackEnd::Differs;
        report_.difference = TrUtf8(
            "le rejeu a pris fin après %s appels à l'hôte avec le statut %s, la partie enregistrée non",
            calls_, status);
    }
    return report_;
}

PlaybackReport RunPlayback(const Recording& recording, Host& inner, const PlaybackOptions& options,
                           const std::function<int()>& program) {
    // Set before the program starts, so that its random numbers follow the recorded game's seed.
    SetFixedSeed(true, recording.header.seed);
    PlaybackHost player(recording, inner, options);
    return player.Finish(RunOnHost(player, program));
}

std::string PlaybackSummary(const PlaybackReport& report, const Recording& recording) {
    // The label stays empty until the first wait point, and then the index alone gives the place.
    const std::string where = report.label.empty() ? TrUtf8("l'indice %s", report.index)
                                                   : TrUtf8("l'indice %s, point d'attente « %s »",
                                                            report.index, Utf8FromCp437(report.label));
    switch (report.end) {
    case PlaybackEnd::AsRecorded:
        return TrUtf8(
            "le rejeu a pris fin comme enregistré : indice %s, %s points d'attente, statut de sortie %s",
            report.index, report.waitPoints, report.status);
    case PlaybackEnd::CutShort:
        return TrUtf8("l'enregistrement s'interrompt après l'indice %s : rejoué jusqu'au bout, arrêté à %s",
                      recording.entries.empty() ? 0 : recording.entries.back().index, where);
    case PlaybackEnd::Differs:
        return TrUtf8("première différence à l'indice %s : %s", report.index, report.difference);
    case PlaybackEnd::Stopped: return TrUtf8("le rejeu a été arrêté à %s", where);
    case PlaybackEnd::Running: break;
    }
    return TrUtf8("le rejeu n'a pas pris fin");
}

void HeadlessHost::Pass(std::uint64_t ticks) {
    const std::uint64_t from = ticks_;
    ticks_ += ticks;
    // The new time is already in place when the callback runs: 18 ticks from 100 give it 100 and
    // 118.
    if (moved_) moved_(from, ticks_);
}

} // namespace kovrel
