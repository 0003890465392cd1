// A recorded game cut into the frames a lone speaker sends: each frame continues where the one before
// ended, and holds every entry of the calls it covers, input that came during a wait point's own call
// included.
#include <gtest/gtest.h>

#include "net/frames.h"
#include "relay_load/load_frames.h"

namespace kovrel {
namespace {

TEST(LoadFrames, CoverEveryCallOnceInOrder) {
    Recording recording;
    std::string error;
    // A key read during the wait point's own call (step 0), a clock reading, then a window closed.
    ASSERT_TRUE(ReadRecording("kovrel-recording 1\nseed 1\ninputs\n3 h 0000000a\n0/120 k 32\n5 c 40\n"
                              "4/30 h 0000000b\n2 x 72\n4 h 0000000c\n9/50 q 0\n0 e 0\n",
                              recording, error))
        << error;
    const std::vector<TimedFrame> frames = SpeakerFrames(recording);
    ASSERT_EQ(frames.size(), 2u); // up to the wait points at calls 12 and 18
    std::uint64_t base = 0, due = 0;
    std::vector<RecordedEntry> entries;
    for (const TimedFrame& timed : frames) {
        GameFrame frame;
        std::size_t pos = 0;
        ASSERT_TRUE(ReadFrame(timed.text, pos, frame, error)) << error << "\n" << timed.text;
        EXPECT_EQ(frame.base, base);
        EXPECT_EQ(frame.mark, timed.mark);
        EXPECT_GE(timed.dueMs, due);
        for (const RecordedEntry& entry : frame.entries) {
            EXPECT_GT(entry.index, frame.base);
            EXPECT_LE(entry.index, frame.mark);
            entries.push_back(entry);
        }
        base = frame.mark;
        due = timed.dueMs;
    }
    // Everything but the window's close and what came after it, as recorded.
    ASSERT_EQ(entries.size(), 6u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].index, recording.entries[i].index);
        EXPECT_EQ(entries[i].kind, recording.entries[i].kind);
        EXPECT_EQ(entries[i].a, recording.entries[i].a);
    }
    EXPECT_EQ(frames.back().dueMs, 150u);
}

} // namespace
} // namespace kovrel
