// The network protocol's messages as records, and back to text (HACKING.md, Network play). What comes
// from the network is read strictly: a value out of its range, an entry out of order or a line of the
// wrong shape makes the whole message unreadable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/record/recording.h"

namespace kovrel {

constexpr int ProtocolVersion = 1;
constexpr std::size_t MaxMessageBytes = 64 * 1024;
constexpr int SeatCount = 9; // the opener's, then players 1 to 8
constexpr int MaxMachines = 255;
constexpr std::size_t MaxNameLength = 24; // characters

// From the call after index, machine (0: nobody) holds seat.
struct SeatChange {
    std::uint64_t index = 0;
    int seat = 0;
    int machine = 0;
    bool operator==(const SeatChange&) const = default;
};

enum class FrameKind : char {
    Stream = 'g', // a speaker's input, or the room's log
    Report = 'r'  // a machine's hashes, and how far it has played
};

// A piece of a machine's stream, up to its mark: nothing more comes for a call up to mark.
struct GameFrame {
    FrameKind kind = FrameKind::Stream;
    std::uint64_t base = 0; // a call before the first entry: the first step counts from it
    std::int64_t clock = 0; // the clock reading before the first entry
    std::vector<RecordedEntry> entries;
    std::vector<SeatChange> seats;
    std::uint64_t mark = 0;
};

// The frame's text; entries and seat changes are merged in the order of their calls, a call's entries
// before a seat change at that call.
std::string FrameText(const GameFrame& frame);

// Reads the frame that starts at pos, and moves pos past it. False, with the reason, when it is not one.
bool ReadFrame(std::string_view text, std::size_t& pos, GameFrame& frame, std::string& error);

// A machine of the room as the log names it.
struct MemberItem {
    int machine = 0;
    bool browser = false; // the page, or the desktop program
    std::string name;     // UTF-8
};

std::string MemberText(const MemberItem& member);

// An item of the room's log: a game frame, or a machine entering the room.
struct LogItem {
    std::optional<GameFrame> frame;
    std::optional<MemberItem> member;
};

// "log P" and the items from position P on.
std::string LogMessage(std::uint64_t position, std::string_view items);
bool ReadLogMessage(std::string_view text, std::uint64_t& position, std::vector<LogItem>& items,
                    std::string& error);

// A message's first line, in words, and what follows it.
struct MessageHead {
    std::vector<std::string_view> words;
    std::string_view rest; // the name at the end of a line that has one, from the given word on
    std::string_view body; // the lines after the first
};
MessageHead ReadHead(std::string_view message, std::size_t restFrom = SIZE_MAX);

// A whole number that fits in [low, high], written in decimal; nothing otherwise.
std::optional<std::uint64_t> ReadWhole(std::string_view word, std::uint64_t low, std::uint64_t high);

// A person's name as the protocol takes it: UTF-8, 1 to MaxNameLength characters, no control
// character.
bool ValidName(std::string_view name);

} // namespace kovrel
