/*
 * Starts the game the way the program does, through PrepareGame or a replayed key script, and
 * checks the effects on global state: the DOS current directory, the sound setting and the report
 * of the graphics driver search.
 */
#include "program/launch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "game/startup.h"
#include "platform/dos.h"
#include "records/records.h"
#include "support/replay_runner.h"
#include "support/temp_folder.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

TEST(Launch, TheGameFolderIsTheDosCurrentDirectory) {
    TempFolder folder("launch-dir");
    folder.Write("Aide.txt", "aide");
    ProgramOptions options;
    options.dir = folder.path.string();
    // With --dir given, that folder must win over the program path passed beside it, which leads
    // nowhere.
    PrepareGame(options, ChosenGameFolder(options, "/nowhere/kovrel"));
    EXPECT_TRUE(FileExists("Aide.txt"));
    // The file was written as Aide.txt, so the search has to ignore case and accept a DOS
    // backslash path.
    EXPECT_TRUE(FindFirst(".\\*.TXT", FaArchive));
}

// The game sets the sound on in its initialisation; started muted it is off when the first menu shows.
TEST(Launch, MutedTheGameStartsWithTheSoundOff) {
    const std::string script = std::string("key Space\nawait menu:Menu principal\n") + QuitFromMainMenu;
    // Muted runs first, so the second round also shows that PrepareGame lifts an earlier mute.
    for (const bool mute : {true, false}) {
        ProgramOptions options;
        options.mute = mute;
        PrepareGame(options, {});
        Options.soundOn = 7; // neither value: the initialisation must set it
        EXPECT_EQ(RunReplay(script), 0);
        EXPECT_EQ(Options.soundOn, mute ? 0 : 1) << (mute ? "--mute" : "without --mute");
    }
}

TEST(Launch, TheReportOfAFailedSearchStartsWithTheSearch) {
    TempFolder drive("launch-report");
    // The game runs one level below the drive's root, so that ..\bgi and \tp\bgi are both looked
    // for inside the empty scratch folder.
    fs::create_directories(drive.path / "run");
    EXPECT_EQ(RunReplay("key Space\n", {.dir = drive.path / "run", .root = drive.path}), 0);
    // The places appear as DOS paths, with no trace of the scratch folder's real location.
    EXPECT_EQ(DriverSearchReport(), "Recherche des fichiers graphiques...\n"
                                    "\n"
                                    "Recherche dans :\n"
                                    "\\tp\\bgi\n"
                                    "\\outils\\tp\\bgi\n"
                                    ".\\bgi\n"
                                    "..\\bgi\n"
                                    "..\\graphics\n"
                                    ".\\graphics\n"
                                    ".\n"
                                    "..\n"
                                    "Fichiers graphiques touvés nulle part ! Dommage !\n"
                                    "Cherchez les fichiers .BGI\n");
}

} // namespace

} // namespace kovrel
