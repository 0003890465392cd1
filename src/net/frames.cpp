/*
 * Turns frames, member lines and log messages into text and back. Within a frame, a seat change
 * carries only its step from the line before, so the writer and the reader must move the running
 * call index and clock at the same points. ReadLogMessage cuts a body into items, handing one
 * shared position to ReadFrame, which leaves it past the frame's mark. What is read goes through
 * ReadWhole, ValidEntry or ValidName before it is kept, and the first bad line fails the whole
 * message.
 */
#include "net/frames.h"

#include <charconv>
#include <limits>

namespace kovrel {

namespace {

// Calls and clock readings far beyond any game, so that no sum of them can overflow.
constexpr std::uint64_t MaxCall = std::uint64_t{1} << 48;
// Host::Milliseconds gives 32 bits, so a true reading fits.
constexpr std::uint64_t MaxClock = std::numeric_limits<std::uint32_t>::max();

// A last piece without its '\n' is no line: a message cut short is refused rather than half read,
// and pos stays where it was.
bool NextLine(std::string_view text, std::size_t& pos, std::string_view& line) {
    if (pos >= text.size()) return false;
    const std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) return false;
    line = text.substr(pos, end - pos);
    pos = end + 1;
    return true;
}

bool InRange(std::int64_t value, std::int64_t low, std::int64_t high) {
    return value >= low && value <= high;
}

// What may come in a frame: the game's input within what a PC gives, and the hashes; a host's end
// of the program (q) is the machine's own and never goes to the room.
bool ValidEntry(const RecordedEntry& entry, FrameKind kind) {
    // A report carries hashes alone, and LockstepHost::Note sets their standing to 0 before they
    // go out.
    if (kind == FrameKind::Report) return entry.kind == EntryKind::Hash && entry.standing == 0;
    switch (entry.kind) {
    case EntryKind::Character:
    case EntryKind::Extended: return InRange(entry.a, 1, 255);
    case EntryKind::Mouse: return InRange(entry.a, 0, 639) && InRange(entry.b, 0, 479);
    case EntryKind::Buttons: return InRange(entry.a, 0, 7);
    case EntryKind::Clock: return InRange(entry.a, 0, static_cast<std::int64_t>(MaxClock));
    case EntryKind::Hash: return true;
    case EntryKind::End: return InRange(entry.a, 0, 255);
    case EntryKind::Close: return false;
    }
    // Reached only by a kind outside the enumeration.
    return false;
}

// After call 100, "5 s 2 3" gives seat 2 to machine 3 from index 105; machine 0 empties the seat.
// The caller has already checked the "s".
std::optional<SeatChange> ReadSeatLine(const std::vector<std::string_view>& words, std::uint64_t previous) {
    if (words.size() != 4) return std::nullopt;
    const auto step = ReadWhole(words[0], 0, MaxCall);
    const auto seat = ReadWhole(words[2], 0, SeatCount - 1);
    const auto machine = ReadWhole(words[3], 0, MaxMachines);
    if (!step || !seat || !machine) return std::nullopt;
    return SeatChange{previous + *step, static_cast<int>(*seat), static_cast<int>(*machine)};
}

// change.index must not be below previous: the difference is unsigned and would wrap to a huge
// step.
std::string SeatLine(const SeatChange& change, std::uint64_t previous) {
    return std::to_string(change.index - previous) + " s " + std::to_string(change.seat) + " " +
           std::to_string(change.machine) + "\n";
}

// One line of a frame's body, read after the entry at call index and the clock reading clock.
bool ReadBodyLine(std::string_view line, GameFrame& frame, std::uint64_t& index, std::int64_t& clock,
                  std::string& error) {
    const std::vector<std::string_view> words = Words(line);
    // The second word tells the two kinds of line apart, so "s" cannot also name a kind of entry.
    if (words.size() >= 2 && words[1] == "s") {
        if (frame.kind == FrameKind::Report) return error = "a seat change in a report", false;
        const auto change = ReadSeatLine(words, index);
        if (!change) return error = "not a seat change: " + std::string(line), false;
        frame.seats.push_back(*change);
        index = change->index;
        return true;
    }
    const auto entry = ReadEntry(line, index, clock, error);
    if (!entry) return false;
    // Several entries may share one call, but none may go back before the line above it.
    if (entry->index < index || entry->index > MaxCall || !ValidEntry(*entry, frame.kind))
        return error = "an entry out of its range: " + std::string(line), false;
    frame.entries.push_back(*entry);
    index = entry->index;
    if (entry->kind == EntryKind::Clock) clock = entry->a;
    return true;
}

} // namespace

// Entries and seats must each be in the order of their calls already, as this only merges them. A
// stream with nothing in it, base and mark 10 and clock 0, gives "g 10 0" and ". 10".
std::string FrameText(const GameFrame& frame) {
    std::string text = std::string(1, static_cast<char>(frame.kind)) + " " + std::to_string(frame.base) +
                       " " + std::to_string(frame.clock) + "\n";
    std::uint64_t index = frame.base;
    std::int64_t clock = frame.clock;
    std::size_t seat = 0;
    // The place in the seats is kept from one use to the next, so a change is written once.
    const auto seatsUpTo = [&](std::uint64_t call) {
        for (; seat < frame.seats.size() && frame.seats[seat].index <= call; ++seat) {
            text += SeatLine(frame.seats[seat], index);
            index = frame.seats[seat].index;
        }
    };
    for (const RecordedEntry& entry : frame.entries) {
        // Stopping one call short puts a seat change at call 5 after the entries of call 5; it
        // then follows them with step 0.
        seatsUpTo(entry.index - 1);
        text += EntryLine(entry, index, clock);
        index = entry.index;
        if (entry.kind == EntryKind::Clock) clock = entry.a;
    }
    // Changes after the last entry go out here; one past the mark is left out.
    seatsUpTo(frame.mark);
    return text + ". " + std::to_string(frame.mark) + "\n";
}

// On failure, frame may be half filled and pos already moved, so the caller must drop both.
bool ReadFrame(std::string_view text, std::size_t& pos, GameFrame& frame, std::string& error) {
    frame = GameFrame{};
    std::string_view line;
    if (!NextLine(text, pos, line)) return error = "a frame without its first line", false;
    const std::vector<std::string_view> head = Words(line);
    if (head.size() != 3 || (head[0] != "g" && head[0] != "r")) return error = "not a frame", false;
    frame.kind = head[0] == "g" ? FrameKind::Stream : FrameKind::Report;
    const auto base = ReadWhole(head[1], 0, MaxCall);
    const auto clock = ReadWhole(head[2], 0, MaxClock);
    if (!base || !clock) return error = "a frame's base or clock out of range", false;
    frame.base = *base;
    frame.clock = static_cast<std::int64_t>(*clock);
    std::uint64_t index = frame.base;
    std::int64_t lastClock = frame.clock;
    while (NextLine(text, pos, line)) {
        if (line.starts_with(". ")) {
            // index is now the call of the last line read: after an entry at 15, ". 14" is refused
            // and ". 15" taken.
            const auto mark = ReadWhole(line.substr(2), index, MaxCall);
            if (!mark) return error = "a mark before the frame's last entry", false;
            frame.mark = *mark;
            return true;
        }
        if (!ReadBodyLine(line, frame, index, lastClock, error)) return false;
    }
    return error = "a frame without its mark", false;
}

// The name goes last because it may hold spaces.
std::string MemberText(const MemberItem& member) {
    return "m " + std::to_string(member.machine) + (member.browser ? " browser " : " desktop ") +
           member.name + "\n";
}

// The position counts items, not bytes, and items must already carry their line ends.
std::string LogMessage(std::uint64_t position, std::string_view items) {
    return "log " + std::to_string(position) + "\n" + std::string(items);
}

bool ReadLogMessage(std::string_view text, std::uint64_t& position, std::vector<LogItem>& items,
                    std::string& error) {
    items.clear();
    const MessageHead head = ReadHead(text);
    const auto first = head.words.size() == 2 && head.words[0] == "log" ? ReadWhole(head.words[1], 0, MaxCall)
                                                                        : std::nullopt;
    if (!first) return error = "not a log message", false;
    position = *first;
    const std::string_view body = head.body;
    // No step here: either branch moves pos past its item or returns.
    for (std::size_t pos = 0; pos < body.size();) {
        LogItem item;
        // A frame starts with g or r, so "m " can only be a member.
        if (body.substr(pos).starts_with("m ")) {
            std::size_t end = pos;
            std::string_view line;
            if (!NextLine(body, end, line)) return error = "a member without its line end", false;
            // From the fourth word on, the line is one name: "m 2 browser Blue Fox" gives "Blue
            // Fox".
            const MessageHead member = ReadHead(line, 3);
            const auto machine =
                member.words.size() >= 4 ? ReadWhole(member.words[1], 1, MaxMachines) : std::nullopt;
            // machine must be tested first: it has a value only when there are enough words for
            // words[2] to exist.
            const bool kindKnown = machine && (member.words[2] == "desktop" || member.words[2] == "browser");
            if (!kindKnown || !ValidName(member.rest))
                return error = "not a member: " + std::string(line), false;
            item.member = MemberItem{static_cast<int>(*machine), member.words[2] == "browser",
                                     std::string(member.rest)};
            pos = end;
        } else {
            GameFrame frame;
            if (!ReadFrame(body, pos, frame, error)) return false;
            item.frame = std::move(frame);
        }
        items.push_back(std::move(item));
    }
    return true;
}

// The views point into message, which must outlive the head. Without a line end, the whole message
// is the first line and the body is empty.
MessageHead ReadHead(std::string_view message, std::size_t restFrom) {
    MessageHead head;
    const std::size_t end = message.find('\n');
    const std::string_view line = message.substr(0, end);
    head.body = end == std::string_view::npos ? std::string_view{} : message.substr(end + 1);
    for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t wordEnd = std::min(line.find(' ', pos), line.size());
        // Only one space is skipped before the rest; a second one stays at its front, and
        // ValidName then refuses the name.
        if (head.words.size() == restFrom) {
            head.rest = line.substr(pos);
            head.words.push_back(head.rest);
            break;
        }
        if (wordEnd > pos) head.words.push_back(line.substr(pos, wordEnd - pos));
        pos = wordEnd + 1;
    }
    return head;
}

// from_chars takes no sign or space for an unsigned value and reports overflow; the test of end
// refuses "12x". Leading zeros pass.
std::optional<std::uint64_t> ReadWhole(std::string_view word, std::uint64_t low, std::uint64_t high) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || error != std::errc{} || end != word.data() + word.size() || value < low ||
        value > high)
        return std::nullopt;
    return value;
}

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF), without control
// characters.
bool ValidName(std::string_view name) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size(); ++characters) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // The first byte gives the length; 0 marks a continuation byte or one that starts no valid
        // form.
        const int length = byte < 0x80                   ? 1
                           : byte >= 0xC2 && byte < 0xE0 ? 2
                           : byte >= 0xE0 && byte < 0xF0 ? 3
                           : byte >= 0xF0 && byte < 0xF5 ? 4
                                                         : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > name.size()) return false;
        // The mask keeps the first byte's own bits: for C3 A9, C3 & 1F is 3, and 3 << 6 | 29 makes
        // E9.
        char32_t code = length == 1 ? byte : static_cast<char32_t>(byte & (0x7F >> length));
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(name[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        // Indexed by length: E0 80 80 decodes to 0, below 0x800, so it is overlong.
        constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < Smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        // A line end in a name would break the member's line in two.
        if (code < 0x20 || (code >= 0x7F && code < 0xA0)) return false;
        i += static_cast<std::size_t>(length);
    }
    // The count comes first, so front and back are not asked of an empty name.
    return characters >= 1 && characters <= MaxNameLength && name.front() != ' ' && name.back() != ' ';
}

} // namespace kovrel
