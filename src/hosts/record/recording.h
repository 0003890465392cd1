// A recorded game: who made it (program, build, data files, seed) and the input the game read, each
// entry at the count of host calls the game had made when it arrived. The text form is described in
// HACKING.md; a change to it raises RecordingFormat.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/digest.h" // Digest

namespace kovrel {

// Version 2 adds the settings and the language lines.
constexpr int RecordingFormat = 2;
// The oldest format a reader still takes: version 1 lacks only lines that default to what it meant
// (its games were all played in French, from the game's defaults).
constexpr int OldestRecordingFormat = 1;

// Larger than any game: a typical one writes about 3 KB a minute, one with the pointer moving all the
// time about 100 KB. A longer log is refused unread, and the recorder stops short of it.
constexpr std::size_t MaxRecordingBytes = std::size_t{32} << 20;

struct RecordingHeader {
    int format = RecordingFormat;
    std::string program; // the program's version
    std::string build;   // the build id: a digest of the game's sources
    std::string data;    // a digest of the data files beside the program
    std::uint32_t seed = 0;
    std::string date;            // when the recording began, for people
    bool soundOff = false;       // the game began with its sound off (kovrel --mute)
    std::string settings;        // the settings line the game began with; empty: the game's defaults
    std::string language = "fr"; // the language the game was played in, as kovrel --lang names it
};

enum class EntryKind : char {
    Character = 'k', // a key: a code page 437 character
    Extended = 'x',  // a key: 0 and a scan code
    Mouse = 'm',     // the pointer moved to (a, b)
    Buttons = 'b',   // the mouse buttons held became a
    Clock = 'c',     // the clock read a (stored as the step from the last reading)
    Hash = 'h',      // the screen and the records at this wait point hash to a
    Close = 'q',     // the host ended the program during this call, with status a
    End = 'e'        // the program ended by itself after this many calls, with status a
};

struct RecordedEntry {
    std::uint64_t index = 0;    // the host call (counted from 1) during which it arrived
    std::uint32_t standing = 0; // ms spent at wait points since the entry before
    EntryKind kind = EntryKind::End;
    std::int64_t a = 0, b = 0;
};

struct Recording {
    RecordingHeader header;
    std::vector<RecordedEntry> entries;
    bool complete = false; // it ends with an End entry
};

// The header's text, then one entry line. The clock is written as the step from the previous reading.
// The words of one line, split at spaces (several spaces make no empty word).
std::vector<std::string_view> Words(std::string_view line);
std::string HeaderText(const RecordingHeader& header);
std::string EntryLine(const RecordedEntry& entry, std::uint64_t previousIndex, std::int64_t previousClock);

// The whole log of a recording, as the recorder would have written it.
std::string RecordingText(const Recording& recording);

// One entry line, read after the entry at call previousIndex and the clock reading previousClock, as a
// log's lines are; nothing, with the reason in error, when the line is not an entry.
std::optional<RecordedEntry> ReadEntry(std::string_view line, std::uint64_t previousIndex,
                                       std::int64_t previousClock, std::string& error);

// Reads a whole log. A last line without its line end (a log cut while it was written) is left out.
// False, with the line and the reason in error, when it cannot be read: a log larger than
// MaxRecordingBytes, and steps, clocks and values beyond what a game reaches, are refused. What the
// reason quotes of the log is a short piece with its control bytes masked.
bool ReadRecording(std::string_view text, Recording& recording, std::string& error);

// The reason a log too large is refused.
std::string LargerThanAnyRecording();

// ---- What a log must match to be replayed ----

struct BuildIdentity {
    std::string program;
    std::string build;
    std::string data;
};

// This program: its version, its build id, and the digest of the data files in the folder given.
BuildIdentity ThisBuild(const std::filesystem::path& dataFolder);

// Empty when the log can be replayed here; otherwise one line saying why not.
std::string RefusalReason(const RecordingHeader& header, const BuildIdentity& here, bool anyBuild);

// The data files the build lays out beside the program, digested with their names.
std::string DataDigest(const std::filesystem::path& folder);

// ---- What a host call may change of the machine's input ----

struct InputMark {
    std::uint32_t keysTaken; // keys the keyboard buffer has taken
    int x, y;                // the mouse driver's position
    std::uint16_t buttons;
};
InputMark MarkInput();

// ---- The state at a wait point ----

// The records' part of the hash: the game's state JSON as Digest takes it from seed (the hosts know
// nothing of the records).
using RecordsDigest = std::function<std::uint64_t(std::string_view waitLabel, std::uint64_t seed)>;
void SetRecordsDigest(RecordsDigest digest);

// The screen's video memory and palette in the current mode, and the records.
std::uint32_t StateHash(std::string_view waitLabel);

} // namespace kovrel
