// The protocol's frames as the network brings them: what a machine writes reads back the same, and
// what no machine writes is refused whole, however it is malformed.
#include <gtest/gtest.h>

#include <string>

#include "net/frames.h"
#include "support/case_name.h"

namespace kovrel {

namespace {

// The same text must come out of a second writing, so a field that is lost or altered on the way
// shows even where no line below compares it by itself.
TEST(Frames, AFrameReadsBackAsItWasWritten) {
    GameFrame frame;
    frame.base = 1000;
    frame.clock = 5000;
    // Calls are written as steps from the one before, the first from the base: 1003, 1003, 1007
    // and 1010 after base 1000 give 3, 0, 4 and 3. A step of zero is therefore valid: several
    // entries may share one call.
    frame.entries = {{1003, 12, EntryKind::Hash, 0x1234abcd, 0},
                     {1003, 0, EntryKind::Character, 'a', 0},
                     {1007, 0, EntryKind::Clock, 4990, 0},
                     {1010, 0, EntryKind::Mouse, 639, 479},
                     {1010, 0, EntryKind::Buttons, 1, 0}};
    // One seat change falls between two entries and the other after the last, at the mark itself,
    // which may equal the last call but not precede it.
    frame.seats = {{1008, 2, 3}, {1012, 0, 1}};
    frame.mark = 1012;
    const std::string text = FrameText(frame);
    GameFrame read;
    std::size_t pos = 0;
    std::string error;
    ASSERT_TRUE(ReadFrame(text, pos, read, error)) << error << "\n" << text;
    // Reading moves pos past the frame, here to the end of the text.
    EXPECT_EQ(pos, text.size());
    EXPECT_EQ(FrameText(read), text);
    EXPECT_EQ(read.seats, frame.seats);
    ASSERT_EQ(read.entries.size(), frame.entries.size());
    EXPECT_EQ(read.entries[2].a, 4990); // a clock that went back is written as a negative step
}

struct BadFrame {
    const char* name;
    const char* text;
};

// The number and letter cases sit just past a limit or wrap round it. With base 10, a step of
// 18446744073709551615 would come to 9 in 64 bits, and a clock of 5 with step -6 would come to -1.
// The key, hash and seat lines under "r" are refused for the kind of frame they stand in.
const BadFrame BadFrames[] = {
    {"NotAFrame", "x 0 0\n. 0\n"},
    {"NoMark", "g 0 0\n1 k 65\n"},
    {"MarkBeforeItsEntries", "g 0 0\n5 k 65\n. 4\n"},
    {"BaseOutOfRange", "g 999999999999999999999 0\n. 0\n"},
    {"NegativeStep", "g 10 0\n-1 k 65\n. 10\n"},
    {"StepThatWrapsAround", "g 10 0\n18446744073709551615 k 65\n. 10\n"},
    {"KeyZero", "g 0 0\n1 k 0\n. 1\n"},
    {"KeyBeyondAByte", "g 0 0\n1 x 256\n. 1\n"},
    {"MouseOffTheScreen", "g 0 0\n1 m 640 10\n. 1\n"},
    {"ButtonsBeyondThree", "g 0 0\n1 b 8\n. 1\n"},
    {"ClockBelowZero", "g 0 5\n1 c -6\n. 1\n"},
    {"ClockThatOverflows", "g 0 4294967295\n1 c 9223372036854775807\n. 1\n"},
    {"HashThatIsNotHex", "g 0 0\n1 h 12zz56aa\n. 1\n"},
    {"HashTooLong", "g 0 0\n1 h 123456789\n. 1\n"},
    {"TheHostsOwnEnd", "g 0 0\n1 q 0\n. 1\n"},
    {"SeatBeyondEight", "g 0 0\n1 s 9 1\n. 1\n"},
    {"MachineBeyondTheRoom", "g 0 0\n1 s 2 256\n. 1\n"},
    {"InputInAReport", "r 0 0\n1 k 65\n. 1\n"},
    {"StandingInAReport", "r 0 0\n1/5 h 0000abcd\n. 1\n"},
    {"SeatInAReport", "r 0 0\n1 s 2 2\n. 1\n"},
    {"WrongNumberOfValues", "g 0 0\n1 m 10\n. 1\n"},
    {"UnknownKind", "g 0 0\n1 z 1\n. 1\n"},
    {"LineWithoutItsEnd", "g 0 0\n1 k 65"},
};

class FrameRefused : public ::testing::TestWithParam<BadFrame> {};

TEST_P(FrameRefused, Whole) {
    GameFrame frame;
    std::size_t pos = 0;
    std::string error;
    EXPECT_FALSE(ReadFrame(GetParam().text, pos, frame, error));
    // A refusal must also give its reason.
    EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameRefused, ::testing::ValuesIn(BadFrames), CaseName);

TEST(Frames, NamesAreShortUtf8WithoutControls) {
    for (const char* good : {"Émilie", "李", "Bruno le Grand", "x"}) EXPECT_TRUE(ValidName(good)) << good;
    // The byte strings are a sequence cut short, an overlong slash, a surrogate half and the
    // control U+0085; the last name has 25 letters.
    for (const char* bad : {"", " Bruno", "Bruno ", "a\tb", "a\nb", "\xC3", "\xC0\xAF", "\xED\xA0\x80",
                            "\xC2\x85", "abcdefghijklmnopqrstuvwxy"})
        EXPECT_FALSE(ValidName(bad)) << bad;
}

TEST(Frames, LogMessagesHoldFramesAndMembers) {
    // The name holds a space, so it runs to the end of its line. The mark, 3, may lie beyond the
    // last entry, at call 1.
    const std::string message = LogMessage(7, "m 2 browser Émilie Durand\ng 0 0\n1 k 65\n. 3\n");
    std::uint64_t position = 0;
    std::vector<LogItem> items;
    std::string error;
    ASSERT_TRUE(ReadLogMessage(message, position, items, error)) << error;
    EXPECT_EQ(position, 7u);
    ASSERT_EQ(items.size(), 2u);
    ASSERT_TRUE(items[0].member);
    EXPECT_EQ(items[0].member->name, "Émilie Durand");
    EXPECT_TRUE(items[0].member->browser);
    ASSERT_TRUE(items[1].frame);
    EXPECT_EQ(items[1].frame->mark, 3u);
    // The first line is well formed in both messages, so the refusal comes from the member line:
    // number 0 here, an unknown kind of machine below.
    EXPECT_FALSE(ReadLogMessage("log 1\nm 0 desktop Zéro\n", position, items, error));
    EXPECT_FALSE(ReadLogMessage("log 1\nm 1 toaster Grille\n", position, items, error));
}

} // namespace

} // namespace kovrel
