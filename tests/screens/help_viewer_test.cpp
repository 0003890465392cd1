#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "screens/help_viewer.h"
#include "support/dialog_harness.h"
#include "support/screen_text.h"
#include "support/temp_folder.h"

namespace kovrel {

namespace {

constexpr int TextX = 98;
constexpr int TextY = 120;
constexpr int LineStep = 9;

std::string HelpLine(int line) {
    return ScreenLine(TextX, TextY + line * LineStep, LightGreen);
}

// Opens the viewer on the files of the folder; the script answers it.
// Keys typed before it opens may be put in the buffer.
DialogRun RunViewer(const TempFolder& folder, HelpKind kind, const std::string& script,
                    bool* keyLeft = nullptr, const std::string& typedBefore = "") {
    return RunDialog(script, [&] {
        SetDosCurrentDirectory(folder.path);
        for (const char c : typedBefore) PushCharacter(static_cast<std::uint8_t>(c));
        HelpViewer(kind);
        if (keyLeft) *keyLeft = KeyPressed();
    });
}

TEST(HelpViewer, LineEndsAndEndOfText) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines; // the first lines of the window
    };
    const std::vector<Case> cases = {
        {"CR LF", "Un\r\nDeux\r\n", {"Un", "Deux", ""}},
        {"CR alone", "Un\rDeux", {"Un", "Deux", ""}},
        {"LF alone stays on the line", "Un\nDeux\n", {"UnDeux", ""}},
        {"empty line", "Un\r\n\r\nTrois", {"Un", "", "Trois"}},
        {"byte 26 ends the text", std::string("Un\r\nDe\x1aux\r\nTrois"), {"Un", "De", ""}},
        {"empty file", "", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("help");
        folder.Write("Aide.txt", c.text);
        const DialogRun run = RunViewer(folder, HelpTurn, "await key:help\nkey Space");
        ASSERT_EQ(run.status, 0);
        for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(HelpLine(static_cast<int>(i)), c.lines[i]);
        // The frame and the title are there whatever the text.
        EXPECT_EQ(ScreenLine(256, 100, LightCyan), "AIDE POUR KOVREL");
        EXPECT_EQ(PixelAt(run.after, 80, 200), Red);
        EXPECT_EQ(PixelAt(run.after, 81, 200), Red);
        EXPECT_EQ(PixelAt(run.after, 559, 399), Red);
        EXPECT_EQ(PixelAt(run.after, 300, 390), Black);
    }
}

TEST(HelpViewer, EveryLineStartsAt98) {
    TempFolder folder("help");
    folder.Write("Aide.txt", "Abc\r\nXy");
    ASSERT_EQ(RunViewer(folder, HelpTurn, "await key:help\nkey Space").status, 0);
    EXPECT_EQ(ScreenText(90, TextY, 4, LightGreen), " Abc");
    EXPECT_EQ(ScreenText(90, TextY + LineStep, 3, LightGreen), " Xy");
}

// What lies below the screen is never drawn, however much there is: forty lines, the last ones on the
// screen below the window, then a gigabyte of one endless line (a sparse file, no disk taken). Drawn
// whole, it held the viewer up for most of a minute.
TEST(HelpViewer, TextFarBelowTheScreenIsLeftUndrawn) {
    TempFolder folder("help");
    std::string text;
    for (int i = 0; i < 40; ++i) text += "Ligne " + std::to_string(i + 1) + "\r\n";
    folder.Write("Aide.txt", text);
    std::filesystem::resize_file(folder.path / "Aide.txt", std::uintmax_t{1} << 30);
    const DialogRun run = RunViewer(folder, HelpTurn, "await key:help\nkey Space");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(HelpLine(0), "Ligne 1");
    EXPECT_EQ(HelpLine(30), "Ligne 31"); // the window's last line, at row 390
}

// A text is read no further than its first 64 KiB: after one endless line, what stands a gigabyte on
// is not shown (read whole, it would be the window's second line).
TEST(HelpViewer, TextBeyondItsFirst64KiBIsNotRead) {
    TempFolder folder("help");
    folder.Write("Aide.txt", "Ligne 1");
    const std::filesystem::path file = folder.path / "Aide.txt";
    std::filesystem::resize_file(file, std::uintmax_t{1} << 30);
    std::FILE* end = std::fopen(file.c_str(), "ab");
    ASSERT_NE(end, nullptr);
    std::fputs("\r\nFin", end);
    std::fclose(end);
    ASSERT_EQ(RunViewer(folder, HelpTurn, "await key:help\nkey Space").status, 0);
    EXPECT_EQ(HelpLine(0), "Ligne 1");
    EXPECT_EQ(HelpLine(1), "");
}

TEST(HelpViewer, KindChoosesTheFile) {
    struct Case {
        HelpKind kind;
        const char* shown;
    };
    const Case cases[] = {{HelpTurn, "tour"},
                          {HelpMainMenu, "menu"},
                          {HelpStartOptions, "options"},
                          {static_cast<HelpKind>(5), "tour"},
                          {static_cast<HelpKind>(-1), "tour"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempFolder folder("help");
        folder.Write("Aide.txt", "tour");
        folder.Write("AideMenu.txt", "menu");
        folder.Write("AideOptJ.txt", "options");
        ASSERT_EQ(RunViewer(folder, c.kind, "await key:help\nkey Space").status, 0);
        EXPECT_EQ(HelpLine(0), c.shown);
    }
}

TEST(HelpViewer, WaitsForOneWholeKeyAndDiscardsWaitingOnes) {
    TempFolder folder("help");
    folder.Write("Aide.txt", "x");
    bool keyLeft = true;
    // The keys typed before it opens are gone; an extended key is read whole.
    const DialogRun run = RunViewer(folder, HelpTurn, "await key:help\nkey F1", &keyLeft, "ab");
    ASSERT_EQ(run.status, 0);
    EXPECT_FALSE(keyLeft);
}

TEST(HelpViewer, MissingFileSaysSoAndReturnsWithoutWaiting) {
    TempFolder folder("help");
    folder.Write("AideMenu.txt", "menu");
    // Only the message box's Enter: a viewer that then waited for a key would still be open.
    const DialogRun run = RunViewer(folder, HelpTurn, "await message:Erreur\ndump box.bin\nkey Enter");
    ASSERT_EQ(run.status, 0);
    EXPECT_FALSE(run.Dump("box.bin").empty());
    EXPECT_EQ(ScreenLine(256, 100, LightCyan), "AIDE POUR KOVREL");
    EXPECT_EQ(HelpLine(0), "");
}

TEST(ShippedHelp, EachTextFitsTheWindow) {
    for (const char* name : {"Aide.txt", "AideMenu.txt", "AideOptJ.txt"}) {
        SCOPED_TRACE(name);
        const std::string text = FileText(std::string(KOVREL_SOURCE_DIR "/data/") + name);
        ASSERT_FALSE(text.empty());
        int lines = 0;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find("\r\n", start);
            ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
            const std::string line = text.substr(start, end - start);
            EXPECT_LE(line.size(), 57u) << line;
            EXPECT_EQ(line.find_first_of("\r\n\x1a"), std::string::npos) << line;
            ++lines;
            start = end + 2;
        }
        EXPECT_LE(lines, 31);
    }
}

} // namespace

} // namespace kovrel
