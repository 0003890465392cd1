/*
 * Carries a game's setup between the records, a Settings value and one line of text.
 * CurrentSettings and SettingsText lead from the records to the text; ReadSettingsText and
 * ApplySettings lead back, with every required value checked before anything reaches the records.
 * StartWithSettings leaves a callback for start-up, which applies the stored settings and notes
 * the resulting text. SettingsChanged compares the records with that text and then replaces it, so
 * it reports nothing until the callback has run.
 */
#include "settings/settings.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "game/startup.h"
#include "lang/lang.h"
#include "platform/at.h"
#include "platform/cp437.h"
#include "screens/rename.h"

namespace kovrel {

namespace {

// As the main menu's lists offer them.
constexpr int MostRounds = 10;

// A key's index is the line number passed to OptionChoice and SetOptionChoice, so this order must
// follow the menu's.
constexpr std::array<std::string_view, OptionLineCount> ChoiceKeys = {"credits", "position",     "terrain",
                                                                      "targets", "intelligence", "sacrifice"};

// Written as %XX in a name: what separates the words, the names and a word's key from its value.
constexpr std::string_view Escaped = "% ,=";

// Held here because the callback reads it after StartWithSettings has returned.
std::optional<Settings> atStart;     // the settings to start with
std::optional<std::string> reported; // what SettingsChanged compares with; none before the start

// Works on UTF-8 bytes. The escaped characters are all ASCII, so the bytes of an accented letter
// pass unchanged. "A,B" becomes "A%2CB"; the percent sign is escaped too, so that ReadName can
// tell it from the start of an escape.
std::string EscapedName(const PString& name) {
    std::string out;
    for (const char c : Utf8FromCp437(name)) {
        if (Escaped.find(c) == std::string_view::npos) {
            out += c;
            continue;
        }
        constexpr std::string_view Hex = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += Hex[byte >> 4];
        out += Hex[byte & 15];
    }
    return out;
}

// The words of the text by their keys; false when a word has no '=' or a key comes twice.
struct Word {
    // Views into the text given to SplitWords, which must outlive the words.
    std::string_view key, value;
};

bool SplitWords(std::string_view text, std::vector<Word>& words, std::string& error) {
    for (std::size_t pos = 0; pos < text.size();) {
        // The last word has no blank after it: find then gives npos, which min turns into the
        // text's length. Blanks in a row give empty words, skipped below.
        const std::size_t end = std::min(text.find(' ', pos), text.size());
        const std::string_view word = text.substr(pos, end - pos);
        pos = end + 1;
        if (word.empty()) continue;
        const std::size_t equals = word.find('=');
        if (equals == std::string_view::npos) {
            error = TrUtf8("un mot sans « = »");
            return false;
        }
        // Only the first '=' separates; a later one stays in the value.
        const Word w{word.substr(0, equals), word.substr(equals + 1)};
        for (const Word& seen : words)
            if (seen.key == w.key) {
                error = TrUtf8("« %s » deux fois", w.key);
                return false;
            }
        words.push_back(w);
    }
    return true;
}

// The whole text must be one decimal number from low to high, both included. "3x", "+3", an empty
// text and a number too large for int all give none.
std::optional<int> Number(std::string_view text, int low, int high) {
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || n < low || n > high)
        return std::nullopt;
    return n;
}

std::optional<int> HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return std::nullopt;
}

// A name as the input box could have typed it: at most MaxNameLength characters of code page 437
// from the blank on.
std::optional<PString> ReadName(std::string_view text) {
    // Escapes are undone into bytes before any character is decoded, since one escape may be only
    // part of a character: "%C3%A9" is the single letter é.
    std::string utf8;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            utf8 += text[i];
            continue;
        }
        // Both digits must lie inside the text, so a '%' with fewer than two characters after it
        // is refused instead of read past the end.
        const auto high = i + 2 < text.size() ? HexDigit(text[i + 1]) : std::nullopt;
        const auto low = i + 2 < text.size() ? HexDigit(text[i + 2]) : std::nullopt;
        if (!high || !low) return std::nullopt;
        utf8 += static_cast<char>(*high * 16 + *low);
        i += 2;
    }
    PString name;
    for (std::size_t pos = 0; pos < utf8.size();) {
        // Unsigned, so that codes from 128 up are not taken for control characters below the
        // blank.
        const std::uint8_t c = Cp437FromUnicode(NextUtf8(utf8, pos));
        if (c < ' ') return std::nullopt;
        name += static_cast<char>(c);
    }
    // Measured after conversion, when each character is one byte; in UTF-8 an accented letter
    // would count twice or more.
    if (static_cast<int>(name.size()) > MaxNameLength) return std::nullopt;
    return name;
}

// One value into the settings; false when the value is not one the menus can set.
bool ReadValue(const Word& word, Settings& s) {
    const auto set = [](int& field, std::optional<int> n) {
        if (n) field = *n;
        return n.has_value();
    };
    if (word.key == "players") {
        const auto n = Number(word.value, 2, MaxPlayers);
        // The text counts players while the field holds the last index: "players=3" gives
        // lastPlayer 2.
        return set(s.lastPlayer, n ? std::optional<int>(*n - 1) : std::nullopt);
    }
    if (word.key == "rounds") return set(s.rounds, Number(word.value, 1, MostRounds));
    if (word.key == "cumulate") {
        const auto n = Number(word.value, 0, 1);
        if (n) s.cumulate = *n == 1;
        return n.has_value();
    }
    for (int line = 0; line < OptionLineCount; ++line)
        if (word.key == At(ChoiceKeys, line))
            return set(At(s.choices, line), Number(word.value, 0, OptionChoiceCount(line) - 1));
    if (word.key == "humans") {
        // One digit for every player slot, including those beyond lastPlayer.
        if (word.value.size() != MaxPlayers) return false;
        for (int i = 0; i < MaxPlayers; ++i) {
            const char c = word.value[static_cast<std::size_t>(i)];
            if (c != '0' && c != '1') return false;
            At(s.human, i) = c == '1';
        }
        return true;
    }
    if (word.key == "names") {
        int i = 0;
        // The test includes the text's length so that an empty last name, after a final comma, is
        // still read. The last name sets pos to one past that length, which ends the loop; i is
        // then the number of names read.
        for (std::size_t pos = 0; pos <= word.value.size(); ++i) {
            const std::size_t end = std::min(word.value.find(',', pos), word.value.size());
            const auto name = ReadName(word.value.substr(pos, end - pos));
            if (i >= MaxPlayers || !name) return false;
            At(s.names, i) = *name;
            pos = end + 1;
        }
        return i == MaxPlayers;
    }
    return true; // a word of a later program
}

// The name the game gives player i, in French or in the language it plays in. Kept in French, it
// follows the language of the game the settings start: a game in another language shows its own.
PString OwnName(int i, bool translated) {
    constexpr std::string_view Pattern = "Joueur %s";
    const std::array<std::string, 1> number = {std::to_string(i + 1)};
    return translated ? Tr(Pattern, i + 1) : Compose(Pattern, number);
}

} // namespace

Settings CurrentSettings() {
    Settings s;
    s.lastPlayer = Options.lastPlayer;
    s.rounds = Options.rounds;
    s.cumulate = Options.cumulate == 1;
    for (int line = 0; line < OptionLineCount; ++line) At(s.choices, line) = OptionChoice(line);
    for (int i = 0; i < MaxPlayers; ++i) {
        // A name left at its default is stored in French; ApplySettings makes the opposite
        // exchange with the same two forms.
        At(s.names, i) = Players[i].name == OwnName(i, true) ? OwnName(i, false) : Players[i].name;
        At(s.human, i) = Players[i].human == 1;
    }
    return s;
}

// The word order is fixed and equal settings give equal text, which lets SettingsChanged compare
// strings.
std::string SettingsText(const Settings& s) {
    std::string text = "players=" + std::to_string(s.lastPlayer + 1) + " rounds=" + std::to_string(s.rounds) +
                       " cumulate=" + (s.cumulate ? "1" : "0");
    for (int line = 0; line < OptionLineCount; ++line)
        text += " " + std::string(At(ChoiceKeys, line)) + "=" + std::to_string(At(s.choices, line));
    text += " humans=";
    for (const bool human : s.human) text += human ? '1' : '0';
    text += " names=";
    for (int i = 0; i < MaxPlayers; ++i) text += (i > 0 ? "," : "") + EscapedName(At(s.names, i));
    return text;
}

std::optional<Settings> ReadSettingsText(std::string_view text, std::string& error) {
    std::vector<Word> words;
    if (!SplitWords(text, words, error)) return std::nullopt;
    Settings s;
    // Only these keys are looked up, so an unknown word is ignored, though SplitWords still
    // refuses it when repeated or without '='. On failure the half-filled s is dropped.
    std::vector<std::string_view> required = {"players", "rounds", "cumulate", "humans", "names"};
    required.insert(required.end(), ChoiceKeys.begin(), ChoiceKeys.end());
    for (const std::string_view key : required) {
        const Word* found = nullptr;
        for (const Word& w : words)
            if (w.key == key) found = &w;
        if (found == nullptr) {
            error = TrUtf8("pas de « %s »", key);
            return std::nullopt;
        }
        if (!ReadValue(*found, s)) {
            error = TrUtf8("« %s » : une valeur que le jeu n'offre pas", key);
            return std::nullopt;
        }
    }
    return s;
}

void ApplySettings(const Settings& s) {
    Options.lastPlayer = static_cast<std::int16_t>(s.lastPlayer);
    Options.rounds = static_cast<std::int16_t>(s.rounds);
    Options.cumulate = s.cumulate ? 1 : 0;
    // The options come before the players, because ResetPlayer below must find the chosen starting
    // credits in place.
    for (int line = 0; line < OptionLineCount; ++line) SetOptionChoice(line, At(s.choices, line));
    for (int i = 0; i < MaxPlayers; ++i) {
        Players[i].name = At(s.names, i) == OwnName(i, false) ? OwnName(i, true) : At(s.names, i);
        Players[i].human = At(s.human, i) ? 1 : 0;
        // The name menu holds its own text, which must be updated along with the record.
        PlayerNameItems[i].text = Players[i].name;
        ResetPlayer(i);
    }
}

void StartWithSettings(const std::optional<Settings>& settings) {
    atStart = settings;
    // Forgets the previous start, so that SettingsChanged stays silent until the callback has run.
    reported.reset();
    SetSettingsAtStart([] {
        if (atStart) ApplySettings(*atStart);
        // Read back from the records, not from atStart, so that it also covers the defaults when
        // no settings were given.
        reported = SettingsText(CurrentSettings());
    });
}

bool StartWithSettingsText(std::string_view text, std::string& error) {
    if (text.empty()) {
        StartWithSettings(std::nullopt);
        return true;
    }
    const std::optional<Settings> settings = ReadSettingsText(text, error);
    // A line that fails to read leaves the settings stored earlier and the comparison text as they
    // were.
    if (settings) StartWithSettings(settings);
    return settings.has_value();
}

std::optional<std::string> SettingsChanged() {
    if (!reported) return std::nullopt;
    std::string text = SettingsText(CurrentSettings());
    if (text == *reported) return std::nullopt;
    // Each change is returned once. Going back to the starting values later counts as a new
    // change, since the comparison is with the last report.
    reported = text;
    return text;
}

} // namespace kovrel
