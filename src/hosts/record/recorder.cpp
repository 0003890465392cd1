#include "hosts/record/recorder.h"

#include <ctime>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/random.h"

namespace kovrel {

RecordingHost::RecordingHost(Host& inner, std::FILE* out, const RecordingHeader& header)
    : inner_(inner), out_(out), pending_(HeaderText(header)) {
    Flush();
}

InputMark RecordingHost::Begin() {
    ++calls_;
    return MarkInput();
}

// The host may end the program in any call (the window's close button): that is noted, and the log
// written, before the end goes on to the game.
template <typename Call> void RecordingHost::Forward(const InputMark& before, Call call) {
    try {
        call();
    } catch (const ProgramExit& exit) {
        Note(EntryKind::Close, exit.code);
        Flush();
        throw;
    }
    NoteChanges(before);
}

// The game reads nothing while a call runs, so what the buffer took during it is still at its end.
void RecordingHost::NoteChanges(const InputMark& before) {
    for (int n = static_cast<int>(KeysTaken() - before.keysTaken); n > 0; --n) {
        const BufferedKey key = KeyTakenBack(n);
        if (key.character != 0)
            Note(EntryKind::Character, key.character);
        else
            Note(EntryKind::Extended, key.scan);
    }
    if (MouseDriverX() != before.x || MouseDriverY() != before.y)
        Note(EntryKind::Mouse, MouseDriverX(), MouseDriverY());
    if (MouseDriverButtonsHeld() != before.buttons) Note(EntryKind::Buttons, MouseDriverButtonsHeld());
}

void RecordingHost::Note(EntryKind kind, std::int64_t a, std::int64_t b) {
    const RecordedEntry entry{calls_, standing_, kind, a, b};
    pending_ += EntryLine(entry, lastIndex_, lastClock_);
    lastIndex_ = calls_;
    if (kind == EntryKind::Clock) lastClock_ = a;
    standing_ = 0;
}

void RecordingHost::Flush() {
    if (pending_.empty() || out_ == nullptr) return;
    const bool written =
        std::fwrite(pending_.data(), 1, pending_.size(), out_) == pending_.size() && std::fflush(out_) == 0;
    if (!written && !failed_) std::fprintf(stderr, "kovrel: the recording cannot be written on\n");
    failed_ = failed_ || !written;
    pending_.clear();
}

void RecordingHost::Poll() {
    const InputMark before = Begin();
    Forward(before, [this] { inner_.Poll(); });
}

// The state is taken as the game stands here, before the host waits; the time the host stood is
// noted with the next entry, so that a replay stands as long.
void RecordingHost::WaitPoint(std::string_view label) {
    const InputMark before = Begin();
    const std::uint32_t hash = StateHash(label);
    if (!hashed_ || hash != lastHash_) Note(EntryKind::Hash, hash);
    lastHash_ = hash;
    hashed_ = true;
    Forward(before, [this, label] {
        const std::uint32_t start = inner_.Milliseconds();
        inner_.WaitPoint(label);
        standing_ += inner_.Milliseconds() - start;
    });
    Flush();
}

void RecordingHost::Delay(unsigned milliseconds) {
    const InputMark before = Begin();
    Forward(before, [this, milliseconds] { inner_.Delay(milliseconds); });
}

void RecordingHost::FlightStep() {
    const InputMark before = Begin();
    Forward(before, [this] { inner_.FlightStep(); });
}

std::uint32_t RecordingHost::Milliseconds() {
    Begin();
    const std::uint32_t now = inner_.Milliseconds();
    Note(EntryKind::Clock, now);
    return now;
}

void RecordingHost::KeyWanted() {
    const InputMark before = Begin();
    Forward(before, [this] { inner_.KeyWanted(); });
}

void RecordingHost::MouseRead() {
    const InputMark before = Begin();
    Forward(before, [this] { inner_.MouseRead(); });
}

void RecordingHost::MouseWarped(int x, int y) {
    const InputMark before = Begin();
    Forward(before, [this, x, y] { inner_.MouseWarped(x, y); });
}

void RecordingHost::SpeakerChanged(unsigned frequency) {
    const InputMark before = Begin();
    Forward(before, [this, frequency] { inner_.SpeakerChanged(frequency); });
}

void RecordingHost::VideoModeChanged() {
    const InputMark before = Begin();
    Forward(before, [this] { inner_.VideoModeChanged(); });
}

void RecordingHost::Finish(int status) {
    Note(EntryKind::End, status);
    Flush();
}

int RunRecorded(Host& inner, std::FILE* out, const RecordingHeader& header,
                const std::function<int()>& program) {
    SetFixedSeed(true, header.seed);
    RecordingHost recorder(inner, out, header);
    const int status = RunOnHost(recorder, program);
    recorder.Finish(status);
    return status;
}

RecordingHeader NewRecordingHeader(const std::filesystem::path& dataFolder, std::uint32_t seed) {
    const BuildIdentity build = ThisBuild(dataFolder);
    RecordingHeader header{RecordingFormat, build.program, build.build, build.data, seed, {}};
    const std::time_t now = std::time(nullptr);
    char date[32];
    std::tm local{};
    localtime_r(&now, &local);
    if (std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local) > 0) header.date = date;
    return header;
}

} // namespace kovrel
