// Bad logs and bad command lines, given to both programs that replay (kovrel --replay, kovrel-replay
// --play): each ends with its status and one line on standard error, within bounded processor time
// and memory, and the line quotes nothing raw of the log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/temp_folder.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

// Processor seconds a run may take before it is stopped: far more than any of these needs.
constexpr rlim_t CpuSeconds = 30;
// A log is refused at 32 MiB; what a refusal reads stays within a few times that.
constexpr long MostKilobytes = 512 * 1024;

struct BoundedRun {
    int status = -1; // the exit status; -1 when a signal ended it (the processor limit among them)
    std::string out, err;
    long kilobytes = 0; // the largest resident size it reached
};

// Runs the program with its arguments from the game folder, without a display, under a limit of
// processor time, in the desktop's locale or the one given; its output lands in folder.
BoundedRun RunBounded(const std::vector<std::string>& arguments, const fs::path& folder,
                      const char* locale = nullptr) {
    const fs::path out = folder / "stdout", err = folder / "stderr";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit cpu{CpuSeconds, CpuSeconds};
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        if (locale != nullptr) ::setenv("LC_ALL", locale, 1);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(KOVREL_GAME_DIR) != 0)
            ::_exit(126);
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    BoundedRun run;
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.kilobytes = usage.ru_maxrss;
    run.out = FileText(out);
    run.err = FileText(err);
    return run;
}

const std::string Kovrel = std::string(KOVREL_GAME_DIR) + "/kovrel";
const std::string KovrelReplay = std::string(KOVREL_GAME_DIR) + "/kovrel-replay";
const std::string Header = "kovrel-recording 1\nprogram 3.0\nbuild b\ndata d\nseed 1\ninputs\n";

struct BadLog {
    const char* name;
    std::function<fs::path(const TempFolder& folder)> log; // makes the log, returns its path
    const char* says;
};

fs::path Written(const TempFolder& folder, const std::string& text) {
    folder.Write("game.kovrec", text);
    return folder.path / "game.kovrec";
}

const BadLog BadLogCases[] = {
    {"AFolder", [](const TempFolder& f) { return f.path; }, " : c'est un dossier"},
    {"NoFile", [](const TempFolder& f) { return f.path / "none.kovrec"; },
     " : aucun fichier ou dossier de ce nom"},
    {"AnEndlessDevice", [](const TempFolder&) { return fs::path("/dev/zero"); },
     " : larger than any recording (over 32 MiB)"},
    {"AFileTooLarge", [](const TempFolder& f) { return Written(f, Header + std::string(40 << 20, '\n')); },
     " : larger than any recording (over 32 MiB)"},
    {"AHugeStep", [](const TempFolder& f) { return Written(f, Header + "99999999999999 k 32\n"); },
     " : line 7: more host calls than a game makes"},
    {"AClockThatOverflows",
     [](const TempFolder& f) { return Written(f, Header + "0 c 4294967295\n0 c 4294967295\n0 e 0\n"); },
     " : line 8: the clock leaves its range"},
    {"AFormatWordWithADigit",
     [](const TempFolder& f) { return Written(f, "kovrel-recordingX1\n" + Header.substr(19)); },
     " : line 1: not a Kovrel recording"},
    {"ASeedWithoutAValue",
     [](const TempFolder& f) { return Written(f, "kovrel-recording 1\nprogram 3.0\nseed \ninputs\n"); },
     " : line 3: seed has no value"},
    {"AHugeWord",
     [](const TempFolder& f) { return Written(f, Header + "1 k " + std::string(30 << 20, '7') + "\n"); },
     " : line 7: '7777777777777777...' is not a number"},
    {"ControlBytes", [](const TempFolder& f) { return Written(f, Header + "1 k \x1b]0;x\x07\r\n"); },
     " : line 7: '?]0;x?' is not a number"},
};

class BadLogs : public ::testing::TestWithParam<BadLog> {};

TEST_P(BadLogs, EndBothProgramsInOneLine) {
    const BadLog& c = GetParam();
    TempFolder folder("bad-log");
    const fs::path log = c.log(folder);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{KovrelReplay, "--play", log}, {Kovrel, "--replay", log}}) {
        const BoundedRun run = RunBounded(command, folder.path);
        const std::string who = fs::path(command[0]).filename();
        EXPECT_EQ(run.status, 2) << who << ": " << run.err.substr(0, 300);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1)
            << who << ": " << run.err.substr(0, 300);
        EXPECT_EQ(run.err.rfind(who + " : ", 0), 0u) << run.err.substr(0, 300);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << who << ": " << run.err.substr(0, 300);
        EXPECT_LT(run.err.size(), 300u) << who;
        EXPECT_TRUE(
            std::none_of(run.err.begin(), run.err.end() - 1, [](char ch) { return ch < ' ' || ch == 127; }))
            << who << ": " << run.err.substr(0, 300);
        EXPECT_EQ(run.out, "") << who;
        EXPECT_LT(run.kilobytes, MostKilobytes) << who;
    }
}

INSTANTIATE_TEST_SUITE_P(Replay, BadLogs, ::testing::ValuesIn(BadLogCases), CaseName);

// The line is said in the desktop's language, the system's reason included.
TEST(Replay, ABadLogIsSaidInTheDesktopsLanguage) {
    TempFolder folder("bad-log-english");
    const BoundedRun run =
        RunBounded({Kovrel, "--replay", folder.path / "none.kovrec"}, folder.path, "en_GB.UTF-8");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "kovrel: cannot read " + (folder.path / "none.kovrec").string() + ": no such file or folder\n");
}

// Values that name nothing are wrong values, said before anything runs.
TEST(Replay, EmptyValuesAreRefusedInOneLine) {
    TempFolder folder("empty-values");
    const fs::path log = Written(folder, Header + "0 e 0\n");
    struct Case {
        std::vector<std::string> command;
        const char* says;
    };
    const Case cases[] = {
        {{Kovrel, "--replay", ""}, "kovrel : --replay : il faut un nom de fichier"},
        {{Kovrel, "--record="}, "kovrel : --record : il faut un nom de fichier"},
        {{KovrelReplay, "--play", ""}, "kovrel-replay: --play: the value is empty"},
        {{KovrelReplay, "--play", log, "--gif", ""}, "kovrel-replay: --gif: the value is empty"},
        {{KovrelReplay, "--play", log, "--frames", ""}, "kovrel-replay: --frames: the value is empty"},
        {{KovrelReplay, "--play", log, "--gif", "x.gif", "--from", ""},
         "kovrel-replay: --from: the value is empty"},
        {{KovrelReplay, "--dir", "", "script"}, "kovrel-replay: --dir: the value is empty"},
    };
    for (const Case& c : cases) {
        const BoundedRun run = RunBounded(c.command, folder.path);
        EXPECT_EQ(run.status, 2) << c.says << ": " << run.err;
        EXPECT_EQ(run.err.rfind(std::string(c.says) + "\n", 0), 0u) << run.err;
    }
}

// A wrong command line of kovrel-replay names the argument at fault and what is wrong with it; --help
// shows how to use it, in both of its forms.
TEST(Replay, ItsCommandLineNamesTheWrongArgument) {
    TempFolder folder("replay-command-line");
    const std::string log = Written(folder, Header + "0 e 0\n").string();
    struct Case {
        std::vector<std::string> command;
        const char* says;
    };
    const Case cases[] = {
        {{KovrelReplay, "--bogus", "script"}, "kovrel-replay: unknown option: --bogus"},
        {{KovrelReplay, "one", "two"}, "kovrel-replay: unexpected argument: two"},
        {{KovrelReplay, "script", "--seed"}, "kovrel-replay: --seed needs a value"},
        {{KovrelReplay, "--seed", "x", "script"},
         "kovrel-replay: --seed: “x” is not a number from 0 to 4294967295"},
        {{KovrelReplay, "--play"}, "kovrel-replay: --play needs a value"},
        {{KovrelReplay, "--play", log, "extra"}, "kovrel-replay: unexpected argument: extra"},
        {{KovrelReplay, "--play", log, "--bogus", "1"}, "kovrel-replay: unknown option: --bogus"},
        {{KovrelReplay, "--play", log, "--gif"}, "kovrel-replay: --gif needs a value"},
        {{KovrelReplay, "--play", log, "--lang", "en"},
         "kovrel-replay: --lang does not go with --play: a recording replays in its own language"},
        {{KovrelReplay, "--play", log, "--seed", "3"},
         "kovrel-replay: --seed does not go with --play: a recording replays with its own seed"},
    };
    for (const Case& c : cases) {
        const BoundedRun run = RunBounded(c.command, folder.path);
        EXPECT_EQ(run.status, 2) << c.says << ": " << run.err;
        EXPECT_EQ(run.err.rfind(std::string(c.says) + "\nusage: kovrel-replay ", 0), 0u) << run.err;
    }
    for (const std::vector<std::string>& help :
         {std::vector<std::string>{KovrelReplay, "--help"}, {KovrelReplay, "--play", log, "--help"}}) {
        const BoundedRun run = RunBounded(help, folder.path);
        EXPECT_EQ(run.status, 0) << help.back() << ": " << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind("usage: kovrel-replay [--seed N]", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("kovrel-replay --play LOG [--check]"), std::string::npos) << run.out;
    }
}

} // namespace

} // namespace kovrel
