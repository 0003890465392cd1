/*
 * Checks the script host by giving it short scripts and looking at what the program under them
 * saw, what status came back and what files were written. The program is usually a lambda that
 * calls the same platform functions as the game (WaitPoint, KeyPressed, MouseStatus, FlightStep)
 * and notes what it reads in captured variables. The host acts while the program is inside such
 * calls, so where a lambda calls them decides when a key, a click or the end of the run reaches
 * it. Time is virtual, which lets the tests expect exact milliseconds and step counts.
 */
#include "hosts/script/script_host.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/video.h"
#include "records/records.h"
#include "support/mini_json.h"
#include "support/replay_runner.h"
#include "support/screen_text.h"
#include "support/temp_folder.h"
#include "ui/mouse.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

// Sends what shot, dump, text and state write into the given folder and leaves the other options
// at their defaults.
ReplayOptions WritingTo(const fs::path& out) {
    ReplayOptions options;
    options.out = out;
    return options;
}

// Leaves the end of the run to the script: the program goes on passing wait points and never
// returns a status of its own. Being noreturn, it can also close a lambda declared to return int
// without a return statement after it.
[[noreturn]] void StandForever(const char* label) {
    for (;;) WaitPoint(label);
}

// ---- Reading scripts ----

struct BadScript {
    const char* text;
    int line;
};

// Each text is tried twice, once through the parser for the line and the reason, then through a
// whole run for the status and the message on stderr.
TEST(ScriptParsing, FaultyLinesAreNamedAndTheProgramNeverStarts) {
    const BadScript cases[] = {
        {"await title\nkey Bogus\n", 2},
        {"\n# a comment\n\n   frobnicate now\n", 4},
        {"mouse 10\n", 1},
        {"mouse 640 10\n", 1},
        {"click 1 2 middle\n", 1},
        {"press left right\n", 1},
        {"release now\n", 1},
        {"wait -5\n", 1},
        {"wait soon\n", 1},
        {"wait 600001\n", 1}, // longer than an await may take
        {"await\nshot screen.jpg\n", 2},
        {"dump\n", 1},
        {"shot ../beside.png\n", 1}, // outputs go into --out, nowhere else
        {"await\nstate /tmp/records.json\n", 2},
        {"text sub\\screen.txt\n", 1},
        {"keys\n", 1},
        {"key €\n", 1},
        {"key ab\n", 1},
        {"close\r\nkeys a€\r\n", 2},
    };
    for (const BadScript& bad : cases) {
        SCOPED_TRACE(bad.text);
        Script script;
        ScriptError error;
        EXPECT_FALSE(ParseScript(bad.text, script, error));
        EXPECT_EQ(error.line, bad.line);
        EXPECT_FALSE(error.reason.empty());
        bool started = false;
        testing::internal::CaptureStderr();
        // The comma expression sets the flag and then yields 0 as the program's status, so a
        // program run by mistake shows in started as well as in the status.
        EXPECT_EQ(RunReplayProgram(bad.text, [&] { return started = true, 0; }), ScriptUnreadable);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("line " + std::to_string(bad.line)), std::string::npos) << message;
        EXPECT_FALSE(started);
    }
}

TEST(ScriptParsing, AFolderOrAFileThatCannotBeReadIsRefusedWithTheReason) {
    const ScratchFolder dirFolder("script-host-file");
    const fs::path& dir = dirFolder.path;
    // Binary mode keeps the CR LF as written; the reader must hand the bytes back unchanged, as
    // line ends are the parser's business.
    std::ofstream(dir / "script.txt", std::ios::binary) << "await title\r\n";
    std::string text, reason;
    EXPECT_TRUE(ReadScriptFile(dir / "script.txt", text, reason));
    EXPECT_EQ(text, "await title\r\n");
    // On Linux a folder can be opened for reading and fails only when read, so this case needs an
    // answer of its own, distinct from that of a missing file.
    EXPECT_FALSE(ReadScriptFile(dir, text, reason));
    EXPECT_EQ(reason, "it is a directory");
    EXPECT_FALSE(ReadScriptFile(dir / "none.txt", text, reason));
    EXPECT_EQ(reason, "No such file or directory");
    // The replay tool says so and ends with status 2 before the program starts.
    const std::string command = std::string("'") + KOVREL_GAME_DIR + "/kovrel-replay' '" + dir.string() +
                                "' >/dev/null 2>'" + (dir / "err").string() + "'";
    // system() returns a wait status, not the exit code, so it has to be taken apart with
    // WIFEXITED and WEXITSTATUS. The shell creates the err file inside the same folder that is
    // passed as the script.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), ScriptUnreadable);
    EXPECT_NE(FileText(dir / "err").find("it is a directory"), std::string::npos) << FileText(dir / "err");
}

TEST(ScriptParsing, CommandsKeepTheirArguments) {
    Script script;
    ScriptError error;
    ASSERT_TRUE(ParseScript("  await menu:1er tour terminé  \n# x\nclick 10 20 right\npress\nkeys a b \n"
                            "wait 600000\nstate out.json\n",
                            script, error))
        << error.reason;
    ASSERT_EQ(script.commands.size(), 6u);
    // The blanks around the label are dropped and its accents are converted to the game's code
    // page, the form Dos gives to text.
    EXPECT_EQ(script.commands[0].argument, Dos("menu:1er tour terminé"));
    EXPECT_EQ(script.commands[1].line, 3);
    EXPECT_EQ(script.commands[1].x, 10);
    EXPECT_EQ(script.commands[1].y, 20);
    EXPECT_EQ(script.commands[1].buttons, 2);
    // A press without a button name means the left one, bit 1; right is bit 2.
    EXPECT_EQ(script.commands[2].buttons, 1);
    // keys takes the rest of the line, blanks included.
    ASSERT_EQ(script.commands[3].keys.size(), 4u);
    EXPECT_EQ(script.commands[3].keys[1].character, ' ');
    EXPECT_EQ(script.commands[3].keys[3].character, ' ');
    // The longest wait accepted; one millisecond more is among the faulty lines above.
    EXPECT_EQ(script.commands[4].milliseconds, 600000u);
    EXPECT_EQ(script.commands[5].argument, "out.json");
}

struct NamedKeyCase {
    const char* name;
    // 0 marks an extended key. The program then gets two values from ReadKey, first 0 and then the
    // scan code: Up arrives as 0, 72.
    std::uint8_t character;
    std::uint8_t scan;
};

// Names are matched whatever their case, as "enter" shows. A single character stands for itself in
// code page 437, so "F" is the letter while "F1" is the function key.
TEST(ScriptParsing, KeyNames) {
    const NamedKeyCase cases[] = {
        {"Enter", 13, 0}, {"Esc", 27, 0},  {"Backspace", 8, 0}, {"Tab", 9, 0},    {"Space", ' ', 0},
        {"Up", 0, 72},    {"Down", 0, 80}, {"Left", 0, 75},     {"Right", 0, 77}, {"PgUp", 0, 73},
        {"PgDn", 0, 81},  {"Home", 0, 71}, {"End", 0, 79},      {"Ins", 0, 82},   {"Del", 0, 83},
        {"F1", 0, 59},    {"F2", 0, 60},   {"F10", 0, 68},      {"enter", 13, 0}, {";", ';', 0},
        {"F", 'F', 0},    {"é", 0x82, 0},  {"ç", 0x87, 0},      {"²", 0xFD, 0},
    };
    for (const NamedKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = ScriptKeyFromName(c.name);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->character, c.character);
        EXPECT_EQ(key->scan, c.scan);
    }
    // F10 is the last function key known, and a text of two characters that is no name is refused
    // rather than cut to its first.
    for (const char* bad : {"Bogus", "F11", "ab", "€", ""}) EXPECT_FALSE(ScriptKeyFromName(bad)) << bad;
}

// ---- Keys and clicks ----

// A key read at a wait point, then a dialog that empties the buffer on entry and reads two more.
TEST(ScriptKeys, TypedAheadKeysSurviveADialogThatEmptiesTheBuffer) {
    std::vector<int> read;
    int discarded = 0;
    const auto program = [&]() -> int {
        for (;;) {
            WaitPoint("first");
            if (KeyPressed()) break;
        }
        // Takes the 'a' that ended the loop above. The other keys of the script must still be with
        // the host at this point, not in the keyboard buffer.
        read.push_back(ReadKey());
        // The dialog's emptying loop. It passes no wait point, so nothing new may be handed over
        // here; a key lost to it would leave the next loop short and the await for "done" unmet.
        while (KeyPressed()) {
            ReadKey();
            ++discarded;
        }
        // Four values for three keys, because Up counts twice: 'a' is already there, then come 0,
        // 72 and 0x82.
        while (read.size() < 4) {
            WaitPoint("second");
            if (KeyPressed()) read.push_back(ReadKey());
        }
        StandForever("done");
    };
    EXPECT_EQ(RunReplayProgram("await first\nkeys a\nkey Up\nkeys é\nawait done\n", program), ScriptRanOut);
    EXPECT_EQ(discarded, 0);
    EXPECT_EQ(read, (std::vector<int>{'a', 0, 72, 0x82}));
}

TEST(ScriptKeys, KeysAreHandedOverOnePerWaitPointPass) {
    std::vector<int> keysPerPass;
    const auto program = [&]() -> int {
        // Twice as many passes as there are keys. The run is stopped inside the fourth WaitPoint,
        // before anything is pushed, which is why three entries are expected and not six.
        for (int pass = 0; pass < 6; ++pass) {
            WaitPoint("loop");
            int taken = 0;
            while (KeyPressed()) {
                ReadKey();
                ++taken;
            }
            keysPerPass.push_back(taken);
        }
        return 1;
    };
    // The script has run out at the pass after the last key was taken.
    EXPECT_EQ(RunReplayProgram("await loop\nkeys abc\n", program), ScriptRanOut);
    EXPECT_EQ(keysPerPass, (std::vector<int>{1, 1, 1}));
}

// Where no wait point is: at a flight's displayed frames, one key a frame, and at every key poll of
// a loop that announces it (the computer's turn).
TEST(ScriptKeys, KeysAlsoComeAtFlightFramesAndKeyPolls) {
    std::vector<int> flightSteps, polls;
    const auto program = [&]() -> int {
        // The key is looked for before the step is taken, so a key there from the start is seen at
        // step 1. The bound of 100 frames ends the loop if the keys never come.
        for (int step = 1; flightSteps.size() < 3 && step < 100 * FlightStepsPerFrame; ++step) {
            if (KeyPressed() && ReadKey() != 0) flightSteps.push_back(step);
            FlightStep();
        }
        for (int poll = 0; polls.size() < 2 && poll < 10; ++poll) {
            // Announces the poll to the host, which may hand over a key here without a wait point.
            // Both remaining keys come this way, one at each of the first two polls.
            PollPoint();
            if (!KeyPressed()) continue;
            ReadKey();
            polls.push_back(poll);
        }
        StandForever("done");
    };
    // The first key goes at once, as at the program's start; the next ones wait for a frame each.
    EXPECT_EQ(RunReplayProgram("keys abc\nkeys de\nawait done\n", program), ScriptRanOut);
    const int frame = FlightStepsPerFrame;
    // A frame is displayed by the FlightStep that completes it, so its key is read on the
    // following turn of the loop, hence the 1 added to each multiple.
    EXPECT_EQ(flightSteps, (std::vector<int>{1, frame + 1, 2 * frame + 1}));
    EXPECT_EQ(polls, (std::vector<int>{0, 1}));
}

TEST(ScriptClock, AWaitEndsInAFlightAndWhatFollowsComesAtTheNextFrame) {
    int keyStep = -1;
    const auto program = [&]() -> int {
        WaitPoint("start");
        for (int step = 1; keyStep < 0 && step < 1000 * FlightStepsPerFrame; ++step) {
            if (KeyPressed() && ReadKey() == 'x') keyStep = step;
            FlightStep();
        }
        StandForever("done");
    };
    EXPECT_EQ(RunReplayProgram("await start\nwait 100\nkey x\nawait done\n", program), ScriptRanOut);
    // A flight step takes 1/1.92 ms of virtual time: 100 ms end at step 192, the frame at step 192.
    EXPECT_EQ(keyStep, 6 * FlightStepsPerFrame + 1);
}

// One entry per pass: the buttons read, and a key when one was read.
struct Observation {
    // Bit 1 is the left button, bit 2 the right one.
    std::uint16_t buttons;
    int x, y;
    // -1 when no key was there, which can't be mistaken for a value from ReadKey, where 0 already
    // opens an extended key.
    int key;
    bool operator==(const Observation&) const = default;
};

// Each pass goes through the wait point first, then MouseStatus, which refreshes MouseButtons,
// MouseX and MouseY, then the keyboard. The expected lists depend on this order. The run's status
// is not returned, so callers judge by the entries alone.
std::vector<Observation> Observe(std::string_view script, int passes) {
    std::vector<Observation> seen;
    RunReplayProgram(script, [&]() -> int {
        for (int pass = 0; pass < passes; ++pass) {
            WaitPoint("watch");
            MouseStatus();
            const int key = KeyPressed() ? ReadKey() : -1;
            seen.push_back({MouseButtons, MouseX, MouseY, key});
        }
        StandForever("done");
    });
    return seen;
}

TEST(ScriptMouse, AClickIsDownForOnePassAndWaitsBehindEarlierKeys) {
    const std::vector<Observation> seen = Observe("await watch\nkey x\nclick 100 50 right\nawait done\n", 5);
    ASSERT_EQ(seen.size(), 5u);
    // The key comes first; the click is pressed at the next pass's read and released at the one after.
    EXPECT_EQ(seen[0], (Observation{0, 320, 240, 'x'}));
    EXPECT_EQ(seen[1], (Observation{2, 100, 50, -1}));
    EXPECT_EQ(seen[2], (Observation{0, 100, 50, -1}));
    // The pointer stays where the click put it after the button is up; it does not go back to 320,
    // 240.
    EXPECT_EQ(seen[4], (Observation{0, 100, 50, -1}));
}

TEST(ScriptMouse, AClickLastsTheWholePassThatReadsIt) {
    // A loop that reads the pointer and then asks for the button, as a turn does, sees the click in both.
    std::vector<std::uint16_t> reads;
    RunReplayProgram("await watch\nclick 10 20\nawait done\n", [&]() -> int {
        for (int pass = 0; pass < 3; ++pass) {
            WaitPoint("watch");
            MouseStatus();
            reads.push_back(MouseButtons);
            // Asks for the button a second time in the same pass. If the first read released the
            // click, this one would see nothing and a turn would miss it, so the release has to
            // wait for the next pass.
            reads.push_back(MouseButtonDown() ? 1 : 0);
        }
        StandForever("done");
    });
    // Two values a pass: 1, 1 while the click lasts, then zeros for the two passes after it.
    EXPECT_EQ(reads, (std::vector<std::uint16_t>{1, 1, 0, 0, 0, 0}));
}

TEST(ScriptMouse, AClickOnAScreenThatOnlyWaitsForAKeyDoesNotHoldUpWhatFollows) {
    std::vector<int> keys;
    const int status = RunReplayProgram("await keys\nclick 5 5\nkey x\nawait done\n", [&]() -> int {
        // This loop never reads the mouse, so the click can't end by being seen. The host has to
        // let it go by itself, or the x queued behind it would never arrive and the loop would not
        // end.
        while (keys.empty()) {
            WaitPoint("keys");
            if (KeyPressed()) keys.push_back(ReadKey());
        }
        StandForever("done");
    });
    EXPECT_EQ(status, ScriptRanOut); // the await for "done" was met
    EXPECT_EQ(keys, (std::vector<int>{'x'}));
    // The button of the unread click is up again, so it can't show as held on a later screen.
    EXPECT_EQ(MouseDriverButtonsHeld(), 0);
}

TEST(ScriptMouse, TwoClicksInARowAreSeenAsTwoPresses) {
    const std::vector<Observation> seen = Observe("await watch\nclick 1 2\nclick 3 4\nawait done\n", 6);
    std::vector<std::uint16_t> buttons;
    buttons.reserve(seen.size());
    for (const Observation& o : seen) buttons.push_back(o.buttons);
    // The 0 between the two presses matters: without a pass with the button up, two left clicks in
    // a row would look like one long press.
    EXPECT_EQ(buttons, (std::vector<std::uint16_t>{1, 0, 1, 0, 0, 0}));
    // The second click's position comes with its own press, at the third pass.
    EXPECT_EQ(seen[2].x, 3);
}

TEST(ScriptMouse, PressHoldsUntilReleaseAndMouseMovesAtOnce) {
    const std::vector<Observation> seen =
        Observe("await watch\nmouse 600 400\npress\nwait 3\nrelease\nawait done\n", 6);
    ASSERT_EQ(seen.size(), 6u);
    // Moving and pressing take no pass of their own: both already show at the pass that meets the
    // await.
    EXPECT_EQ(seen[0], (Observation{1, 600, 400, -1}));
    // Each pass takes 1 ms, so the 3 ms wait keeps the button down through the third pass. The
    // exact pass of the release is left open; by the sixth it must be up.
    EXPECT_EQ(seen[2].buttons, 1);
    EXPECT_EQ(seen[5].buttons, 0);
}

// ---- Awaits, the end of the script, the clock ----

struct AwaitFailure {
    const char* script;
    std::function<int()> program;
    // A part of the message expected on stderr: the label that never came, or the input left over.
    const char* named;
};

TEST(ScriptAwait, AnAwaitWithNothingToWaitForEndsTheRunNamingItsLabel) {
    // Counted by the program of the "message:Fin" case and looked at after the loop, so it has to
    // outlive the table.
    long passes = 0;
    const AwaitFailure cases[] = {
        {"await menu\nkey a\nawait menu:Options\n", []() -> int { StandForever("menu:Menu principal"); },
         "menu:Options"},
        {"await a\nawait list:Couleur\n",
         [] {
             // The program ends before the second label comes, so the await fails at once instead
             // of running to its time limit.
             WaitPoint("a");
             return 0;
         },
         "list:Couleur"},
        {"await x\nawait message:Fin\n",
         [&passes]() -> int {
             // Each pass costs ten seconds of virtual time and one millisecond for the wait point,
             // so ten minutes are used up after about 60 passes; the bounds below leave room on
             // both sides.
             for (;;) {
                 WaitPoint("x");
                 ++passes;
                 Delay(10000);
             }
         },
         "message:Fin"},
        // The label came, but the program never took what was queued for it.
        {"await a\nkey x\nclick 1 1\nawait a\n", []() -> int { StandForever("a"); },
         "never took the input queued before it (1 queued key, 1 queued click left)"},
        {"await a\nkey Up\nawait b\n",
         [] {
             // Up is handed over but never read before the program returns, so the message must
             // give both the program's status and the key left.
             WaitPoint("a");
             WaitPoint("a");
             return 0;
         },
         "status 0; the program never took the input queued before it (1 queued key left)"},
    };
    for (const AwaitFailure& c : cases) {
        SCOPED_TRACE(c.script);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunReplayProgram(c.script, c.program), ScriptAwaitFailed);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
    }
    // Ten minutes of virtual time ran out long before the pass limit.
    EXPECT_GT(passes, 55);
    EXPECT_LT(passes, 70);
}

// The effect of the last key is on the screen: with the pointer on the main menu's first line, two
// Downs light the third line, as a person sees it.
TEST(ScriptAwait, MetOnceTheScreenShowsTheLastInput) {
    const ScratchFolder outFolder("script-host-effect");
    const fs::path& out = outFolder.path;
    // Runs the real game; the x gets it past the title. The bare await before the dump accepts any
    // label, but is met only once both Downs have been taken and drawn. A dump made as soon as the
    // last key was handed over could show the menu as it was before.
    EXPECT_EQ(RunReplay("key x\nawait menu:Menu principal\nkey Down\nkey Down\nawait\ndump menu.bin\n",
                        WritingTo(out)),
              ScriptRanOut);
    const std::string dump = FileText(out / "menu.bin");
    // Looks into the bytes of dump without copying them, so the string must stay alive while the
    // screen is read.
    const std::span<const std::uint8_t> screen(reinterpret_cast<const std::uint8_t*>(dump.data()),
                                               dump.size());
    EXPECT_EQ(TextOn(screen, 180, 200, LightCyan), "- Noms des joueurs");
    // The line above the lit one is back in its ordinary colour, so the light has moved on and not
    // just spread.
    EXPECT_EQ(TextOn(screen, 180, 180, LightGreen), "- Nombre de joueurs : 2");
}

TEST(ScriptAwait, ThePrefixChoosesTheWaitPoint) {
    const auto program = []() -> int {
        // "menu:" passes over "turn:1" and stops at the first menu; "menu:O" then finds
        // "menu:Options". Each state names the wait point at which it was written.
        for (const char* label : {"turn:1", "menu:Menu principal", "menu:Options", "list:x"})
            WaitPoint(label);
        return 0;
    };
    const ScratchFolder outFolder("script-host-prefix");
    const fs::path& out = outFolder.path;
    // Must hold before going on: the checks below take the value out of ParseJson without asking
    // whether there is one.
    ASSERT_EQ(RunReplayProgram("await menu:\nstate a.json\nawait menu:O\nstate b.json\nawait\n", program,
                               WritingTo(out)),
              ScriptRanOut);
    EXPECT_EQ((*ParseJson(FileText(out / "a.json")))["wait"].text, "menu:Menu principal");
    EXPECT_EQ((*ParseJson(FileText(out / "b.json")))["wait"].text, "menu:Options");
}

TEST(ScriptEnd, ARunOutScriptStopsTheProgramOnceItsKeysAreTaken) {
    EXPECT_EQ(RunReplayProgram("await loop\n", []() -> int { StandForever("loop"); }), ScriptRanOut);
    // An empty script has run out from the start, so the program is stopped without any await
    // being met.
    EXPECT_EQ(RunReplayProgram("", []() -> int { StandForever("loop"); }), ScriptRanOut);
    // The last key still reaches the program, which then ends by itself.
    const auto quitOnKey = []() -> int {
        for (;;) {
            WaitPoint("loop");
            // Returns in the same pass that reads the q, before another WaitPoint could stop the
            // run. The status is therefore the program's own 1 and not ScriptRanOut.
            if (KeyPressed() && ReadKey() == 'q') return 1;
        }
    };
    EXPECT_EQ(RunReplayProgram("await loop\nkey q\n", quitOnKey), 1);
    // Closing is an end the script asks for, told from running out by its status of 0.
    EXPECT_EQ(RunReplayProgram("await loop\nclose\n", []() -> int { StandForever("loop"); }), 0);
}

TEST(ScriptClock, WaitPointsDelaysAndFlightStepsMoveTheVirtualClock) {
    std::vector<std::uint32_t> times;
    const auto program = [&]() -> int {
        times.push_back(Milliseconds());
        WaitPoint("start");
        times.push_back(Milliseconds());
        Delay(250);
        times.push_back(Milliseconds());
        // Sixty frames make one second: 60 * 32 = 1920 steps of 1/1.92 ms each.
        for (int step = 0; step < 60 * FlightStepsPerFrame; ++step) FlightStep();
        times.push_back(Milliseconds());
        StandForever("end");
    };
    EXPECT_EQ(RunReplayProgram("await end\n", program), ScriptRanOut);
    // The clock starts at 0, the wait point adds 1 ms, the delay 250 and the flight 1000.
    EXPECT_EQ(times, (std::vector<std::uint32_t>{0, 1, 251, 1251}));
}

TEST(ScriptClock, WaitLetsTheProgramRunThatLong) {
    std::uint32_t keyTime = 0;
    const auto program = [&]() -> int {
        while (!KeyPressed()) WaitPoint("tick");
        keyTime = Milliseconds();
        ReadKey();
        StandForever("done");
    };
    EXPECT_EQ(RunReplayProgram("await tick\nwait 500\nkey x\nawait done\n", program), ScriptRanOut);
    // The await is met at 1 ms; the key is handed over at the first pass after 500 more.
    EXPECT_GE(keyTime, 501u);
    // One millisecond of room, the length of a pass.
    EXPECT_LE(keyTime, 502u);
}

// ---- What the script writes ----

struct ModeCase {
    VideoMode mode;
    // Names the wait point as well as the two output files, so each mode's files can be found
    // again by its label.
    const char* label;
    int width, height;
    // Raw screen memory: a character and an attribute byte per cell in text mode, one byte per
    // pixel in the other two.
    std::size_t dumpSize;
};

std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // The cast keeps bytes from 0x80 up from turning negative where char is signed. A width of 640
    // needs it: 00 00 02 80 gives 2 * 256 + 128. The caller makes sure that four bytes are there.
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

TEST(ScriptOutput, ShotsAndDumpsHaveTheSizeOfEachMode) {
    const ModeCase cases[] = {
        {VideoMode::Text, "text", 640, 400, 80 * 25 * 2},
        {VideoMode::Graphics, "graphics", 640, 480, 640 * 480},
        {VideoMode::Picture, "picture", 320, 200, 320 * 200},
    };
    const ScratchFolder outFolder("script-host-modes");
    const fs::path& out = outFolder.path;
    std::string script;
    for (const ModeCase& c : cases)
        script += std::string("await ") + c.label + "\nshot " + c.label + ".png\ndump " + c.label + ".bin\n";
    const auto program = [&]() -> int {
        for (const ModeCase& c : cases) {
            // Only the mode is changed, with nothing drawn; the script's shot and dump are made
            // while the program stands at the following wait point.
            Video.mode = c.mode;
            WaitPoint(c.label);
        }
        return 0;
    };
    EXPECT_EQ(RunReplayProgram(script, program, WritingTo(out)), ScriptRanOut);
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string png = FileText(out / (std::string(c.label) + ".png"));
        // A PNG opens with 8 bytes of signature, then the length and type of its header chunk, 4
        // bytes each; width and height follow at 16 and 20. The file must reach past byte 24
        // before they are read.
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
        EXPECT_EQ(BigEndian(png, 16), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(BigEndian(png, 20), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(FileText(out / (std::string(c.label) + ".bin")).size(), c.dumpSize);
    }
}

TEST(ScriptOutput, TheTextScreenAsUtf8LinesWithoutTrailingBlanks) {
    const ScratchFolder outFolder("script-host-text");
    const fs::path& out = outFolder.path;
    const auto program = [&]() -> int {
        ClrScr();
        // The blanks at the end are really on the screen, so the expected text shows that they are
        // dropped on output, while those before the frame two rows down are kept.
        WriteLn(Dos("Fichiers graphiques trouvés   "));
        WriteLn();
        Write(Dos("  ║ x ║  "));
        WaitPoint("shown");
        return 0;
    };
    EXPECT_EQ(RunReplayProgram("await shown\ntext screen.txt\ndump screen.bin\n", program, WritingTo(out)),
              ScriptRanOut);
    std::string expected = "Fichiers graphiques trouvés\n\n  ║ x ║\n";
    // The 22 rows below the three written ones still appear, as empty lines, so a line's number in
    // the file is its row on the screen.
    for (int row = 3; row < TextRows; ++row) expected += '\n';
    EXPECT_EQ(FileText(out / "screen.txt"), expected);
    const std::string dump = FileText(out / "screen.bin");
    ASSERT_EQ(dump.size(), 4000u);
    EXPECT_EQ(dump[0], 'F');
    // The é is the 26th character, so its cell starts at byte 2 * 25, character first and
    // attribute second.
    EXPECT_EQ(static_cast<unsigned char>(dump[2 * 25]), 0x82); // the é, in code page 437
}

TEST(ScriptOutput, TheStateIsWellFormedJsonWithTheRecords) {
    const ScratchFolder outFolder("script-host-state");
    const fs::path& out = outFolder.path;
    const auto program = [&]() -> int {
        // Only the real game fills these tables in its start; this program has to do it itself for
        // the weapons and menus to be in the state.
        FillWeaponTable();
        FillMenuItems();
        // Holds what JSON must escape (quotes, backslash, tab) and an accent that has to go from
        // code page 437 to UTF-8.
        Players[2].name = Dos("Gé \"le\" \\ fou\t");
        Players[2].inventory[11] = -3;
        // The last column, as stars[100] below is the last star: an output that stopped one short
        // would lose them.
        Terrain[639] = 421;
        Sky.stars[100] = {639, 30, 2, 15};
        MouseMoveTo(12, 34);
        WaitPoint("menu:Menu principal");
        return 0;
    };
    // The first state comes before any await, so it is written before the program has set
    // anything: no wait point to name and no player's name yet.
    EXPECT_EQ(RunReplayProgram("state before.json\nawait menu\nstate menu.json\n", program, WritingTo(out)),
              ScriptRanOut);

    const auto before = ParseJson(FileText(out / "before.json"));
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ((*before)["wait"].type, JsonValue::Type::Null);
    EXPECT_EQ((*before)["players"][2]["name"].text, "");

    const auto state = ParseJson(FileText(out / "menu.json"));
    ASSERT_TRUE(state.has_value());
    const JsonValue& s = *state;
    EXPECT_EQ(s["wait"].text, "menu:Menu principal");
    ASSERT_EQ(s["players"].items.size(), 8u);
    EXPECT_EQ(s["players"][2]["name"].text, "Gé \"le\" \\ fou\t");
    EXPECT_EQ(s["players"][2]["inventory"][11].number, -3);
    ASSERT_EQ(s["weapons"].items.size(), 12u);
    EXPECT_EQ(s["weapons"][5]["name"].text, "Bombe à fragmentation");
    // Compared with the table itself, which still holds its values after the run.
    EXPECT_EQ(s["weapons"][4]["price"].number, Weapons[4].price);
    ASSERT_EQ(s["terrain"].items.size(), 640u);
    EXPECT_EQ(s["terrain"][639].number, 421);
    ASSERT_EQ(s["scenery"]["stars"].items.size(), 101u);
    EXPECT_EQ(s["scenery"]["stars"][100]["x"].number, 639);
    EXPECT_EQ(s["scenery"]["stars"][100]["size"].number, 2);
    EXPECT_EQ(s["options"]["crowdDistance"].number, 70);
    EXPECT_EQ(s["match"]["menuPosition"].type, JsonValue::Type::Number);
    EXPECT_EQ(s["menus"]["NumberItems"].items.size(), 41u);
    EXPECT_EQ(s["menus"]["MainMenuItems"].items.size(), 10u);
    EXPECT_EQ(s["menus"]["StartOptionItems"][0]["text"].text, Utf8FromCp437(StartOptionItems[0].text));
    EXPECT_EQ(s["mouse"]["MouseX"].number, 12);
    EXPECT_EQ(s["mouse"]["MouseY"].number, 34);
    EXPECT_EQ(s["mouse"]["visible"].type, JsonValue::Type::Boolean);
    // The program never sets a mode, so this is the one the run starts in.
    EXPECT_EQ(s["video"].text, "text");
    EXPECT_EQ(s["sound"].number, 0);
}

// The state tests rely on this parser, so it must refuse broken JSON; a lenient one would let a
// malformed state pass.
TEST(MiniJson, RejectsMalformedText) {
    for (const char* bad : {"{", "{\"a\" 1}", "[1,]", "\"\\x\"", "{} x", "[\"a\nb\"]", "tru"})
        EXPECT_FALSE(ParseJson(bad).has_value()) << bad;
    const auto good = ParseJson(R"( {"a": [1, -2.5, true, false, null, "\u00e9\n"], "b": {}} )");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ((*good)["a"][1].number, -2.5);
    EXPECT_TRUE((*good)["a"][2].boolean);
    EXPECT_FALSE((*good)["a"][3].boolean);
    EXPECT_EQ((*good)["a"][5].text, "é\n");
}

} // namespace

} // namespace kovrel
