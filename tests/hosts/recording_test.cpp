// The recorder and the player: a scripted game recorded as a log replays exactly, and the checks
// catch a log that was changed, comes from elsewhere, or was cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "game/startup.h"
#include "game/state_json.h"
#include "hosts/record/build_info.h"
#include "hosts/record/call_input.h"
#include "hosts/record/recorder.h"
#include "net/local_room.h"
#include "net/lockstep.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/random.h"
#include "support/forwarding_host.h"
#include "support/recording_runner.h"
#include "support/temp_folder.h"

namespace kovrel {

namespace {

// A short game touching every kind of input: keys at the title and in menus, a name typed with an
// accent while the input box's caret blinks, shells in flight, the in-game options, the mouse over
// the battlefield, and the quit from the main menu.
const std::string Game =
    std::string("await title\nwait 1500\nkey x\n"
                "await menu:Menu principal\nkey Down\nkey Down\nkey Enter\n"
                "await list:\nkey Enter\n"
                "await input:\nkeys Zoé\nwait 800\nkey Enter\nawait message:Contrôle\nkey Enter\n"
                "await menu:Menu principal\nkey Up\nkey Up\nkey Enter\n"
                "await message:Emplacement\nkey Enter\n"
                "await turn:\nkey Up\nkey Up\nkey Enter\n"
                "await turn:\nmouse 200 300\nwait 300\nkey Esc\n"
                "await menu:Options\nkey Enter\n"
                "await turn:\nkey Left\nkey Enter\n"
                "await turn:\nkey Esc\nawait menu:Options\n"
                "key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n"
                "await key:statistics\nkey Space\n") +
    QuitFromMainMenu;

Recording Parsed(const std::string& log) {
    Recording recording;
    std::string error;
    EXPECT_TRUE(ReadRecording(log, recording, error)) << error;
    return recording;
}

// The game recorded once for all the tests of this file.
const RecordedRun& Recorded() {
    static const RecordedRun run = [] {
        ReplayOptions options;
        options.seed = 7;
        return RecordScript(Game, options);
    }();
    return run;
}

std::size_t FirstEntry(const Recording& recording, EntryKind kind, std::int64_t a, std::size_t from = 0) {
    for (std::size_t i = from; i < recording.entries.size(); ++i)
        if (recording.entries[i].kind == kind && recording.entries[i].a == a) return i;
    ADD_FAILURE() << "no such entry";
    return 0;
}

// The index of the first wait point after entry k: where a change that entry made shows.
std::uint64_t NextWaitPointAfter(const Recording& recording, std::size_t k) {
    for (std::size_t i = k + 1; i < recording.entries.size(); ++i)
        if (recording.entries[i].kind == EntryKind::Hash) return recording.entries[i].index;
    return 0;
}

TEST(Recording, AScriptedGameReplaysExactlyToItsEnd) {
    const RecordedRun& recorded = Recorded();
    ASSERT_EQ(recorded.status, 0) << recorded.log;
    const Recording recording = Parsed(recorded.log);
    ASSERT_TRUE(recording.complete);
    // Every kind of input the game met is in the log: keys, the mouse, the caret's clock.
    for (const EntryKind kind :
         {EntryKind::Character, EntryKind::Extended, EntryKind::Mouse, EntryKind::Clock})
        EXPECT_TRUE(std::any_of(recording.entries.begin(), recording.entries.end(),
                                [kind](const RecordedEntry& e) { return e.kind == kind; }))
            << static_cast<char>(kind);
    EXPECT_EQ(RecordingText(recording), recorded.log);

    const PlayedRun played = PlayLogText(recorded.log);
    EXPECT_EQ(played.report.end, PlaybackEnd::AsRecorded) << played.summary;
    EXPECT_EQ(played.report.index, recording.entries.back().index);
    EXPECT_EQ(played.finalState, recorded.finalState);
}

TEST(Recording, TheCloseButtonEndsTheReplayWhereItEndedTheGame) {
    const RecordedRun recorded = RecordScript("await title\nkey x\nawait menu:Menu principal\nclose\n");
    ASSERT_EQ(recorded.status, 0);
    const Recording recording = Parsed(recorded.log);
    ASSERT_GE(recording.entries.size(), 2u);
    const RecordedEntry& close = recording.entries[recording.entries.size() - 2];
    EXPECT_EQ(close.kind, EntryKind::Close);
    const PlayedRun played = PlayLogText(recorded.log);
    EXPECT_EQ(played.report.end, PlaybackEnd::AsRecorded) << played.summary;
    EXPECT_EQ(played.report.index, close.index);
}

TEST(Recording, AChangedKeyIsCaughtAtTheFirstWaitPointItChanges) {
    Recording recording = Parsed(Recorded().log);
    // The second Down of the main menu becomes an Up: the menu's bar goes elsewhere.
    const std::size_t first = FirstEntry(recording, EntryKind::Extended, 80);
    const std::size_t second = FirstEntry(recording, EntryKind::Extended, 80, first + 1);
    recording.entries[second].a = 72;
    const PlayedRun played = PlayLogText(RecordingText(recording));
    EXPECT_EQ(played.report.end, PlaybackEnd::Differs) << played.summary;
    EXPECT_EQ(played.report.index, NextWaitPointAfter(recording, second)) << played.summary;
    EXPECT_NE(played.summary.find("première différence à l'indice " + std::to_string(played.report.index)),
              std::string::npos);

    // Without --check the replay goes on with what the log holds.
    EXPECT_NE(PlayLogText(RecordingText(recording), false).report.end, PlaybackEnd::AsRecorded);
}

TEST(Recording, AnotherSeedIsCaught) {
    Recording recording = Parsed(Recorded().log);
    recording.header.seed = 8;
    const PlayedRun played = PlayLogText(RecordingText(recording));
    EXPECT_EQ(played.report.end, PlaybackEnd::Differs) << played.summary;
    // The title and the main menu know nothing of chance: the first difference comes later.
    EXPECT_GT(played.report.index, NextWaitPointAfter(recording, 0));
}

TEST(Recording, ALogCutShortReplaysToItsEndAndSaysSo) {
    const std::string& log = Recorded().log;
    for (const double part : {0.3, 0.7}) {
        // Cut within a line, as a killed program may leave its log.
        const std::string cut =
            log.substr(0, static_cast<std::size_t>(static_cast<double>(log.size()) * part)) + "12";
        const Recording recording = Parsed(cut);
        ASSERT_FALSE(recording.complete);
        const PlayedRun played = PlayLogText(cut);
        EXPECT_EQ(played.report.end, PlaybackEnd::CutShort) << played.summary;
        EXPECT_GT(played.report.index, recording.entries.back().index);
        EXPECT_NE(played.summary.find("l'enregistrement s'interrompt après l'indice " +
                                      std::to_string(recording.entries.back().index)),
                  std::string::npos)
            << played.summary;
    }
}

// A disk that fills and is freed again: the writes after the first that failed are lost too, so the
// log is the game's beginning, which replays as cut short rather than as a game that went elsewhere.
TEST(Recording, AfterAWriteFailsNothingMoreIsWritten) {
    ReplayOptions options;
    options.seed = 7;
    ::testing::internal::CaptureStderr();
    const RecordedRun cut = RecordScript(Game, options, [](int write) { return write == 20; });
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(cut.status, 0);
    EXPECT_EQ(
        said,
        "kovrel : l'enregistrement ne peut plus être écrit : il s'arrête là, la partie continue sans être "
        "enregistrée\n");

    const Recording whole = Parsed(Recorded().log);
    const Recording recording = Parsed(cut.log);
    ASSERT_FALSE(recording.complete);
    ASSERT_GT(recording.entries.size(), 10u);
    ASSERT_LT(recording.entries.size(), whole.entries.size());
    EXPECT_EQ(RecordingText({recording.header,
                             {whole.entries.begin(), whole.entries.begin() + static_cast<std::ptrdiff_t>(
                                                                                 recording.entries.size())}}),
              cut.log);
    const PlayedRun played = PlayLogText(cut.log);
    EXPECT_EQ(played.report.end, PlaybackEnd::CutShort) << played.summary;
}

// A game notes the language it was played in, and replays in it: the same log replayed in French leaves
// the recorded game at its first wait point, the title. A log of version 1, without the line, is a
// French game.
TEST(Recording, AGameReplaysInTheLanguageItWasPlayedIn) {
    ReplayOptions english;
    english.language = "en";
    const RecordedRun run =
        RecordScript("await title\nkey x\nawait menu:Main menu\nkey Esc\nawait message:Quit Kovrel?\n"
                     "key Left\nkey Enter\n",
                     english);
    ASSERT_EQ(run.status, 0);
    const Recording recording = Parsed(run.log);
    EXPECT_EQ(recording.header.language, "en");
    const PlayedRun played = PlayLogText(run.log);
    EXPECT_EQ(played.report.end, PlaybackEnd::AsRecorded);
    // What the replay says at its end is said in the game's language too.
    EXPECT_EQ(played.summary.rfind("the replay ended as recorded: index ", 0), 0u) << played.summary;

    Recording inFrench = recording;
    inFrench.header.language = "fr";
    const PlayedRun french = PlayLogText(RecordingText(inFrench));
    EXPECT_EQ(french.report.end, PlaybackEnd::Differs) << french.summary;
    EXPECT_EQ(french.report.label, "title");

    Recording elsewhere = recording;
    elsewhere.header.language = "xx";
    EXPECT_EQ(PlayLogText(RecordingText(elsewhere)).summary,
              "refused: aucun catalogue pour la langue xx (lang\\xx\\kovrel.mo)");

    std::string version1 = WithLine(Recorded().log, 1, "kovrel-recording 1");
    version1.erase(version1.find("language fr\n"), 12);
    EXPECT_EQ(Parsed(version1).header.language, "fr");
    EXPECT_EQ(PlayLogText(version1).report.end, PlaybackEnd::AsRecorded);
}

// A host where the pointer never stops: every poll moves it.
class RestlessPointer final : public Host {
  public:
    void Poll() override {
        ++moves_;
        MouseDriverMotion(moves_ % 640, moves_ % 480);
    }
    void WaitPoint(std::string_view) override {}
    void Delay(unsigned) override {}
    void FlightStep() override {}
    std::uint32_t Milliseconds() override { return 0; }

  private:
    int moves_ = 0;
};

// However long the game, the log stays one that the readers take: it stops short of their limit.
TEST(Recording, ALogStopsShortOfTheLargestSize) {
    std::string log;
    RestlessPointer pointer;
    ResetMouseDriver();
    ::testing::internal::CaptureStderr();
    {
        RecordingHost recorder(
            pointer, [&](std::string_view text) { return !log.append(text).empty(); },
            NewRecordingHeader(KOVREL_GAME_DIR, 1));
        for (std::size_t lines = 0; lines < MaxRecordingBytes / 8; lines += 1000) {
            for (int i = 0; i < 1000; ++i) recorder.Poll();
            recorder.WaitPoint("turn:1");
        }
        recorder.Finish(0);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "kovrel : l'enregistrement a atteint sa plus grande taille : il s'arrête là, la partie "
              "continue sans être "
              "enregistrée\n");
    EXPECT_LE(log.size(), MaxRecordingBytes);
    EXPECT_GT(log.size(), MaxRecordingBytes - 100000);
    Recording recording;
    std::string error;
    EXPECT_TRUE(ReadRecording(log, recording, error)) << error;
    EXPECT_FALSE(recording.complete);
}

TEST(Recording, ALogFromAnotherBuildOrDataSetIsRefused) {
    const RecordingHeader header = Parsed(Recorded().log).header;
    const BuildIdentity here = ThisBuild(KOVREL_GAME_DIR);
    EXPECT_EQ(RefusalReason(header, here, false), "");
    struct Case {
        BuildIdentity elsewhere;
        const char* says;
    };
    const Case cases[] = {
        {{here.program, "0123456789abcdef", here.data}, "another build"},
        {{"2.9", here.build, here.data}, "another build"},
        {{here.program, here.build, "0000000000000000"}, "other data files"},
    };
    for (const Case& c : cases) {
        const std::string reason = RefusalReason(header, c.elsewhere, false);
        EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos);
        EXPECT_EQ(RefusalReason(header, c.elsewhere, true), "");
    }
}

TEST(Recording, TheDataDigestFollowsTheDataFiles) {
    TempFolder folder("record-data");
    const std::string empty = DataDigest(folder.path);
    for (const std::string_view name : DataFileNames()) {
        std::filesystem::create_directories((folder.path / name).parent_path());
        std::filesystem::copy_file(std::filesystem::path(KOVREL_GAME_DIR) / name, folder.path / name);
    }
    EXPECT_NE(DataDigest(folder.path), empty);
    EXPECT_EQ(DataDigest(folder.path), DataDigest(KOVREL_GAME_DIR));
    folder.Write("Aide.txt", "autre aide\r\n");
    EXPECT_NE(DataDigest(folder.path), DataDigest(KOVREL_GAME_DIR));
}

TEST(Recording, UnreadableLogsSayWhichLine) {
    const std::string header = "kovrel-recording 1\nprogram 3.0\nbuild b\ndata d\nseed 1\ninputs\n";
    const std::string noSeed = "kovrel-recording 1\nprogram 3.0\nbuild b\ndata d\n";
    struct Case {
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {"hello\n", "line 1: not a Kovrel recording"},
        {"kovrel-recordingX1\n" + header.substr(19), "line 1: not a Kovrel recording"},
        {"kovrel-recording 3\n", "line 1: recording format 3, this program reads formats 1 to 2"},
        {"kovrel-recording 0\n", "line 1: recording format 0, this program reads formats 1 to 2"},
        {"kovrel-recording 1\nprogram 3.0\n", "the header has no end"},
        {noSeed + "inputs\n3 e 0\n", "line 5: the header has no seed"},
        {noSeed + "seed \ninputs\n", "line 5: seed has no value"},
        {noSeed + "seed\ninputs\n", "line 5: seed has no value"},
        {noSeed + "seed 4294967296\ninputs\n", "line 5: '4294967296' is not a number"},
        {header + "3 k 65\n4 z 1\n", "line 8: not an entry"},
        {header + "3 m 65\n", "line 7: wrong number of values"},
        {header + "x k 65\n", "line 7: 'x' is not a number"},
        {header + "3 e 0\n1 k 65\n", "line 8: an entry after the end"},
        // Steps, clocks and values that no game reaches.
        {header + "99999999999999 k 32\n", "line 7: more host calls than a game makes"},
        {header + "4294967295 k 32\n2 k 32\n", "line 8: more host calls than a game makes"},
        {header + "0 c 9223372036854775807\n0 c 9223372036854775807\n",
         "line 7: '9223372036854775...' is out of range for c"},
        {header + "1 c 4294967295\n1 c 1\n", "line 8: the clock leaves its range"},
        {header + "1 c -1\n", "line 7: the clock leaves its range"},
        {header + "1/4294967295 k 1\n1/1 k 1\n", "line 8: more time stood than the game's clock counts"},
        {header + "1 k 256\n", "line 7: '256' is out of range for k"},
        {header + "1 x -1\n", "line 7: '-1' is out of range for x"},
        {header + "1 m 10 99999\n", "line 7: '99999' is out of range for m"},
        {header + "1 b 8\n", "line 7: '8' is out of range for b"},
        {header + "1 e 256\n", "line 7: '256' is out of range for e"},
        {header + "1 h 1ffffffff\n", "line 7: '1ffffffff' is not a number"},
        {header + "1 k " + std::string(1 << 20, '7') + "\n", "line 7: '7777777777777777...' is not a number"},
        {header + "1 k \x1b[31m\n", "line 7: '?[31m' is not a number"},
        {header + "1 k 32\n" + std::string(MaxRecordingBytes, '\n'), "larger than any recording"},
    };
    for (const Case& c : cases) {
        Recording recording;
        std::string error;
        EXPECT_FALSE(ReadRecording(c.text, recording, error)) << c.text.substr(0, 80);
        EXPECT_NE(error.find(c.says), std::string::npos) << error.substr(0, 200);
        EXPECT_LT(error.size(), 100u);
    }
}

// The limits stand beyond what a game writes, not on it.
TEST(Recording, TheLimitsLetEveryRealValueThrough) {
    const std::string log = "kovrel-recording 1\nprogram 3.0\nbuild b\ndata d\nseed 4294967295\ninputs\n"
                            "4294967295/4294967295 k 255\n1 c 4294967295\n0 c -4294967295\n0 x 0\n"
                            "0 m -32768 32767\n0 b 7\n0 h ffffffff\n0 q 255\n";
    Recording recording;
    std::string error;
    ASSERT_TRUE(ReadRecording(log, recording, error)) << error;
    EXPECT_EQ(recording.header.seed, 4294967295u);
    EXPECT_EQ(recording.entries.back().index, 4294967296u);
    EXPECT_EQ(recording.entries[2].a, 0);
    // A header without a build writes back without one, and reads again.
    recording.header.build.clear();
    Recording again;
    EXPECT_TRUE(ReadRecording(RecordingText(recording), again, error)) << error;
    EXPECT_EQ(again.entries.size(), recording.entries.size());
}

// What a refusal quotes of a header is a short piece of it, fit for one line.
TEST(Recording, ARefusalQuotesAShortCleanPieceOfTheHeader) {
    RecordingHeader header;
    header.program = "3.0\x1b]0;title\x07";
    header.build = std::string(1 << 20, 'b');
    const std::string reason = RefusalReason(header, ThisBuild(KOVREL_GAME_DIR), false);
    EXPECT_LT(reason.size(), 200u);
    EXPECT_TRUE(std::none_of(reason.begin(), reason.end(), [](char c) { return c < ' ' || c == 127; }))
        << reason;
    EXPECT_NE(reason.find("3.0?]0;title?"), std::string::npos) << reason;
}

// A desktop that keeps typing and clicking while a replay runs in its window.
class BusyDesktop final : public Host {
  public:
    explicit BusyDesktop(long escapeAt) : escapeAt_(escapeAt) {}
    void Poll() override {
        PushCharacter(++polls_ == escapeAt_ ? KeyEscape : 'a');
        PushExtended(ScanDown);
        MouseDriverMotion(5, 5);
        MouseDriverButtons(1);
    }
    void WaitPoint(std::string_view) override {}
    void Delay(unsigned) override { Poll(); }
    void FlightStep() override {}
    std::uint32_t Milliseconds() override { return 0; }

  private:
    long escapeAt_;
    long polls_ = 0;
};

// How much of the file was written each time the game stood at a wait point, seen between the
// recorder and the scripted host: what a program killed while it waits leaves.
struct FileWhileWaiting {
    std::uint64_t call; // the wait point's
    std::size_t bytes;
    int writes;
};

class WaitWatcher final : public ForwardingHost {
  public:
    WaitWatcher(Host& inner, const std::string& file, const int& writes)
        : ForwardingHost(inner), file_(file), writes_(writes) {}
    void WaitPoint(std::string_view label) override {
        seen.push_back({calls(), file_.size(), writes_});
        ForwardingHost::WaitPoint(label);
    }
    std::function<std::uint64_t()> calls; // the recorder's count, which its entries are noted at
    std::vector<FileWhileWaiting> seen;

  private:
    const std::string& file_;
    const int& writes_;
};

// The game recorded between the watcher and the host it stands on, its log going to write.
using RecordedOn =
    std::function<int(WaitWatcher& watcher, const LogWriter& write, const RecordingHeader& header)>;

int DesktopRecorder(WaitWatcher& watcher, const LogWriter& write, const RecordingHeader& header) {
    RecordingHost recorder(watcher, write, header);
    watcher.calls = [&recorder] { return recorder.Calls(); };
    const int ended = RunOnHost(recorder, KovrelMain);
    recorder.Finish(ended);
    return ended;
}

// A network game's machine that speaks for every seat, in a room whose log holds nothing yet.
int NetworkMachine(WaitWatcher& watcher, const LogWriter& write, const RecordingHeader& header) {
    PacedLog log(write, HeaderText(header));
    LocalRoom room(Recording{});
    LockstepHooks hooks;
    hooks.recordingFile = &log;
    LockstepHost core(watcher, room, LockstepHost::Role::Machine, ResumingMachine, hooks);
    watcher.calls = [&core] { return core.Calls(); };
    const int ended = RunOnHost(core, KovrelMain);
    core.Finish(ended);
    return ended;
}

void FileHoldsEveryInputBeforeEachWait(const RecordedOn& record) {
    const std::string script =
        "await title\nkey x\nawait menu:Menu principal\nkey Down\nkey Down\nkey Enter\n"
        "await list:\nkey Enter\nawait input:\nwait 3000\nkeys Zoé\nmouse 100 100\n"
        "wait 400\nkey Enter\nawait message:Contrôle\nkey Enter\n" +
        std::string(QuitFromMainMenu);
    std::string file;
    int writes = 0;
    std::vector<FileWhileWaiting> seen;
    ReplayOptions options;
    options.seed = 7;
    SetRecordsDigest(StateJsonDigest);
    const int status = RunReplayProgram(
        script,
        [&] {
            WaitWatcher watcher(CurrentHost(), file, writes);
            const LogWriter write = [&](std::string_view text) {
                ++writes;
                file += text;
                return true;
            };
            SetFixedSeed(true, options.seed);
            const int ended = record(watcher, write, NewRecordingHeader(KOVREL_GAME_DIR, options.seed));
            seen = watcher.seen;
            return ended;
        },
        options);
    SetRecordsDigest({});
    ASSERT_EQ(status, 0);
    const Recording whole = Parsed(file);
    ASSERT_TRUE(whole.complete);

    // Where each entry's line ends in the file, and the input entries up to it.
    std::vector<std::size_t> lineEnds;
    std::vector<int> inputUpTo{0};
    for (std::size_t at = file.find("\ninputs\n") + 8; at < file.size(); at = file.find('\n', at) + 1) {
        lineEnds.push_back(file.find('\n', at) + 1);
        inputUpTo.push_back(inputUpTo.back() + (IsInput(whole.entries[lineEnds.size() - 1].kind) ? 1 : 0));
    }
    ASSERT_EQ(lineEnds.size(), whole.entries.size());
    ASSERT_GT(inputUpTo.back(), 10);
    int quietWaits = 0, quietWrites = 0, inputBeforeLast = 0;
    for (const FileWhileWaiting& wait : seen) {
        const auto held = std::upper_bound(lineEnds.begin(), lineEnds.end(), wait.bytes) - lineEnds.begin();
        const auto before = std::find_if(whole.entries.begin(), whole.entries.end(),
                                         [&](const RecordedEntry& e) { return e.index >= wait.call; }) -
                            whole.entries.begin();
        EXPECT_EQ(inputUpTo[static_cast<std::size_t>(held)], inputUpTo[static_cast<std::size_t>(before)])
            << "waiting at call " << wait.call;
        const int inputBefore = inputUpTo[static_cast<std::size_t>(before)];
        if (&wait != &seen.front() && inputBefore == inputBeforeLast) {
            ++quietWaits;
            quietWrites += wait.writes - (&wait)[-1].writes;
        }
        inputBeforeLast = inputBefore;
    }
    // The scripted host lets the input box's loop pass once a millisecond.
    EXPECT_GT(quietWaits, 3000);
    EXPECT_LE(quietWrites, 5);
}

// Whatever brought the input (a key the game asked for, a key or a move during a wait), it is in the
// file before the game waits again, so a program killed at any wait loses none of it; what came
// without input (the caret's blinks) is written about once a second. So for the desktop's recorder
// and for a network game's machine alike.
TEST(Recording, WhileTheGameWaitsItsFileHoldsEveryInputBefore) {
    struct Case {
        const char* name;
        RecordedOn record;
    };
    for (const Case& c : {Case{"desktop", DesktopRecorder}, Case{"network game", NetworkMachine}}) {
        SCOPED_TRACE(c.name);
        FileHoldsEveryInputBeforeEachWait(c.record);
    }
}

TEST(Recording, AReplayTakesNoInputFromItsHostButEsc) {
    BusyDesktop typing(-1);
    const PlayedRun played = PlayLogText(Recorded().log, true, &typing);
    EXPECT_EQ(played.report.end, PlaybackEnd::AsRecorded) << played.summary;

    BusyDesktop escaping(1000);
    const PlayedRun stopped = PlayLogText(Recorded().log, true, &escaping);
    EXPECT_EQ(stopped.report.end, PlaybackEnd::Stopped) << stopped.summary;
    EXPECT_LT(stopped.report.index, played.report.index);
    EXPECT_EQ(
        stopped.summary.find("le rejeu a été arrêté à l'indice " + std::to_string(stopped.report.index)), 0u)
        << stopped.summary;
}

} // namespace

} // namespace kovrel
