// The kovrel-replay program itself: its command line, exit statuses and output folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/mini_json.h"
#include "support/replay_runner.h"
#include "support/temp_folder.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

// Runs the built kovrel-replay through the shell and checks what a caller sees: its exit status,
// its messages and the files it leaves. Each test starts from a new root folder; Replay writes the
// script there, runs the tool and loads standard error into err, while Drive supplies the options
// that point the tool's directories into root. Every call to Replay overwrites the script, the
// captured output and err, so a test checks them before it calls again.
class ReplayTool : public ::testing::Test {
  protected:
    fs::path root, run, out;

    void SetUp() override {
        root = fs::temp_directory_path() / ("kovrel-replay-tool-" + std::to_string(::getpid()));
        fs::remove_all(root);
        run = root / "run";
        // Only named here, not created: the files expected in it show that the tool makes the
        // folder itself.
        out = root / "out";
        fs::create_directories(run);
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs the tool on the script with the given options; stderr lands in err.
    int Replay(const std::string& script, const std::string& options = "") {
        // The temporary stream closes at the end of this statement, so the script is whole on disk
        // before the tool reads it.
        std::ofstream(root / "script.txt") << script;
        // options goes in unquoted so that the shell splits it; a path inside it needs its own
        // quotes, as Drive gives.
        const std::string command = std::string("'") + KOVREL_GAME_DIR + "/kovrel-replay' " + options + " '" +
                                    (root / "script.txt").string() + "' > '" + (root / "stdout").string() +
                                    "' 2> '" + (root / "stderr").string() + "'";
        const int status = std::system(command.c_str());
        err = FileText(root / "stderr");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Drive() const { return "--dir '" + run.string() + "' --root '" + root.string() + "'"; }

    std::string err;
};

TEST_F(ReplayTool, UnreadableScriptsAndCommandLinesGiveTwo) {
    EXPECT_EQ(Replay("await title\nclick 1 2 3 4\n", Drive()), 2);
    EXPECT_NE(err.find("line 2"), std::string::npos) << err;
    EXPECT_EQ(Replay("await title\n", "--seed many"), 2);
    // The script path follows the options, so --out takes it as its value and no script is left.
    EXPECT_EQ(Replay("await title\n", "--out"), 2);
    const int status = std::system(
        (std::string("'") + KOVREL_GAME_DIR + "/kovrel-replay' /nonexistent/s 2>/dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST_F(ReplayTool, TheScriptRunningOutStopsTheProgramAndTheFilesGoToOut) {
    EXPECT_EQ(Replay("await title\ntext title.txt\nstate title.json\n",
                     Drive() + " --seed 3 --out '" + out.string() + "'"),
              3);
    EXPECT_NE(FileText(out / "title.txt").find("Toutes vos suggestions sont les bienvenues !"),
              std::string::npos);
    const auto state = ParseJson(FileText(out / "title.json"));
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ((*state)["wait"].text, "title");
    EXPECT_EQ((*state)["video"].text, "text");
}

TEST_F(ReplayTool, TheRootAndDirectoryOptionsPlaceTheDriverSearch) {
    fs::create_directories(root / "tp" / "bgi");
    std::ofstream(root / "tp" / "bgi" / "EGAVGA.BGI") << "driver";
    EXPECT_EQ(Replay(std::string("await title\nkey Enter\n") + QuitFromMainMenu, Drive()), 0) << err;
    // Only the driver is gone between the two runs; the options are the same.
    fs::remove_all(root / "tp");
    // Without a driver the program ends in text mode, and the await for the menu finds nothing.
    EXPECT_EQ(Replay("await title\nkey Enter\nawait menu:Menu principal\n", Drive()), 4);
    EXPECT_NE(err.find("menu:Menu principal"), std::string::npos) << err;
    EXPECT_NE(FileText(root / "stdout").find("Cherchez les fichiers .BGI"), std::string::npos);
}

} // namespace

} // namespace kovrel
