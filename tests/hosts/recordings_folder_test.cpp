// The folder where the window keeps the games it recorded: where it is, the dated names, the last ten.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>

#include "hosts/record/recordings_folder.h"
#include "support/temp_folder.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the life of the object, then puts the old value back.
struct Environment {
    std::string name;
    std::optional<std::string> old;
    Environment(std::string n, const char* value) : name(std::move(n)) {
        if (const char* v = std::getenv(name.c_str())) old = v;
        value ? ::setenv(name.c_str(), value, 1) : ::unsetenv(name.c_str());
    }
    ~Environment() { old ? ::setenv(name.c_str(), old->c_str(), 1) : ::unsetenv(name.c_str()); }
};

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

TEST(RecordingsFolder, DatedNamesAreUniqueAndOnlyTheLastTenAreKept) {
    TempFolder folder("recordings");
    Environment zone("TZ", "UTC");
    ::tzset();
    const std::time_t when = 1798000000; // 2026-12-23 04:26:40 UTC
    const fs::path first = DatedRecordingPath(folder.path, when);
    EXPECT_EQ(first.filename(), "2026-12-23_04-26-40.kovrec");
    folder.Write(first.filename(), "x");
    EXPECT_EQ(DatedRecordingPath(folder.path, when).filename(), "2026-12-23_04-26-40-2.kovrec");

    for (int i = 1; i <= 12; ++i)
        folder.Write(DatedRecordingPath(folder.path, when + i * 60).filename(), "x");
    folder.Write("mine.kovrec", "kept");
    folder.Write("2026-12-23_notes.txt", "kept");
    KeepLatestRecordings(folder.path);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.path)) left.insert(entry.path().filename());
    EXPECT_EQ(left.size(), 12u);
    EXPECT_TRUE(left.contains("mine.kovrec") && left.contains("2026-12-23_notes.txt"));
    EXPECT_FALSE(left.contains("2026-12-23_04-26-40.kovrec"));
    EXPECT_FALSE(left.contains("2026-12-23_04-28-40.kovrec")); // the third oldest
    EXPECT_TRUE(left.contains("2026-12-23_04-29-40.kovrec"));
    EXPECT_TRUE(left.contains("2026-12-23_04-38-40.kovrec")); // the newest
}

} // namespace

} // namespace kovrel
