#include "net/local_room.h"

#include "net/frames.h"

namespace kovrel {

// One frame for each entry, so that the machine knows itself far behind and plays without pacing.
LocalRoom::LocalRoom(const Recording& recording) {
    GameFrame seats;
    seats.seats = {{0, OpenerSeat, ResumingMachine}};
    std::string items = FrameText(seats);
    std::uint64_t first = 0, count = 1; // the log's items: those of the message being made, and all
    std::uint64_t base = 0;
    std::int64_t clock = 0;
    for (const RecordedEntry& entry : recording.entries) {
        if (entry.kind == EntryKind::Close || entry.kind == EntryKind::End) break;
        if (items.size() > MaxMessageBytes / 2) {
            log_.push_back(LogMessage(first, items));
            items.clear();
            first = count;
        }
        GameFrame frame;
        frame.base = base;
        frame.clock = clock;
        frame.entries = {entry};
        frame.mark = entry.index;
        items += FrameText(frame);
        ++count;
        base = entry.index;
        if (entry.kind == EntryKind::Clock) clock = entry.a;
    }
    if (!items.empty()) log_.push_back(LogMessage(first, items));
}

std::optional<std::string> LocalRoom::Take() {
    if (next_ == log_.size()) return std::nullopt;
    return log_[next_++];
}

} // namespace kovrel
