/*
 * Cuts a recording's entries into timed frames, turns such frames into plain text and reads them
 * back. Cutting keeps one frame being filled, a running due time and the last clock value. In the
 * text form a byte count precedes each frame's text, so that text may hold newlines of its own.
 */
#include "relay_load/load_frames.h"

#include <cstdio>

#include "net/frames.h"

namespace kovrel {

std::vector<TimedFrame> SpeakerFrames(const Recording& recording) {
    std::vector<TimedFrame> frames;
    GameFrame frame;
    std::uint64_t due = 0;
    std::int64_t clock = 0;
    // The next frame is begun with this mark and the latest Clock value, so clock has to be up to
    // date before a frame is closed.
    const auto close = [&](std::uint64_t mark) {
        frame.mark = mark;
        frames.push_back({due, mark, FrameText(frame)});
        frame = GameFrame{FrameKind::Stream, mark, clock, {}, {}, mark};
    };
    const std::vector<RecordedEntry>& entries = recording.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RecordedEntry& entry = entries[i];
        if (entry.kind == EntryKind::Close) break; // the window's own end: the room's game goes on
        // Standing times add up: entries with 100, 0 and 250 bring due to 100, 100 and 350, and a
        // frame closed after the third is due at 350.
        due += entry.standing;
        frame.entries.push_back(entry);
        if (entry.kind == EntryKind::Clock) clock = entry.a;
        // A frame ends at a wait point, unless input came during that very call: it goes with it.
        const bool more = i + 1 < entries.size() && entries[i + 1].index == entry.index;
        if ((entry.kind == EntryKind::Hash || entry.kind == EntryKind::End) && !more) close(entry.index);
    }
    // Entries left after the last wait point still go out, marked with the index of the last one.
    if (!frame.entries.empty()) close(frame.entries.back().index);
    return frames;
}

std::string TimedFramesText(const std::vector<TimedFrame>& frames) {
    std::string text;
    for (const TimedFrame& frame : frames)
        text += std::to_string(frame.dueMs) + " " + std::to_string(frame.mark) + " " +
                std::to_string(frame.text.size()) + "\n" + frame.text;
    return text;
}

// Appends without clearing: on false, the frames read before the bad one stay in the vector. Empty
// text gives true and adds nothing.
bool ReadTimedFrames(const std::string& text, std::vector<TimedFrame>& frames) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) return false;
        unsigned long long due = 0, mark = 0, bytes = 0;
        if (std::sscanf(text.c_str() + pos, "%llu %llu %llu", &due, &mark, &bytes) != 3 ||
            bytes > text.size() - end - 1)
            return false;
        frames.push_back({due, mark, text.substr(end + 1, bytes)});
        pos = end + 1 + bytes;
    }
    return true;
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
