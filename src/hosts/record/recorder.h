// The recorder: a host that stands between the game and the real one, hands every call on, counts
// the calls and notes what input each of them delivered, writing the log as the game goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "hosts/record/recording.h"
#include "platform/host.h"

namespace kovrel {

// Where a log goes, a piece at a time as the game writes it (see RecordingHost); false when a piece
// could not be written whole.
using LogWriter = std::function<bool(std::string_view text)>;

// Writes into the open file fd, which stays the caller's.
LogWriter FileLogWriter(int fd);

// A log of a game's entries written at wait points: when input came since the last write, before the
// host waits there and as soon as the wait brought some, so that a program killed while it waits
// loses none of it; otherwise at most once a second (the caret of an input box brings a pass three
// times a second). Flush, and the log's end, write what is left. After a piece that could not be
// written, or one that would take the log past MaxRecordingBytes, nothing more is written (said once
// on standard error): what is there stays a log cut short, which replays up to its end.
//
// Its calls are virtual so that a program whose recordings are never files (the page, which runs the
// lockstep core that writes through one) links none of it.
class PacedLog {
  public:
    // first (a header) is written at once. Without write, nothing is.
    explicit PacedLog(LogWriter write, std::string first = {});
    virtual ~PacedLog();
    PacedLog(const PacedLog&) = delete;
    PacedLog& operator=(const PacedLog&) = delete;

    virtual void Add(std::string_view lines, bool input);
    // The host is about to wait at a wait point.
    virtual void Waiting();
    // The wait has ended, at now on the host's clock (ms).
    virtual void Waited(std::uint32_t now);
    virtual void Flush();

  private:
    LogWriter write_;
    std::string pending_; // lines not yet written
    bool inputPending_ = false;
    std::uint32_t lastWrite_ = 0;
    std::size_t written_ = 0;
    bool failed_ = false;
};

// Writes the header at once, and the entries as a PacedLog does. The game's end, the host's, and an
// exception on its way out write what is left.
class RecordingHost final : public Host {
  public:
    RecordingHost(Host& inner, LogWriter write, const RecordingHeader& header);
    ~RecordingHost() override;
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    void Poll() override;
    void WaitPoint(std::string_view label) override;
    void Delay(unsigned milliseconds) override;
    void FlightStep() override;
    std::uint32_t Milliseconds() override;
    void KeyWanted() override;
    void MouseRead() override;
    void MouseWarped(int x, int y) override;
    void SpeakerChanged(unsigned frequency) override;
    void VideoModeChanged() override;

    // The program ended by itself with status: the last entry, and everything to the file.
    void Finish(int status);
    std::uint64_t Calls() const { return calls_; }

  private:
    InputMark Begin();
    template <typename Call> void Forward(const InputMark& before, Call call);
    void NoteChanges(const InputMark& before);
    void Note(EntryKind kind, std::int64_t a, std::int64_t b = 0);

    Host& inner_;
    PacedLog log_;
    std::uint64_t calls_ = 0;
    std::uint64_t lastIndex_ = 0;
    std::int64_t lastClock_ = 0;
    std::uint32_t standing_ = 0; // ms at wait points since the last entry
    std::uint32_t lastHash_ = 0;
    bool hashed_ = false;
};

// Runs program (the whole game, from its entry) with the header's seed, recorded through write on its
// way to inner, and puts the host before it back afterwards. Returns the program's exit status.
int RunRecorded(Host& inner, const LogWriter& write, const RecordingHeader& header,
                const std::function<int()>& program);

// A header for this build, with the data files of dataFolder, the seed and the date of now.
RecordingHeader NewRecordingHeader(const std::filesystem::path& dataFolder, std::uint32_t seed);

} // namespace kovrel
