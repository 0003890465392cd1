/*
 * Builds small folder trees and checks which one FindGameFolder picks: the program's own folder
 * first, then the installed one, and an empty path if neither holds a bgi folder. A last test
 * checks that ProgramFile finds the running test program.
 */
#include "program/game_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

// A scratch prefix: P/games holds the program, P/share/games/kovrel may hold the game's files.
struct Prefix {
    // Must stay the first member: the paths below are initialised from it, in order of
    // declaration.
    TempFolder temp{"game-folder"};
    fs::path programs = temp.path / "games";
    fs::path installed = temp.path / "share" / "games" / "kovrel";
    // Relative to the program's folder, so from P/games it leads to P/share/games/kovrel.
    const fs::path fromProgram = "../share/games/kovrel";

    Prefix() { fs::create_directories(programs); }
    static void GameFiles(const fs::path& folder) { fs::create_directories(folder / "bgi"); }
};

TEST(GameFolder, BesideTheProgramFirstThenTheInstalledDataFolder) {
    Prefix p;
    EXPECT_EQ(FindGameFolder(p.programs, p.fromProgram), fs::path()) << "no game files anywhere";

    Prefix::GameFiles(p.installed);
    // The expected path is canonical, so the result must have its .. steps resolved.
    EXPECT_EQ(FindGameFolder(p.programs, p.fromProgram), fs::canonical(p.installed));

    Prefix::GameFiles(p.programs); // a portable copy, or the build's game folder
    EXPECT_EQ(FindGameFolder(p.programs, p.fromProgram), fs::canonical(p.programs));
}

TEST(GameFolder, AFileNamedLikeTheDriverFolderIsNotTheGame) {
    Prefix p;
    fs::create_directories(p.installed);
    std::ofstream(p.installed / "bgi") << "not a folder";
    EXPECT_EQ(FindGameFolder(p.programs, p.fromProgram), fs::path());
    EXPECT_EQ(FindGameFolder({}, p.fromProgram), fs::path()) << "the program's place unknown";
}

TEST(GameFolder, TheProgramIsTheRunningFile) {
    const fs::path self = ProgramFile("kovrel_tests");
    EXPECT_EQ(self.filename(), "kovrel_tests");
    EXPECT_TRUE(fs::is_regular_file(self));
}

} // namespace

} // namespace kovrel
