#include "relay_load/load_frames.h"

#include "net/frames.h"

namespace kovrel {

std::vector<TimedFrame> SpeakerFrames(const Recording& recording) {
    std::vector<TimedFrame> frames;
    GameFrame frame;
    std::uint64_t due = 0;
    std::int64_t clock = 0;
    const auto close = [&](std::uint64_t mark) {
        frame.mark = mark;
        frames.push_back({due, mark, FrameText(frame)});
        frame = GameFrame{FrameKind::Stream, mark, clock, {}, {}, mark};
    };
    const std::vector<RecordedEntry>& entries = recording.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RecordedEntry& entry = entries[i];
        if (entry.kind == EntryKind::Close) break; // the window's own end: the room's game goes on
        due += entry.standing;
        frame.entries.push_back(entry);
        if (entry.kind == EntryKind::Clock) clock = entry.a;
        // A frame ends at a wait point, unless input came during that very call: it goes with it.
        const bool more = i + 1 < entries.size() && entries[i + 1].index == entry.index;
        if ((entry.kind == EntryKind::Hash || entry.kind == EntryKind::End) && !more) close(entry.index);
    }
    if (!frame.entries.empty()) close(frame.entries.back().index);
    return frames;
}

RecordingHeader HeaderHere(const RecordingHeader& recorded, const BuildIdentity& here) {
    RecordingHeader header = recorded;
    header.format = RecordingFormat;
    header.program = here.program;
    header.build = here.build;
    header.data = here.data;
    header.date.clear();
    return header;
}

} // namespace kovrel
