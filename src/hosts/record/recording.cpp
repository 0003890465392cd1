/*
 * Writes a recorded game as lines of text, reads such text back, and works out the build and data
 * identity that decides whether a log may be replayed. Entries are stored as steps: writing
 * subtracts the previous call index and clock reading, and reading adds the steps up again in
 * EntrySums, so lines only make sense in order. The reading helpers throw Unreadable with a
 * reason. ReadRecording and ReadEntry catch it and turn it into false or nullopt with an error
 * text, so it never leaves them.
 */
#include "hosts/record/recording.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "hosts/record/build_info.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"

namespace kovrel {

namespace {

constexpr std::string_view Magic = "kovrel-recording";
constexpr std::string_view InputsLine = "inputs";

// Fills from the last digit backwards, so short values keep their leading zeros and bits beyond
// the digits asked for are dropped: Hex(0x1f, 4) gives "001f".
std::string Hex(std::uint64_t value, int digits) {
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 15];
    return out;
}

// Thrown inside the reader with the reason; the caller adds the line.
struct Unreadable {
    std::string reason;
};

// Beyond what a game reaches: its host calls (about 2,000 a second in a flight, so this is weeks of
// them), and its clock, a count of milliseconds in 32 bits.
constexpr std::uint64_t MostHostCalls = std::uint64_t{1} << 32;
// Signed, because a clock step may go backwards and its bounds are taken as plus and minus this
// value.
constexpr std::int64_t MostClock = UINT32_MAX;
constexpr std::size_t ExcerptLength = 16;

// What an error quotes of a word read from outside: a short piece, each byte that is not printable
// ASCII shown as '?', so that a line stays a line on a terminal.
std::string Excerpt(std::string_view word) {
    std::string out;
    // Bytes from 128 up fail this test whether char is signed (they are negative) or not (they are
    // not below 127).
    for (const char c : word.substr(0, ExcerptLength)) out += c >= ' ' && c < 127 ? c : '?';
    return word.size() > ExcerptLength ? out + "..." : out;
}

std::string Quote(std::string_view word) {
    return "'" + Excerpt(word) + "'";
}

// The whole word must be the number: from_chars stops at the first character it can't use, so
// "12x" is caught by the end check and a value too big for Number by ec. It takes no leading space
// or '+', and a '-' only for signed types.
template <typename Number> Number ParseNumber(std::string_view word, int base = 10) {
    Number value{};
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    if (word.empty() || ec != std::errc{} || end != word.data() + word.size())
        throw Unreadable{Quote(word) + " is not a number"};
    return value;
}

// Names that must come with a value. "sound off" is not among them, as it is matched as a whole
// line.
constexpr auto HeaderNames =
    std::to_array<std::string_view>({"program", "build", "data", "seed", "settings", "language", "date"});

// "name value" for the names the header gives; a name it knows without a value is not a header.
void ReadHeaderLine(std::string_view line, RecordingHeader& header, bool& seeded) {
    // Without a space, find gives npos and substr then takes the whole line as the name, with an
    // empty value.
    const std::size_t space = line.find(' ');
    const std::string_view name = line.substr(0, space);
    const std::string_view value = space == std::string_view::npos ? "" : line.substr(space + 1);
    if (line == "sound off") header.soundOff = true;
    // Other lines are notes a later program may add: left alone.
    if (std::find(HeaderNames.begin(), HeaderNames.end(), name) == HeaderNames.end()) return;
    if (value.empty()) throw Unreadable{std::string(name) + " has no value"};
    if (name == "program") header.program = std::string(value);
    if (name == "build") header.build = std::string(value);
    if (name == "data") header.data = std::string(value);
    if (name == "date") header.date = std::string(value);
    if (name == "settings") header.settings = std::string(value);
    if (name == "language") header.language = std::string(value);
    // Zero is a valid seed, so the value alone can't tell that the line was there; seeded does,
    // and ReadRecording refuses a log without it.
    if (name == "seed") {
        header.seed = ParseNumber<std::uint32_t>(value);
        seeded = true;
    }
}

// Each kind with its values and the range they take as the recorder writes them.
struct KindRule {
    EntryKind kind;
    int values;
    // Both ends are allowed, and a kind with two values uses the same range for each.
    std::int64_t low, high;
};

// For Clock the range is that of the step in the file, not of the reading. It also keeps the sum
// in ReadEntryLine far from overflowing; the reading itself is checked there.
constexpr KindRule KindRules[] = {
    {EntryKind::Character, 1, 0, 255},
    {EntryKind::Extended, 1, 0, 255},
    {EntryKind::Mouse, 2, INT16_MIN, INT16_MAX},
    {EntryKind::Buttons, 1, 0, 7},
    {EntryKind::Clock, 1, -MostClock, MostClock},
    {EntryKind::Hash, 1, 0, UINT32_MAX},
    {EntryKind::Close, 1, 0, 255},
    {EntryKind::End, 1, 0, 255},
};

const KindRule* FindKind(std::string_view word) {
    for (const KindRule& rule : KindRules)
        if (word.size() == 1 && word[0] == static_cast<char>(rule.kind)) return &rule;
    return nullptr;
}

// A hash is the one value in hexadecimal, parsed as 32 bits so that a longer one is refused before
// the range check.
std::int64_t ReadValue(std::string_view word, const KindRule& rule) {
    const std::int64_t value = rule.kind == EntryKind::Hash
                                   ? static_cast<std::int64_t>(ParseNumber<std::uint32_t>(word, 16))
                                   : ParseNumber<std::int64_t>(word);
    if (value < rule.low || value > rule.high)
        throw Unreadable{Quote(word) + " is out of range for " + static_cast<char>(rule.kind)};
    return value;
}

// What the entries so far add up to.
struct EntrySums {
    std::uint64_t index = 0;
    std::int64_t clock = 0;
    // Wider than an entry's own standing, so that the sum can pass 32 bits and be refused instead
    // of wrapping.
    std::uint64_t standing = 0;
};

// "DELTA[/STANDING] KIND ARGUMENTS"
RecordedEntry ReadEntryLine(std::string_view line, EntrySums& sums) {
    const std::vector<std::string_view> words = Words(line);
    const KindRule* rule = words.size() >= 2 ? FindKind(words[1]) : nullptr;
    if (rule == nullptr) throw Unreadable{"not an entry"};
    // The step and the kind come before the values: "3 m 10 20" has 2 + 2 words.
    if (static_cast<int>(words.size()) != 2 + rule->values) throw Unreadable{"wrong number of values"};
    RecordedEntry entry;
    entry.kind = rule->kind;
    const std::string_view step = words[0];
    const std::size_t slash = step.find('/');
    const auto calls = ParseNumber<std::uint64_t>(step.substr(0, slash));
    // Compared with what is left below the ceiling, since adding a huge step first could wrap
    // around and pass.
    if (calls > MostHostCalls - sums.index) throw Unreadable{"more host calls than a game makes"};
    // The entry gets the absolute count: steps 5, 3 and 0 give calls 5, 8 and 8. A step of 0 is
    // another entry from the same host call.
    entry.index = sums.index += calls;
    // "5/120" is 5 calls further on, after standing 120 ms. A slash with nothing behind it fails
    // in ParseNumber.
    if (slash != std::string_view::npos) entry.standing = ParseNumber<std::uint32_t>(step.substr(slash + 1));
    sums.standing += entry.standing;
    if (sums.standing > UINT32_MAX) throw Unreadable{"more time stood than the game's clock counts"};
    entry.a = ReadValue(words[2], *rule);
    if (rule->values == 2) entry.b = ReadValue(words[3], *rule);
    if (entry.kind == EntryKind::Clock) {
        if (sums.clock + entry.a < 0 || sums.clock + entry.a > MostClock)
            throw Unreadable{"the clock leaves its range"};
        // From here on a is the reading, no longer the step: after a reading of 1000, a step of 16
        // becomes 1016.
        entry.a = sums.clock += entry.a;
    }
    return entry;
}

// The next whole line from pos; false at the end or at a last line cut before its line end.
bool NextLine(std::string_view text, std::size_t& pos, std::string_view& line) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) return false;
    line = text.substr(pos, end - pos);
    // Lets a log whose line ends became CR LF read the same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    return true;
}

} // namespace

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    for (std::size_t pos = 0; pos < line.size();) {
        // At the last word find gives npos, which min turns into the line's length; pos then
        // passes the end and the loop stops. At a second space in a row end equals pos, and
        // nothing is added. The words are views into line and live only as long as its text.
        const std::size_t end = std::min(line.find(' ', pos), line.size());
        if (end > pos) words.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
    return words;
}

std::string LargerThanAnyRecording() {
    return "larger than any recording (over " + std::to_string(MaxRecordingBytes >> 20) + " MiB)";
}

std::string HeaderText(const RecordingHeader& header) {
    std::string out = std::string(Magic) + " " + std::to_string(header.format) + "\n";
    // A value the header lacks is left out, as its reader asks.
    for (const auto& [name, value] :
         {std::pair{"program ", &header.program}, {"build ", &header.build}, {"data ", &header.data}})
        if (!value->empty()) out += name + *value + "\n";
    out += "seed " + std::to_string(header.seed) + "\n";
    if (header.soundOff) out += "sound off\n";
    if (!header.settings.empty()) out += "settings " + header.settings + "\n";
    out += "language " + header.language + "\n";
    if (!header.date.empty()) out += "date " + header.date + "\n";
    return out + std::string(InputsLine) + "\n";
}

// The entry must not come before previousIndex, as the difference is unsigned. A Character entry
// of 65 at call 12, after one at call 9 and 250 ms of standing, gives "3/250 k 65".
std::string EntryLine(const RecordedEntry& entry, std::uint64_t previousIndex, std::int64_t previousClock) {
    std::string out = std::to_string(entry.index - previousIndex);
    if (entry.standing != 0) out += "/" + std::to_string(entry.standing);
    out += ' ';
    out += static_cast<char>(entry.kind);
    out += ' ';
    switch (entry.kind) {
    case EntryKind::Hash: out += Hex(static_cast<std::uint64_t>(entry.a), 8); break;
    case EntryKind::Clock: out += std::to_string(entry.a - previousClock); break;
    case EntryKind::Mouse: out += std::to_string(entry.a) + " " + std::to_string(entry.b); break;
    default: out += std::to_string(entry.a); break;
    }
    return out + "\n";
}

std::string RecordingText(const Recording& recording) {
    std::string out = HeaderText(recording.header);
    std::uint64_t index = 0;
    std::int64_t clock = 0;
    for (const RecordedEntry& entry : recording.entries) {
        out += EntryLine(entry, index, clock);
        index = entry.index;
        // Only a Clock entry moves the base of the next clock step, as in the recorder; other
        // kinds carry no reading.
        if (entry.kind == EntryKind::Clock) clock = entry.a;
    }
    return out;
}

std::optional<RecordedEntry> ReadEntry(std::string_view line, std::uint64_t previousIndex,
                                       std::int64_t previousClock, std::string& error) {
    try {
        // The sums are local and standing starts at 0, so the caller carries index and clock on
        // from the entry returned, and the limit on total standing covers this line alone.
        EntrySums sums{previousIndex, previousClock, 0};
        return ReadEntryLine(line, sums);
    } catch (const Unreadable& unreadable) {
        error = unreadable.reason;
        return std::nullopt;
    }
}

bool ReadRecording(std::string_view text, Recording& recording, std::string& error) {
    // Cleared first, so nothing of an earlier log remains. After a failure further down it holds
    // what was read before the bad line, which is not a whole recording.
    recording = Recording{};
    if (text.size() > MaxRecordingBytes) {
        error = LargerThanAnyRecording();
        return false;
    }
    std::size_t pos = 0;
    int lineNumber = 0;
    std::string_view line;
    try {
        ++lineNumber;
        // The length is tested before the character after the magic word is looked at, as a line
        // of just that word has none.
        if (!NextLine(text, pos, line) || !line.starts_with(Magic) || line.size() == Magic.size() ||
            line[Magic.size()] != ' ')
            throw Unreadable{"not a Kovrel recording"};
        recording.header.format = ParseNumber<int>(line.substr(Magic.size() + 1));
        // Checked before any other line is read, so that a log in an unknown format is refused for
        // its format and not for some line in it.
        if (recording.header.format < OldestRecordingFormat || recording.header.format > RecordingFormat)
            throw Unreadable{"recording format " + std::to_string(recording.header.format) +
                             ", this program reads formats " + std::to_string(OldestRecordingFormat) +
                             " to " + std::to_string(RecordingFormat)};
        bool inputs = false, seeded = false;
        while (!inputs && NextLine(text, pos, line)) {
            ++lineNumber;
            inputs = line == InputsLine;
            if (!inputs) ReadHeaderLine(line, recording.header, seeded);
        }
        if (!inputs) throw Unreadable{"the header has no end"};
        if (!seeded) throw Unreadable{"the header has no seed"};
        EntrySums sums;
        while (NextLine(text, pos, line)) {
            ++lineNumber;
            if (line.empty()) continue;
            // Only blank lines may follow an End entry. A log without one still reads, with
            // complete left false.
            if (recording.complete) throw Unreadable{"an entry after the end"};
            recording.entries.push_back(ReadEntryLine(line, sums));
            recording.complete = recording.entries.back().kind == EntryKind::End;
        }
    } catch (const Unreadable& unreadable) {
        error = "line " + std::to_string(lineNumber) + ": " + unreadable.reason;
        return false;
    }
    return true;
}

BuildIdentity ThisBuild(const std::filesystem::path& dataFolder) {
    return {std::string(ProgramVersion()), std::string(BuildId()), DataDigest(dataFolder)};
}

// anyBuild waives the data check as well as the build check. Only the header's values go through
// Excerpt, since they were read from the log.
std::string RefusalReason(const RecordingHeader& header, const BuildIdentity& here, bool anyBuild) {
    if (anyBuild) return {};
    if (header.program != here.program || header.build != here.build)
        return "this recording comes from another build of Kovrel (" + Excerpt(header.program) + ", build " +
               Excerpt(header.build) + "; this is " + here.program + ", build " + here.build + ")";
    if (header.data != here.data)
        return "this recording was made with other data files (" + Excerpt(header.data) + "; here " +
               here.data + ")";
    return {};
}

// Each digest seeds the next, so names, contents and their order all count. A missing file is
// digested as the word "missing" (7 bytes) rather than skipped, so its absence changes the result
// without being an error.
std::string DataDigest(const std::filesystem::path& folder) {
    std::uint64_t digest = 0;
    for (const std::string_view name : DataFileNames()) {
        // Read with the C library: streams would bring their locales into the page's program.
        const std::optional<std::string> bytes = ReadHostFile(folder / name);
        digest = Digest(name.data(), name.size(), digest);
        digest = bytes ? Digest(bytes->data(), bytes->size(), digest) : Digest("missing", 7, digest);
    }
    return Hex(digest, 16);
}

// A snapshot to take before a host call; what that call delivered is then found by comparing with
// it.
InputMark MarkInput() {
    return {KeysTaken(), MouseDriverX(), MouseDriverY(), MouseDriverButtonsHeld()};
}

} // namespace kovrel
