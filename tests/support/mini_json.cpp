/*
 * Parses text by recursive descent into a tree of JsonValue, with one Reader carrying the position
 * through the whole parse. ReadValue picks a branch by the first character after blanks, and
 * ReadSequence calls back into it for the contents of arrays and objects. A false from any reader
 * is passed straight up, and ParseJson then drops the half-built tree.
 */
#include "support/mini_json.h"

#include <cctype>
#include <charconv>

#include "platform/cp437.h"

namespace kovrel {

namespace {

struct Reader {
    std::string_view text;
    std::size_t pos = 0;

    void SkipBlanks() {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    }
    bool Take(char c) {
        SkipBlanks();
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool TakeWord(std::string_view word) {
        SkipBlanks();
        // Near the end substr gives a shorter piece, which cannot equal the word, so no separate
        // length check is needed.
        if (text.substr(pos, word.size()) != word) return false;
        pos += word.size();
        return true;
    }
};

bool ReadValue(Reader& r, JsonValue& out);

bool ReadHex(Reader& r, char32_t& u) {
    if (r.pos + 4 > r.text.size()) return false;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(r.text.data() + r.pos, r.text.data() + r.pos + 4, value, 16);
    // All four characters must be digits: for "12g4" from_chars stops after two, and the escape is
    // refused.
    if (ec != std::errc{} || end != r.text.data() + r.pos + 4) return false;
    r.pos += 4;
    u = value;
    return true;
}

bool ReadString(Reader& r, std::string& out) {
    if (!r.Take('"')) return false;
    while (r.pos < r.text.size()) {
        const char c = r.text[r.pos++];
        if (c == '"') return true;
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (r.pos == r.text.size()) return false;
        const char e = r.text[r.pos++];
        // The two strings run in parallel: the letter n stands at index 6 of the first, and the
        // newline at index 6 of the second.
        const std::string_view simple = "\"\\/bfnrt";
        const std::string_view meaning = "\"\\/\b\f\n\r\t";
        if (const auto i = simple.find(e); i != std::string_view::npos) {
            out += meaning[i];
        } else if (e == 'u') {
            char32_t u = 0;
            if (!ReadHex(r, u)) return false;
            AppendUtf8(out, u);
        } else {
            return false;
        }
    }
    return false;
}

bool ReadNumber(Reader& r, double& out) {
    r.SkipBlanks();
    const char* begin = r.text.data() + r.pos;
    const auto [end, ec] = std::from_chars(begin, r.text.data() + r.text.size(), out);
    if (ec != std::errc{}) return false;
    r.pos += static_cast<std::size_t>(end - begin);
    return true;
}

// The items or members between the brackets, separated by commas.
template <typename ReadOne> bool ReadSequence(Reader& r, char close, ReadOne readOne) {
    // Only an empty sequence may close here. After a comma another item must follow, so "[1,]"
    // fails when ReadValue meets the bracket.
    if (r.Take(close)) return true;
    do {
        if (!readOne()) return false;
    } while (r.Take(','));
    return r.Take(close);
}

bool ReadValue(Reader& r, JsonValue& out) {
    r.SkipBlanks();
    if (r.pos == r.text.size()) return false;
    const char c = r.text[r.pos];
    if (c == '{') {
        out.type = JsonValue::Type::Object;
        ++r.pos;
        return ReadSequence(r, '}', [&] {
            JsonMember member;
            if (!ReadString(r, member.name) || !r.Take(':') || !ReadValue(r, member.value)) return false;
            out.members.push_back(std::move(member));
            return true;
        });
    }
    if (c == '[') {
        out.type = JsonValue::Type::Array;
        ++r.pos;
        return ReadSequence(r, ']', [&] {
            // The item is added first and filled in place; a failed read leaves it half filled,
            // but the whole parse fails with it.
            out.items.emplace_back();
            return ReadValue(r, out.items.back());
        });
    }
    if (c == '"') {
        out.type = JsonValue::Type::String;
        return ReadString(r, out.text);
    }
    if (r.TakeWord("true") || r.TakeWord("false")) {
        out.type = JsonValue::Type::Boolean;
        // Both words end in e; only "true" has a u before it.
        out.boolean = r.text[r.pos - 1] == 'e' && r.text[r.pos - 2] == 'u';
        return true;
    }
    // The type is already Null by default.
    if (r.TakeWord("null")) return true;
    out.type = JsonValue::Type::Number;
    return ReadNumber(r, out.number);
}

} // namespace

const JsonValue& JsonValue::operator[](std::string_view name) const {
    // Static, so that the reference outlives the call and lookups can be chained through missing
    // names.
    static const JsonValue none;
    for (const JsonMember& member : members)
        if (member.name == name) return member.value;
    return none;
}

std::optional<JsonValue> ParseJson(std::string_view text) {
    Reader r{text};
    JsonValue value;
    if (!ReadValue(r, value)) return {};
    // Only blanks may follow the value: "1 2" gives nothing.
    r.SkipBlanks();
    if (r.pos != text.size()) return {};
    return value;
}

} // namespace kovrel
