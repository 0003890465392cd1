#include "hosts/script/script_host.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include "hosts/script/png_writer.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/screen_output.h"
#include "platform/video.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

// ---- Reading a script ----

struct NamedKey {
    std::string_view name;
    ScriptKey key;
};

constexpr std::array<NamedKey, 25> KeyNames = {{
    {"Enter", {KeyEnter, 0}}, {"Esc", {KeyEscape, 0}}, {"Backspace", {KeyBackspace, 0}},
    {"Tab", {KeyTab, 0}},     {"Space", {' ', 0}},     {"Up", {0, ScanUp}},
    {"Down", {0, ScanDown}},  {"Left", {0, ScanLeft}}, {"Right", {0, ScanRight}},
    {"PgUp", {0, ScanPgUp}},  {"PgDn", {0, ScanPgDn}}, {"Home", {0, ScanHome}},
    {"End", {0, ScanEnd}},    {"Ins", {0, ScanIns}},   {"Del", {0, ScanDel}},
    {"F1", {0, ScanF1}},      {"F2", {0, ScanF2}},     {"F3", {0, ScanF3}},
    {"F4", {0, ScanF4}},      {"F5", {0, ScanF5}},     {"F6", {0, ScanF6}},
    {"F7", {0, ScanF7}},      {"F8", {0, ScanF8}},     {"F9", {0, ScanF9}},
    {"F10", {0, ScanF10}},
}};

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < s.size()) {
        while (pos < s.size() && IsBlank(s[pos])) ++pos;
        std::size_t end = pos;
        while (end < s.size() && !IsBlank(s[end])) ++end;
        if (end > pos) words.push_back(s.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

std::optional<int> Number(std::string_view word, int low, int high) {
    int value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc{} || end != word.data() + word.size() || value < low || value > high) return {};
    return value;
}

std::optional<std::uint16_t> ButtonMask(std::string_view word) {
    if (word.empty() || word == "left") return 1;
    if (word == "right") return 2;
    return {};
}

// Thrown inside the parser with the reason; the caller adds the line.
struct Unreadable {
    std::string reason;
};

ScriptKey CharacterKey(std::string_view text, std::size_t& pos) {
    const char32_t u = NextUtf8(text, pos);
    const std::uint8_t c = Cp437FromUnicode(u);
    if (c == 0) throw Unreadable{"a character that code page 437 lacks"};
    return {c, 0};
}

void ExpectWords(const std::vector<std::string_view>& args, std::size_t low, std::size_t high) {
    if (args.size() < low || args.size() > high) throw Unreadable{"wrong number of arguments"};
}

void ParseKey(std::string_view name, ScriptCommand& command) {
    if (name.empty()) throw Unreadable{"key needs a name"};
    for (const NamedKey& named : KeyNames) {
        if (SameLetters(name, named.name)) {
            command.keys.push_back(named.key);
            return;
        }
    }
    std::size_t pos = 0;
    command.keys.push_back(CharacterKey(name, pos));
    if (pos != name.size()) throw Unreadable{"unknown key name '" + std::string(name) + "'"};
}

void ParseKeys(std::string_view text, ScriptCommand& command) {
    if (text.empty()) throw Unreadable{"keys needs a text"};
    for (std::size_t pos = 0; pos < text.size();) command.keys.push_back(CharacterKey(text, pos));
}

void ParsePosition(const std::vector<std::string_view>& args, ScriptCommand& command) {
    const auto x = Number(args[0], 0, 639);
    const auto y = Number(args[1], 0, 479);
    if (!x || !y) throw Unreadable{"a position is two numbers within 0..639 and 0..479"};
    command.x = *x;
    command.y = *y;
}

void ParseButton(const std::vector<std::string_view>& args, std::size_t index, ScriptCommand& command) {
    const auto mask = ButtonMask(args.size() > index ? args[index] : std::string_view{});
    if (!mask) throw Unreadable{"the button is left or right"};
    command.buttons = *mask;
}

void ParseFileName(std::string_view name, std::string_view extension, ScriptCommand& command) {
    const bool fits = name.size() > extension.size() &&
                      SameLetters(name.substr(name.size() - extension.size()), extension) &&
                      name.find_first_of(" \t") == std::string_view::npos;
    if (!fits) throw Unreadable{"the file name must end in " + std::string(extension)};
    // Outputs go into --out and nowhere else: a script cannot name a file beside or above it.
    if (name.find_first_of("/\\") != std::string_view::npos)
        throw Unreadable{"the file name is a plain name, written into the output folder"};
    command.argument = std::string(name);
}

struct CommandName {
    std::string_view word;
    ScriptCommandKind kind;
};

constexpr std::array<CommandName, 13> CommandNames = {{
    {"await", ScriptCommandKind::Await},
    {"key", ScriptCommandKind::Key},
    {"keys", ScriptCommandKind::Key},
    {"mouse", ScriptCommandKind::Mouse},
    {"click", ScriptCommandKind::Click},
    {"press", ScriptCommandKind::Press},
    {"release", ScriptCommandKind::Release},
    {"wait", ScriptCommandKind::Wait},
    {"close", ScriptCommandKind::Close},
    {"shot", ScriptCommandKind::Shot},
    {"dump", ScriptCommandKind::Dump},
    {"state", ScriptCommandKind::State},
    {"text", ScriptCommandKind::Text},
}};

ScriptCommandKind KindOf(std::string_view word) {
    for (const CommandName& name : CommandNames)
        if (name.word == word) return name.kind;
    throw Unreadable{"unknown command '" + std::string(word) + "'"};
}

// One command line: the command word, then its arguments.
ScriptCommand ParseLine(std::string_view line) {
    std::size_t wordEnd = 0;
    while (wordEnd < line.size() && !IsBlank(line[wordEnd])) ++wordEnd;
    const std::string_view word = line.substr(0, wordEnd);
    // The rest of the line after the single blank that ends the command word, as keys takes it.
    const std::string_view rest = wordEnd < line.size() ? line.substr(wordEnd + 1) : std::string_view{};
    const std::vector<std::string_view> args = Words(rest);
    ScriptCommand command;
    command.kind = KindOf(word);
    switch (command.kind) {
    case ScriptCommandKind::Await: // the game's labels are code page 437, as its titles
        command.argument = Cp437FromUtf8(Trim(rest));
        break;
    case ScriptCommandKind::Key:
        if (word == "keys")
            ParseKeys(rest, command);
        else
            ParseKey(Trim(rest), command);
        break;
    case ScriptCommandKind::Mouse:
        ExpectWords(args, 2, 2);
        ParsePosition(args, command);
        break;
    case ScriptCommandKind::Click:
        ExpectWords(args, 2, 3);
        ParsePosition(args, command);
        ParseButton(args, 2, command);
        break;
    case ScriptCommandKind::Press:
        ExpectWords(args, 0, 1);
        ParseButton(args, 0, command);
        break;
    case ScriptCommandKind::Wait: {
        ExpectWords(args, 1, 1);
        const auto ms = Number(args[0], 0, std::numeric_limits<int>::max());
        if (!ms) throw Unreadable{"wait takes a number of milliseconds"};
        // An await would give up sooner: a longer wait can only be a mistake.
        if (static_cast<std::uint64_t>(*ms) > AwaitTimeLimitMs)
            throw Unreadable{"wait takes at most " + std::to_string(AwaitTimeLimitMs) + " milliseconds"};
        command.milliseconds = static_cast<unsigned>(*ms);
        break;
    }
    case ScriptCommandKind::Release:
    case ScriptCommandKind::Close: ExpectWords(args, 0, 0); break;
    case ScriptCommandKind::Shot: ParseFileName(Trim(rest), ".png", command); break;
    case ScriptCommandKind::Dump: ParseFileName(Trim(rest), ".bin", command); break;
    case ScriptCommandKind::State: ParseFileName(Trim(rest), ".json", command); break;
    case ScriptCommandKind::Text: ParseFileName(Trim(rest), ".txt", command); break;
    }
    return command;
}

// ---- Running a script ----

StateWriter stateWriter;

// Virtual time counts in ticks so that a flight step is a whole number of them.
constexpr std::uint64_t TicksPerMs = 60 * FlightStepsPerFrame;
constexpr std::uint64_t TicksPerFlightStep = 1000;

// What the script typed or clicked, in the order the program is to meet it.
struct QueuedInput {
    bool click = false;
    ScriptKey key;
    int x = 0, y = 0;
    std::uint16_t buttons = 0;
};

// Where the program stands when the script goes on.
enum class Moment {
    Start,     // before the program runs
    Running,   // in a loop without wait point: at a flight's frame or the computer's key poll
    WaitPoint, // at a wait point, with its label
};

class ScriptHost final : public Host {
  public:
    ScriptHost(const Script& script, const ScriptRunOptions& options) : script_(script), options_(options) {}

    void Poll() override { CheckClose(); }
    void WaitPoint(std::string_view label) override;
    void Delay(unsigned milliseconds) override { Advance(milliseconds * TicksPerMs); }
    void FlightStep() override;
    std::uint32_t Milliseconds() override { return static_cast<std::uint32_t>(clock_ / TicksPerMs); }
    void KeyWanted() override { HandOver(true); }
    void PollPoint() override { PassWithoutWaitPoint(); }
    void MouseRead() override;

    // The commands before the first await or wait, carried out before the program starts.
    void Start() { RunCommands(Moment::Start, {}); }
    int Finish(int programStatus);

  private:
    const ScriptCommand* Current() const {
        return next_ < script_.commands.size() ? &script_.commands[next_] : nullptr;
    }
    bool InputTaken() const { return queue_.empty() && !clickDown_ && KeyboardEmpty(); }
    // The last input was taken in a pass that a wait point has ended, and the program has made one
    // more pass since, which shows its effect (a menu moves its highlight on the pass after the key).
    bool InputShown() const { return InputTaken() && passesSinceHandOver_ >= 2; }
    std::string UntakenInput() const;
    void PassWithoutWaitPoint();
    void ReleaseClick();
    void RunCommands(Moment moment, std::string_view label);
    void MoveOn();
    void Execute(const ScriptCommand& command, std::string_view label);
    void HandOver(bool keys);
    void Advance(std::uint64_t ticks);
    void CheckLimits();
    [[noreturn]] void Stop(int status);
    void CheckClose();
    void Write(const fs::path& name, const void* data, std::size_t size);
    void Output(const ScriptCommand& command, std::string_view label);
    std::string AwaitName(const ScriptCommand& command) const;

    const Script& script_;
    const ScriptRunOptions& options_;
    std::size_t next_ = 0;
    std::uint64_t clock_ = 0;
    std::uint64_t waitUntil_ = 0;
    // Since the current command became current: for the await limits.
    long passesSince_ = 0;
    std::uint64_t clockSince_ = 0;
    std::deque<QueuedInput> queue_;
    bool mayHandOver_ = true;     // a wait point, a flight's frame or a key poll since the last hand-over
    int passesSinceHandOver_ = 2; // wait points passed since then
    int flightSteps_ = 0;         // since the last displayed frame
    bool clickDown_ = false;
    int clickReads_ = 0;
    int clickPasses_ = 0; // wait points passed while the click is down
    bool closeRequested_ = false;
    int stopped_ = -1;
    std::string lastLabel_;
};

void ScriptHost::WaitPoint(std::string_view label) {
    clock_ += TicksPerMs;
    ++passesSince_;
    mayHandOver_ = true;
    ReleaseClick();
    ++passesSinceHandOver_;
    lastLabel_ = std::string(label);
    RunCommands(Moment::WaitPoint, label);
    CheckClose();
    CheckLimits();
}

// A person can press a key while a shell flies: a displayed frame stands for a pass.
void ScriptHost::FlightStep() {
    Advance(TicksPerFlightStep);
    if (++flightSteps_ < FlightStepsPerFrame) return;
    flightSteps_ = 0;
    PassWithoutWaitPoint();
}

// The next queued input may come now; a wait whose time is up lets the script go on to the next
// await (a key it queues then comes at the next such point).
void ScriptHost::PassWithoutWaitPoint() {
    mayHandOver_ = true;
    ReleaseClick();
    RunCommands(Moment::Running, {});
    CheckClose();
}

// Carries out the commands in order until one must wait: an await not yet met (only a wait point
// meets one), or a wait whose time has not come. label is the wait point the program stands at.
void ScriptHost::RunCommands(Moment moment, std::string_view label) {
    const bool atWaitPoint = moment == Moment::WaitPoint;
    while (const ScriptCommand* command = Current()) {
        if (command->kind == ScriptCommandKind::Await) {
            if (!atWaitPoint || !InputShown() || !label.starts_with(command->argument)) return;
        } else if (command->kind == ScriptCommandKind::Wait) {
            if (moment == Moment::Start || clock_ < waitUntil_) return;
        } else {
            Execute(*command, label);
        }
        MoveOn();
    }
    if (atWaitPoint && InputTaken() && !closeRequested_) Stop(ScriptRanOut);
}

void ScriptHost::MoveOn() {
    ++next_;
    passesSince_ = 0;
    clockSince_ = clock_;
    if (const ScriptCommand* command = Current(); command && command->kind == ScriptCommandKind::Wait)
        waitUntil_ = clock_ + command->milliseconds * TicksPerMs;
}

void ScriptHost::Execute(const ScriptCommand& command, std::string_view label) {
    switch (command.kind) {
    case ScriptCommandKind::Key:
        for (const ScriptKey& key : command.keys) queue_.push_back({false, key});
        break;
    case ScriptCommandKind::Click: queue_.push_back({true, {}, command.x, command.y, command.buttons}); break;
    case ScriptCommandKind::Mouse: MouseDriverMotion(command.x, command.y); break;
    case ScriptCommandKind::Press: MouseDriverButtons(MouseDriverButtonsHeld() | command.buttons); break;
    case ScriptCommandKind::Release: MouseDriverButtons(0); break;
    case ScriptCommandKind::Close: closeRequested_ = true; break;
    default: Output(command, label); break;
    }
}

// The next key or click goes to the program, one per wait-point pass, so that a dialog that empties
// the keyboard buffer on entry does not swallow what was typed ahead for it. Keys go only to a
// program that asks for one; a click also to one that reads the mouse.
void ScriptHost::HandOver(bool keys) {
    if (queue_.empty() || !mayHandOver_ || clickDown_ || !KeyboardEmpty()) return;
    if (!keys && !queue_.front().click) return;
    const QueuedInput input = queue_.front();
    queue_.pop_front();
    mayHandOver_ = false;
    passesSinceHandOver_ = 0;
    if (!input.click) {
        if (input.key.character != 0)
            PushCharacter(input.key.character);
        else
            PushExtended(input.key.scan);
        return;
    }
    MouseDriverMotion(input.x, input.y);
    MouseDriverButtons(input.buttons);
    clickDown_ = true;
    clickReads_ = 0;
    clickPasses_ = 0;
}

// A click's button stays down until the program, having read it down, comes back to a wait point:
// every read of that pass sees it, as a person's click outlasts one pass of a loop. A screen that
// never reads the mouse (one that waits for a key) lets it go at its second wait point, as a person's
// click ends whether anything looked at it or not.
void ScriptHost::MouseRead() {
    if (!clickDown_) HandOver(false);
    if (clickDown_) clickReads_ = 1;
}

void ScriptHost::ReleaseClick() {
    if (!clickDown_) return;
    if (clickReads_ == 0 && ++clickPasses_ < 2) return;
    MouseDriverButtons(0);
    clickDown_ = false;
    mayHandOver_ = false; // the release must be seen before anything else arrives
    passesSinceHandOver_ = 0;
}

void ScriptHost::Advance(std::uint64_t ticks) {
    clock_ += ticks;
    CheckLimits();
}

// An await, or the end of a script whose input the program never takes, gives up after a while.
void ScriptHost::CheckLimits() {
    const ScriptCommand* command = Current();
    if (command && command->kind != ScriptCommandKind::Await) return;
    const bool tooLong =
        passesSince_ > AwaitPassLimit || clock_ - clockSince_ > AwaitTimeLimitMs * TicksPerMs;
    if (!tooLong) return;
    if (!command) {
        if (!InputTaken()) std::fprintf(stderr, "script ended%s\n", UntakenInput().c_str());
        Stop(ScriptRanOut);
    }
    std::fprintf(
        stderr,
        "script line %d: %s not met after %ld wait-point passes and %llu ms (last wait point: %s)%s\n",
        command->line, AwaitName(*command).c_str(), passesSince_,
        static_cast<unsigned long long>((clock_ - clockSince_) / TicksPerMs),
        lastLabel_.empty() ? "none" : Utf8FromCp437(lastLabel_).c_str(), UntakenInput().c_str());
    Stop(ScriptAwaitFailed);
}

std::string Counted(std::size_t count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// Why an await or the script's end was not met though the program went on: what it never took.
std::string ScriptHost::UntakenInput() const {
    if (InputTaken()) return "";
    const auto clicks = static_cast<std::size_t>(
        std::count_if(queue_.begin(), queue_.end(), [](const QueuedInput& input) { return input.click; }));
    std::vector<std::string> left;
    if (queue_.size() > clicks) left.push_back(Counted(queue_.size() - clicks, "queued key"));
    if (clicks > 0) left.push_back(Counted(clicks, "queued click"));
    if (!KeyboardEmpty()) left.push_back("a key unread in the keyboard buffer");
    if (clickDown_) left.push_back("a click still down");
    std::string text = "; the program never took the input queued before it (";
    for (std::size_t i = 0; i < left.size(); ++i) text += (i == 0 ? "" : ", ") + left[i];
    return text + " left)";
}

void ScriptHost::Stop(int status) {
    stopped_ = status;
    throw ProgramExit{status};
}

void ScriptHost::CheckClose() {
    if (!closeRequested_) return;
    closeRequested_ = false;
    Halt(0);
}

std::string ScriptHost::AwaitName(const ScriptCommand& command) const {
    if (command.argument.empty()) return "await (any wait point)";
    return "await \"" + Utf8FromCp437(command.argument) + "\"";
}

int ScriptHost::Finish(int programStatus) {
    if (stopped_ >= 0) return stopped_;
    const ScriptCommand* command = Current();
    if (!command || command->kind != ScriptCommandKind::Await) return programStatus;
    std::fprintf(stderr, "script line %d: %s not met: the program ended with status %d%s\n", command->line,
                 AwaitName(*command).c_str(), programStatus, UntakenInput().c_str());
    return ScriptAwaitFailed;
}

void ScriptHost::Write(const fs::path& name, const void* data, std::size_t size) {
    std::ofstream file(options_.outDir / name, std::ios::binary);
    file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) std::fprintf(stderr, "cannot write %s\n", (options_.outDir / name).string().c_str());
}

void ScriptHost::Output(const ScriptCommand& command, std::string_view label) {
    std::error_code ec;
    fs::create_directories(options_.outDir, ec);
    switch (command.kind) {
    case ScriptCommandKind::Shot: {
        RenderedScreen screen;
        RenderScreen(screen);
        const fs::path path = options_.outDir / command.argument;
        if (!WritePng(path, screen.width, screen.height, screen.pixels))
            std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        break;
    }
    case ScriptCommandKind::Dump: {
        const std::vector<std::uint8_t> bytes = VideoMemoryDump();
        Write(command.argument, bytes.data(), bytes.size());
        break;
    }
    case ScriptCommandKind::State: {
        const std::string json = stateWriter ? stateWriter(label) : std::string("{}\n");
        Write(command.argument, json.data(), json.size());
        break;
    }
    case ScriptCommandKind::Text: {
        const std::string text = TextScreenUtf8();
        Write(command.argument, text.data(), text.size());
        break;
    }
    default: break;
    }
}

} // namespace

std::optional<ScriptKey> ScriptKeyFromName(std::string_view name) {
    ScriptCommand command;
    try {
        ParseKey(name, command);
    } catch (const Unreadable&) {
        return {};
    }
    return command.keys.front();
}

bool ParseScript(std::string_view text, Script& script, ScriptError& error) {
    script.commands.clear();
    int lineNumber = 0;
    for (std::size_t pos = 0; pos <= text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view content = Trim(line);
        if (content.empty() || content.front() == '#') continue;
        try {
            // Leading blanks are not part of the command; trailing ones may be keys.
            std::size_t start = 0;
            while (IsBlank(line[start])) ++start;
            ScriptCommand command = ParseLine(line.substr(start));
            command.line = lineNumber;
            script.commands.push_back(std::move(command));
        } catch (const Unreadable& unreadable) {
            error = {lineNumber, unreadable.reason};
            return false;
        }
    }
    return true;
}

bool ReadScriptFile(const fs::path& path, std::string& text, std::string& reason) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        reason = "it is a directory";
        return false;
    }
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        reason = errno != 0 ? std::strerror(errno) : "it cannot be opened";
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        reason = "it cannot be read";
        return false;
    }
    return true;
}

void SetStateWriter(StateWriter writer) {
    stateWriter = std::move(writer);
}

int RunScript(const Script& script, const std::function<int()>& program, const ScriptRunOptions& options) {
    ScriptHost host(script, options);
    const int status = RunOnHost(host, [&] {
        host.Start();
        return program();
    });
    return host.Finish(status);
}

int RunScriptText(std::string_view text, const std::function<int()>& program,
                  const ScriptRunOptions& options) {
    Script script;
    ScriptError error;
    if (!ParseScript(text, script, error)) {
        std::fprintf(stderr, "script line %d: %s\n", error.line, error.reason.c_str());
        return ScriptUnreadable;
    }
    return RunScript(script, program, options);
}

} // namespace kovrel
