// The desktop program's settings file: where it is, what it reads and sets aside, what it writes, and
// a launch that starts with what the one before it kept.
#include "program/settings_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "game/startup.h"
#include "platform/cp437.h"
#include "records/records.h"
#include "support/environment.h"
#include "support/replay_runner.h"
#include "support/temp_folder.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

const std::string Line = "players=3 rounds=2 cumulate=1 credits=1 position=0 terrain=1 targets=1 "
                         "intelligence=0 sacrifice=1 humans=11111111 "
                         "names=Hélène,Joueur%202,Joueur%203,Joueur%204,Joueur%205,Joueur%206,Joueur%207,"
                         "Joueur%208";

TEST(SettingsFile, TheUsersConfigurationFolderOrItsDefault) {
    struct Case {
        const char* configHome;
        const char* home;
        fs::path file;
    };
    const Case cases[] = {
        {"/conf/me", "/home/me", "/conf/me/kovrel/settings"},
        {nullptr, "/home/me", "/home/me/.config/kovrel/settings"},
        {"relative/path", "/home/me", "/home/me/.config/kovrel/settings"},
        {"", "/home/me", "/home/me/.config/kovrel/settings"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        Environment config("XDG_CONFIG_HOME", c.configHome);
        Environment home("HOME", c.home);
        EXPECT_EQ(SettingsFile(), c.file) << (c.configHome ? c.configHome : "(unset)");
    }
}

TEST(SettingsFile, WhatIsWrittenIsReadBack) {
    ScratchFolder folder("settings-file");
    const fs::path file = folder.path / "new" / "kovrel" / "settings";
    ASSERT_TRUE(SaveSettingsFile(file, Line));
    EXPECT_EQ(FileText(file), "kovrel-settings 1\n" + Line + "\n");
    const auto read = LoadSettingsFile(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(SettingsText(*read), Line);
    EXPECT_FALSE(fs::exists(file.string() + ".new"));
}

// Two games open at once keep their settings into one file: neither's save fails for the other's, and
// the file is always one game's whole text, never one written over the other.
TEST(SettingsFile, TwoGamesSavingAtOnceEachWriteAWholeFile) {
    ScratchFolder folder("settings-together");
    const fs::path file = folder.path / "settings";
    const std::string shorter = Line.substr(0, Line.find(" names="));
    const std::string texts[] = {"kovrel-settings 1\n" + Line + "\n", "kovrel-settings 1\n" + shorter + "\n"};
    std::atomic<int> failed = 0, torn = 0;
    const auto game = [&](const std::string& line) {
        for (int i = 0; i < 300; ++i) {
            if (!SaveSettingsFile(file, line)) ++failed;
            const std::string now = FileText(file);
            if (now != texts[0] && now != texts[1]) ++torn;
        }
    };
    std::thread first(game, Line), second(game, shorter);
    first.join();
    second.join();
    EXPECT_EQ(failed, 0) << "saves that failed";
    EXPECT_EQ(torn, 0) << "files that were neither game's text";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1)
        << "a save leaves only the settings file";
}

// Whatever cannot be read as ours is set aside with one line, and the game starts from its defaults.
TEST(SettingsFile, AFileThatIsNotOursIsSetAside) {
    struct Case {
        const char* name;
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {"foreign", "[kovrel]\nplayers=3\n", "ce n'est pas un fichier de réglages de Kovrel"},
        {"empty", "", "ce n'est pas un fichier de réglages de Kovrel"},
        {"cut", "kovrel-settings 1\n" + Line, "il doit tenir en deux lignes"},
        {"longer", "kovrel-settings 1\n" + Line + "\nmore\n", "il doit tenir en deux lignes"},
        {"bad value", "kovrel-settings 1\nplayers=12" + Line.substr(9) + "\n", "« players »"},
        {"huge", "kovrel-settings 1\n" + std::string(10000, 'x') + "\n", "trop long"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder("settings-aside");
        const fs::path file = folder.path / "settings";
        folder.Write("settings", c.text);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadSettingsFile(file)) << c.name;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Lines(said).size(), 1u) << c.name << ": " << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.name << ": " << said;
        EXPECT_NE(said.find("mis de côté dans " + file.string() + ".broken"), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(file)) << c.name;
        EXPECT_EQ(FileText(file.string() + ".broken"), c.text) << c.name;
    }
    ScratchFolder folder("settings-none");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadSettingsFile(folder.path / "settings"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no file is no news";
}

// What is not a plain file is never opened: a named pipe would hold the program before its window until
// something wrote into it. A writer stands by all the same, so that a reader that opens it gets
// settings rather than hanging the test.
TEST(SettingsFile, ANamedPipeIsSetAsideUnread) {
    ScratchFolder folder("settings-pipe");
    const fs::path file = folder.path / "settings";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    std::atomic<bool> done = false;
    std::thread writer([&] {
        const std::string text = "kovrel-settings 1\n" + Line + "\n";
        while (!done) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) {
                std::this_thread::yield();
                continue;
            }
            EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            ::close(fd);
            return;
        }
    });
    testing::internal::CaptureStderr();
    const auto read = LoadSettingsFile(file);
    const std::string said = testing::internal::GetCapturedStderr();
    done = true;
    writer.join();
    EXPECT_FALSE(read) << "the pipe was read";
    EXPECT_NE(said.find("ce n'est pas un fichier de réglages de Kovrel ; mis de côté"), std::string::npos)
        << said;
    EXPECT_EQ(fs::status(file.string() + ".broken").type(), fs::file_type::fifo);
}

// Each launch keeps the settings when they change; the next starts with them, unless fresh.
TEST(SettingsFile, ALaunchStartsWithWhatTheLastOneKept) {
    ScratchFolder folder("settings-launch");
    const fs::path file = folder.path / "kovrel" / "settings";
    const auto launch = [&](bool fresh, const std::string& script) {
        std::string noted = StartWithKeptSettings(file, fresh);
        EXPECT_EQ(RunReplay(script), 0);
        KeepChangedSettings(file);
        SetSettingsAtStart({});
        return noted;
    };
    const std::string toMenu = std::string("key Space\n") + QuitFromMainMenu;
    EXPECT_EQ(launch(false, toMenu), "") << "the first launch, with the defaults";
    EXPECT_FALSE(fs::exists(file)) << "nothing changed, nothing written";

    launch(false, RenameFirstPlayer("Zoé", false));
    const std::string kept = FileText(file);
    EXPECT_NE(kept.find("names=Zoé,"), std::string::npos) << kept;

    EXPECT_NE(launch(false, toMenu).find("names=Zoé,"), std::string::npos) << "what the recording notes";
    EXPECT_EQ(Players[0].name, Dos("Zoé"));

    EXPECT_EQ(launch(true, toMenu), "");
    EXPECT_EQ(Players[0].name, "Joueur 1") << "--fresh";
    EXPECT_EQ(FileText(file), kept) << "a fresh start that changed nothing keeps the file";
}

} // namespace

} // namespace kovrel
