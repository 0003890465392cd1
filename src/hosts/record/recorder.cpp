#include "hosts/record/recorder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "hosts/record/call_input.h"
#include "lang/lang.h"

#include "platform/dos.h"
#include "platform/random.h"

namespace kovrel {

LogWriter FileLogWriter(int fd) {
    return [fd](std::string_view text) {
        while (!text.empty()) {
            const ssize_t n = ::write(fd, text.data(), text.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    };
}

// Entries noted while no input came are written together, once a second at most.
constexpr std::uint32_t WriteEveryMs = 1000;

PacedLog::PacedLog(LogWriter write, std::string first)
    : write_(std::move(write)), pending_(std::move(first)) {
    Flush();
}

PacedLog::~PacedLog() {
    Flush();
}

void PacedLog::Add(std::string_view lines, bool input) {
    if (!write_ || failed_) return;
    pending_ += lines;
    inputPending_ = inputPending_ || input;
}

void PacedLog::Waiting() {
    if (inputPending_) Flush();
}

void PacedLog::Waited(std::uint32_t now) {
    if (!inputPending_ && now - lastWrite_ < WriteEveryMs) return;
    Flush();
    lastWrite_ = now;
}

// A log with a gap would replay as a game that went elsewhere: after the first piece lost, the log
// stays as it was, a log cut short.
void PacedLog::Flush() {
    if (write_ && !failed_ && !pending_.empty()) {
        const bool full = written_ + pending_.size() > MaxRecordingBytes;
        if (full || !write_(pending_)) {
            failed_ = true;
            const std::string why = full ? TrUtf8("l'enregistrement a atteint sa plus grande taille")
                                         : TrUtf8("l'enregistrement ne peut plus être écrit");
            std::fprintf(
                stderr, "%s\n",
                TrUtf8("%s : %s : il s'arrête là, la partie continue sans être enregistrée", "kovrel", why)
                    .c_str());
        }
        written_ += pending_.size();
    }
    pending_.clear();
    inputPending_ = false;
}

RecordingHost::RecordingHost(Host& inner, LogWriter write, const RecordingHeader& header)
    : inner_(inner), log_(std::move(write), HeaderText(header)) {}

RecordingHost::~RecordingHost() = default;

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
        log_.Flush();
        throw;
    }
    NoteChanges(before);
}

void RecordingHost::NoteChanges(const InputMark& before) {
    NoteInputSince(before, [this](EntryKind kind, std::int64_t a, std::int64_t b) { Note(kind, a, b); });
}

void RecordingHost::Note(EntryKind kind, std::int64_t a, std::int64_t b) {
    const RecordedEntry entry{calls_, standing_, kind, a, b};
    log_.Add(EntryLine(entry, lastIndex_, lastClock_), IsInput(kind));
    lastIndex_ = calls_;
    if (kind == EntryKind::Clock) lastClock_ = a;
    standing_ = 0;
}

void RecordingHost::Poll() {
    const InputMark before = Begin();
    Forward(before, [this] { inner_.Poll(); });
}

// The state is taken as the game stands here, before the host waits; the time the host stood is
// noted with the next entry, so that a replay stands as long. Input is on its way to the file before
// the host waits and as soon as the wait brought it.
void RecordingHost::WaitPoint(std::string_view label) {
    const InputMark before = Begin();
    const std::uint32_t hash = StateHash(label);
    if (!hashed_ || hash != lastHash_) Note(EntryKind::Hash, hash);
    lastHash_ = hash;
    hashed_ = true;
    log_.Waiting();
    std::uint32_t end = 0;
    Forward(before, [this, label, &end] {
        const std::uint32_t start = inner_.Milliseconds();
        inner_.WaitPoint(label);
        end = inner_.Milliseconds();
        standing_ += end - start;
    });
    log_.Waited(end);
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
    log_.Flush();
}

int RunRecorded(Host& inner, const LogWriter& write, const RecordingHeader& header,
                const std::function<int()>& program) {
    SetFixedSeed(true, header.seed);
    RecordingHost recorder(inner, write, header);
    const int status = RunOnHost(recorder, program);
    recorder.Finish(status);
    return status;
}

RecordingHeader NewRecordingHeader(const std::filesystem::path& dataFolder, std::uint32_t seed) {
    const BuildIdentity build = ThisBuild(dataFolder);
    RecordingHeader header;
    header.program = build.program;
    header.build = build.build;
    header.data = build.data;
    header.seed = seed;
    const std::time_t now = std::time(nullptr);
    char date[32];
    std::tm local{};
    localtime_r(&now, &local);
    if (std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local) > 0) header.date = date;
    return header;
}

} // namespace kovrel
