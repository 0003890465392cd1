#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/dos.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

// A small drive: root/tp/BGI/GRAPH.bgi, root/game/data.1, root/game/sub/, root/empty/.
class DosFiles : public ::testing::Test {
  protected:
    fs::path root;

    void SetUp() override {
        root = fs::temp_directory_path() / ("kovrel-dos-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "tp" / "BGI");
        fs::create_directories(root / "game" / "sub");
        fs::create_directories(root / "empty");
        std::ofstream(root / "tp" / "BGI" / "GRAPH.bgi") << "x";
        const std::ofstream emptyPicture(root / "game" / "data.1");
        SetDosRoot(root);
        SetDosCurrentDirectory(root / "game" / "sub");
    }
    void TearDown() override {
        SetDosRoot("/");
        SetDosCurrentDirectory({});
        fs::remove_all(root);
    }
};

} // namespace

TEST_F(DosFiles, FindFirstFollowsDosPaths) {
    struct Case {
        const char* pattern;
        bool found;
    };
    const Case cases[] = {
        {"\\tp\\bgi\\*.BGI", true},       // from the root, directories and names in any case
        {"\\TP\\BGI\\graph.*", true},     //
        {"\\tp\\bgi\\*.CHR", false},      // another extension
        {"..\\data.?", true},             // relative to the current directory
        {"..\\*.BGI", false},             //
        {"..\\..\\tp\\bgi\\*.BGI", true}, //
        {".\\*.BGI", false},              // the current directory is empty
        {"\\empty\\*.*", false},          // an empty directory
        {"\\missing\\*.BGI", false},      // no such directory
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindFirst(c.pattern, FaArchive), c.found) << c.pattern;
    }
    // Directories are not ordinary files: a pattern that only the sub-directory matches finds nothing.
    EXPECT_FALSE(FindFirst("..\\s*", FaArchive));
}

TEST_F(DosFiles, FileExistsOnlyForFilesThatOpen) {
    EXPECT_TRUE(FileExists("..\\data.1")); // empty files exist too
    EXPECT_TRUE(FileExists("\\TP\\BGI\\GRAPH.BGI"));
    EXPECT_FALSE(FileExists("..\\data.2"));
    EXPECT_FALSE(FileExists("\\tp")); // a directory is not a file
}

TEST(Dos, HaltUnwindsWithItsExitCode) {
    try {
        Halt(3);
        FAIL() << "Halt returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 3);
    }
}

} // namespace kovrel
