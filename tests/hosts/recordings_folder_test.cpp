// The files games are recorded into: where the window keeps them, their dated names, the last ten
// finished ones kept while other games run, and what --record may write over.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hosts/record/recorder.h"
#include "hosts/record/recordings_folder.h"
#include "support/case_name.h"
#include "support/environment.h"
#include "support/recording_runner.h"
#include "support/temp_folder.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

// Names in UTC, whatever the machine's zone.
struct Utc {
    Environment zone{"TZ", "UTC"};
    Utc() { ::tzset(); }
    ~Utc() { ::tzset(); }
};

constexpr std::time_t When = 1798000000; // 2026-12-23 04:26:40 UTC
constexpr const char* WhenName = "2026-12-23_04-26-40";

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// A short real game's log, title to main menu, with its seed made the one given.
std::string GameLog(std::uint32_t seed) {
    static const std::string log = RecordScript("await title\nkey x\n" + std::string(QuitFromMainMenu)).log;
    Recording recording;
    std::string error;
    EXPECT_TRUE(ReadRecording(log, recording, error)) << error;
    recording.header.seed = seed;
    return RecordingText(recording);
}

// Writes a log into an open file a line at a time, as a game does over its wait points.
void WriteByLines(int fd, const std::string& log) {
    const LogWriter write = FileLogWriter(fd);
    for (const std::string& line : Lines(log)) ASSERT_TRUE(write(line + "\n"));
}

// The log in a file reads whole, and is the one given.
void ExpectLog(const fs::path& path, const std::string& log) {
    const std::string text = FileText(path);
    Recording recording;
    std::string error;
    EXPECT_TRUE(ReadRecording(text, recording, error)) << path << ": " << error;
    EXPECT_TRUE(recording.complete) << path;
    EXPECT_EQ(text, log) << path;
}

mode_t FileMode(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 0777;
}

TEST(RecordingsFolder, TheUsersDataFolderOrItsDefault) {
    struct Case {
        const char* dataHome;
        const char* home;
        fs::path folder;
    };
    const Case cases[] = {
        {"/data/me", "/home/me", "/data/me/kovrel/recordings"},
        {nullptr, "/home/me", "/home/me/.local/share/kovrel/recordings"},
        {"relative/path", "/home/me", "/home/me/.local/share/kovrel/recordings"},
        {"", "/home/me", "/home/me/.local/share/kovrel/recordings"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        Environment data("XDG_DATA_HOME", c.dataHome);
        Environment home("HOME", c.home);
        EXPECT_EQ(RecordingsFolder(), c.folder) << (c.dataHome ? c.dataHome : "(unset)");
    }
}

// Twelve games in one second: "-10" comes after "-9", so the two oldest go, not the newest.
TEST(RecordingsFolder, DatedNamesAreUniqueAndTheLastTenAreKeptInTheirOrder) {
    TempFolder folder("recordings");
    Utc utc;
    const mode_t mask = ::umask(022);
    for (int i = 1; i <= 12; ++i) {
        const RecordingFile file = CreateDatedRecording(folder.path, When);
        ASSERT_GE(file.fd, 0) << file.problem;
        EXPECT_EQ(file.path.filename(),
                  std::string(WhenName) + (i > 1 ? "-" + std::to_string(i) : "") + ".kovrec");
        EXPECT_EQ(FileMode(file.path), 0644u); // as the umask has it
    }
    ::umask(mask);
    const std::set<std::string> others = {"mine.kovrec", "2026-12-23_notes.txt",
                                          "2026-12-23_04-26-40 (copie).kovrec",
                                          "2026-12-23_04-26-40-02.kovrec"};
    for (const std::string& name : others) folder.Write(name, "kept");
    KeepLatestRecordings(folder.path);
    std::set<std::string> expected = others;
    for (int i = 3; i <= 12; ++i)
        expected.insert(std::string(WhenName) + "-" + std::to_string(i) + ".kovrec");
    EXPECT_EQ(Names(folder.path), expected);
}

// Three games begun in the same second, each in a process of its own, each writing a line at a time.
TEST(RecordingsFolder, GamesBegunTogetherEachHaveTheirOwnFile) {
    TempFolder folder("recordings-together");
    Utc utc;
    const std::string logs[] = {GameLog(1), GameLog(2), GameLog(3)};
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> games;
    for (const std::string& log : logs) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(go[1]);
            char start = 0;
            const bool started = ::read(go[0], &start, 1) == 0; // all at once, when the pipe closes
            RecordingFile file = CreateDatedRecording(folder.path, When);
            if (!started || file.fd < 0) ::_exit(1);
            KeepLatestRecordings(folder.path);
            WriteByLines(file.fd, log);
            ::_exit(0);
        }
        games.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (const pid_t pid : games) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(Names(folder.path).size(), 3u);
    std::multiset<std::string> found, expected(std::begin(logs), std::end(logs));
    for (const std::string& name : Names(folder.path)) found.insert(FileText(folder.path / name));
    EXPECT_EQ(found, expected);
    for (const std::string& name : Names(folder.path))
        ExpectLog(folder.path / name, FileText(folder.path / name));
}

// A game goes on in one window while twelve short ones are played in another: it is never removed.
// Each new game keeps the ten newest finished ones besides those still running (itself among them),
// so the last leaves eleven finished games and the one that runs on.
TEST(RecordingsFolder, AGameStillRunningIsNeverRemoved) {
    TempFolder folder("recordings-running");
    Utc utc;
    RecordingFile running = CreateDatedRecording(folder.path, When);
    ASSERT_GE(running.fd, 0) << running.problem;
    const std::string runningLog = GameLog(100);
    const std::size_t half = runningLog.size() / 2;
    ASSERT_TRUE(FileLogWriter(running.fd)(runningLog.substr(0, half)));
    std::vector<std::string> games;
    for (int i = 1; i <= 12; ++i) {
        const RecordingFile game = CreateDatedRecording(folder.path, When + 60 * i);
        ASSERT_GE(game.fd, 0) << game.problem;
        KeepLatestRecordings(folder.path);
        WriteByLines(game.fd, GameLog(static_cast<std::uint32_t>(i)));
        games.push_back(game.path.filename());
    }
    ASSERT_TRUE(FileLogWriter(running.fd)(runningLog.substr(half)));
    const fs::path runningPath = running.path;
    running = RecordingFile{};
    std::set<std::string> expected(games.begin() + 1, games.end());
    expected.insert(runningPath.filename());
    EXPECT_EQ(Names(folder.path), expected);
    ExpectLog(runningPath, runningLog);
    for (std::size_t i = 1; i < games.size(); ++i)
        ExpectLog(folder.path / games[i], GameLog(static_cast<std::uint32_t>(i + 1)));

    // Once it has ended it counts like the others: the oldest finished beyond ten goes.
    KeepLatestRecordings(folder.path);
    EXPECT_FALSE(fs::exists(runningPath));
}

struct NamedCase {
    const char* name;
    const char* file; // in a fresh folder
    std::function<void(const fs::path& file)> setUp;
    const char* problem; // empty: the file is recorded into
    const char* leftAs;  // what the file (or what its link names) holds after a refusal
};

const NamedCase NamedCases[] = {
    {"ANewFile", "game.kovrec", [](const fs::path&) {}, "", ""},
    {"AnEarlierRecording", "game.kovrec",
     [](const fs::path& f) { std::ofstream(f) << "kovrel-recording 1\nprogram 3.0\n"; }, "", ""},
    {"AnEmptyFile", "game.kovrec", [](const fs::path& f) { std::ofstream{f}; }, "", ""},
    {"AnotherFile", "game.kovrec", [](const fs::path& f) { std::ofstream(f) << "mes notes\n"; },
     "existe et n'est pas un enregistrement de Kovrel", "mes notes\n"},
    {"ALinkToARecording", "game.kovrec",
     [](const fs::path& f) {
         std::ofstream(f.string() + ".target") << "kovrel-recording 1\n";
         fs::create_symlink(f.string() + ".target", f);
     },
     "est un lien symbolique", "kovrel-recording 1\n"},
    {"ALinkToNothing", "game.kovrec",
     [](const fs::path& f) { fs::create_symlink(f.string() + ".target", f); }, "est un lien symbolique", ""},
    {"AFolder", "game.kovrec", [](const fs::path& f) { fs::create_directory(f); }, "est un dossier", ""},
    {"ANamedPipe", "game.kovrec", [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); },
     "n'est pas un fichier ordinaire", ""},
    {"IntoAMissingFolder", "none/game.kovrec", [](const fs::path&) {},
     " : aucun fichier ou dossier de ce nom", ""},
};

class NamedRecording : public ::testing::TestWithParam<NamedCase> {};

TEST_P(NamedRecording, IsWrittenOnlyOverAnEarlierRecording) {
    const NamedCase& c = GetParam();
    TempFolder folder("named-recording");
    const fs::path file = folder.path / c.file;
    c.setUp(file);
    std::error_code ec;
    const bool existed = fs::exists(fs::symlink_status(file, ec));
    const mode_t mask = ::umask(027);
    RecordingFile opened = OpenNamedRecording(file);
    ::umask(mask);
    if (*c.problem == '\0') {
        ASSERT_GE(opened.fd, 0) << opened.problem;
        EXPECT_EQ(fs::file_size(file), 0u); // what was there is written over
        ASSERT_TRUE(FileLogWriter(opened.fd)("kovrel-recording 1\n"));
        if (!existed) {
            EXPECT_EQ(FileMode(file), 0640u); // as the umask has it
        }
        // A second game may not take it while the first writes it.
        const RecordingFile second = OpenNamedRecording(file);
        EXPECT_EQ(second.fd, -1);
        EXPECT_NE(second.problem.find("est en cours d'enregistrement par une autre partie"),
                  std::string::npos)
            << second.problem;
        return;
    }
    EXPECT_EQ(opened.fd, -1);
    EXPECT_NE(opened.problem.find(c.problem), std::string::npos) << opened.problem;
    EXPECT_EQ(opened.problem.find('\n'), std::string::npos);
    if (*c.leftAs != '\0') {
        EXPECT_EQ(FileText(file), c.leftAs);
    }
    EXPECT_FALSE(fs::exists(folder.path / "game.kovrec.target") && *c.leftAs == '\0'); // no link followed
}

INSTANTIATE_TEST_SUITE_P(RecordingsFolder, NamedRecording, ::testing::ValuesIn(NamedCases), CaseName);

} // namespace

} // namespace kovrel
