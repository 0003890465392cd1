/*
 * Reads a fact from text into an expression tree and tests it against the game's state. ParseFact
 * cuts the text into tokens and a recursive descent reader builds the tree; CheckFact walks the
 * tree with an Evaluator that takes its values from the moment given: state, labels, kept values,
 * status and screen. Trouble in reading is thrown as Unreadable and trouble in evaluating as
 * Wrong; the two entry points catch them and hand back their text, so a fact that makes no sense
 * for the state fails with a reason.
 */
#include "support/scenario_facts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <deque>
#include <stdexcept>
#include <utility>

#include "hosts/script/script_host.h"
#include "platform/graph.h"
#include "support/screen_text.h"

namespace kovrel {

namespace {

// ---- Reading ----

struct Token {
    enum class Kind { Name, Number, Text, Symbol, End } kind = Kind::End;
    std::string text;
    double number = 0;
};

struct Unreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The first match wins, so a longer symbol must stand before its own beginning: with "<" ahead of
// "<=", "a <= 3" would read as "<" and a stray "=".
constexpr std::array<std::string_view, 18> Symbols = {"..", "!=", "<=", ">=", ".", "[", "]", "(", ")",
                                                      ",",  "=",  "<",  ">",  "+", "-", "*", "/", "%"};

bool IsNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Moves pos past the token it returns. At the end of the text it returns an End token and leaves
// pos there.
Token ReadToken(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    Token token;
    if (pos == text.size()) return token;
    const char c = text[pos];
    if (c == '"') {
        // There are no escapes: the next quote closes the text, so a text cannot hold one.
        const std::size_t close = text.find('"', pos + 1);
        if (close == std::string_view::npos) throw Unreadable("a text lacks its closing quote");
        token = {Token::Kind::Text, std::string(text.substr(pos + 1, close - pos - 1))};
        pos = close + 1;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
        // Digits only, so that "1..3" reads as 1, ".." and 3. A minus sign is not part of the
        // number either; Unary deals with it.
        std::size_t end = pos;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        token = {Token::Kind::Number, std::string(text.substr(pos, end - pos))};
        std::from_chars(text.data() + pos, text.data() + end, token.number);
        pos = end;
    } else if (IsNameCharacter(c)) {
        std::size_t end = pos;
        while (end < text.size() && IsNameCharacter(text[end])) ++end;
        token = {Token::Kind::Name, std::string(text.substr(pos, end - pos))};
        pos = end;
    } else {
        const auto* const symbol = std::find_if(Symbols.begin(), Symbols.end(), [&](std::string_view s) {
            return text.substr(pos).starts_with(s);
        });
        if (symbol == Symbols.end()) throw Unreadable("unexpected '" + std::string(1, c) + "'");
        token = {Token::Kind::Symbol, std::string(*symbol)};
        pos += symbol->size();
    }
    return token;
}

// "in" is spelled as a name, so it arrives as a Name token and not as a Symbol.
bool IsComparison(const Token& t) {
    constexpr std::array<std::string_view, 6> Comparisons = {"=", "!=", "<", "<=", ">", ">="};
    if (t.kind == Token::Kind::Name) return t.text == "in";
    return t.kind == Token::Kind::Symbol &&
           std::find(Comparisons.begin(), Comparisons.end(), t.text) != Comparisons.end();
}

FactExpr Made(FactExpr::Kind kind, std::vector<FactExpr> parts, std::string op = "") {
    FactExpr e;
    e.kind = kind;
    e.parts = std::move(parts);
    e.op = std::move(op);
    return e;
}

// Recursive descent over the tokens of one line.
struct FactReader {
    // The last token must be End. No reading method steps over it, so Next always has a token to
    // return.
    std::vector<Token> tokens;
    std::size_t at = 0;

    const Token& Next() const { return tokens[at]; }
    // A quoted text does not match: "in" within quotes is a value, not the keyword.
    bool Is(std::string_view text) const {
        return Next().kind != Token::Kind::Text && Next().kind != Token::Kind::End && Next().text == text;
    }
    bool Take(std::string_view text) {
        if (!Is(text)) return false;
        ++at;
        return true;
    }
    void Expect(std::string_view text) {
        if (!Take(text)) throw Unreadable("'" + std::string(text) + "' expected" + Where());
    }
    std::string Where() const {
        return Next().kind == Token::Kind::End ? " at the end" : " before '" + Next().text + "'";
    }
    std::string Comparison() {
        if (!IsComparison(Next()))
            throw Unreadable("a comparison (=, !=, <, <=, >, >=, in) expected" + Where());
        return tokens[at++].text;
    }
    std::string Name() {
        if (Next().kind != Token::Kind::Name) throw Unreadable("a name expected" + Where());
        return tokens[at++].text;
    }

    // item (',' item)*: one value, or a list of them.
    FactExpr Values() {
        std::vector<FactExpr> items{Item()};
        while (Take(",")) items.push_back(Item());
        // One plain value stays itself, so "= 5" compares with a number. A lone range is still
        // wrapped in a list, as it stands for several values.
        if (items.size() == 1 && items[0].kind != FactExpr::Kind::Range) return items[0];
        return Made(FactExpr::Kind::List, std::move(items));
    }
    FactExpr Item() {
        FactExpr first = Sum();
        if (!Take("..")) return first;
        // Items in braces are evaluated from left to right, so first is moved before Sum reads the
        // range's end. The other calls of Made that read on inside their braces rely on the same
        // order.
        return Made(FactExpr::Kind::Range, {std::move(first), Sum()});
    }
    FactExpr Sum() {
        // The tree grows to the left: 10 - 3 - 2 is (10 - 3) - 2 = 5. Term reads its factors
        // before control returns here, so 2 + 3 * 4 is 14.
        FactExpr e = Term();
        while (Is("+") || Is("-")) {
            std::string op = tokens[at++].text;
            e = Made(FactExpr::Kind::Arith, {std::move(e), Term()}, std::move(op));
        }
        return e;
    }
    FactExpr Term() {
        FactExpr e = Unary();
        while (Is("*") || Is("/") || Is("%")) {
            std::string op = tokens[at++].text;
            e = Made(FactExpr::Kind::Arith, {std::move(e), Unary()}, std::move(op));
        }
        return e;
    }
    FactExpr Unary() {
        // Negation is applied after the filters and path of its operand have been read, and may be
        // repeated: --2 is 2.
        if (Take("-")) return Made(FactExpr::Kind::Negate, {Unary()});
        return Filtered();
    }
    // A value followed by its filters: `players where health > 0`, `labels starting "turn:"`.
    FactExpr Filtered() {
        FactExpr e = Primary();
        for (;;) {
            if (Take("where")) {
                // The left side is a Sum, which stops at the comparison. In "count of players
                // where health > 0 = 3" the filter takes "health > 0" and leaves "= 3" for the
                // fact itself.
                FactExpr left = Sum();
                std::string op = Comparison();
                // Values takes commas and ranges, so "where team in 1, 3..5" is one filter. A
                // further filter written straight after belongs to this right side; to filter the
                // result again, put the first filter in parentheses.
                e = Made(FactExpr::Kind::Where, {std::move(e), std::move(left), Values()}, std::move(op));
            } else if (Take("starting")) {
                e = Made(FactExpr::Kind::Starting, {std::move(e), Primary()});
            } else {
                return e;
            }
        }
    }
    FactExpr Primary() {
        const Token& t = Next();
        FactExpr e;
        if (t.kind == Token::Kind::Number || t.kind == Token::Kind::Text) {
            e.kind = t.kind == Token::Kind::Number ? FactExpr::Kind::Number : FactExpr::Kind::Text;
            e.number = t.number;
            e.text = t.text;
            ++at;
            return e;
        }
        if (Take("(")) {
            // Only a Sum fits in parentheses: a comparison or a comma inside is refused by the
            // Expect that follows.
            e = Sum();
            Expect(")");
            return e;
        }
        if (t.kind != Token::Kind::Name) throw Unreadable("a value expected" + Where());
        // Tested before Path, so these words cannot start a path, though a field after a dot may
        // bear them.
        if (Is("true") || Is("false") || Is("null")) {
            e.kind = FactExpr::Kind::Constant;
            e.constant.type = Is("null") ? JsonValue::Type::Null : JsonValue::Type::Boolean;
            e.constant.boolean = Is("true");
            // Only now, since the calls of Is above look at the current token.
            ++at;
            return e;
        }
        // Takes in the filters but not the arithmetic after them: "sum of players.health + 1" adds
        // 1 to the total.
        if (NamedPhrase("sum", "of")) return Made(FactExpr::Kind::Sum, {Filtered()});
        if (NamedPhrase("count", "of")) return Made(FactExpr::Kind::Count, {Filtered()});
        if (NamedPhrase("text", "at")) {
            // Sum and not Values, as the comma here separates x from y.
            FactExpr x = Sum();
            Expect(",");
            FactExpr y = Sum();
            Expect("in");
            return Made(FactExpr::Kind::TextAt, {std::move(x), std::move(y), Sum()});
        }
        return Path();
    }
    // Two words that open a phrase; a name alone stays a name (a record's field may be called text).
    bool NamedPhrase(std::string_view first, std::string_view second) {
        // Both words must be there before either is consumed; otherwise Primary goes on and reads
        // the first as a path.
        if (!Is(first) || at + 1 >= tokens.size() || tokens[at + 1].kind != Token::Kind::Name ||
            tokens[at + 1].text != second)
            return false;
        at += 2;
        return true;
    }
    FactExpr Path() {
        FactExpr e;
        e.kind = FactExpr::Kind::Path;
        // The first step is a name in all cases; Root looks it up, and the later steps are taken
        // from its value.
        e.steps.push_back({PathStep::Kind::Member, Name(), {}});
        for (;;) {
            if (Take(".")) {
                e.steps.push_back({PathStep::Kind::Member, Name(), {}});
            } else if (Take("[")) {
                // The bounds are expressions in their own right, so an index may be worked out, as
                // in players[n - 1].
                PathStep step{PathStep::Kind::Index, "", {Sum()}};
                if (Take("..")) {
                    step.kind = PathStep::Kind::Slice;
                    step.bounds.push_back(Sum());
                }
                Expect("]");
                e.steps.push_back(std::move(step));
            } else {
                return e;
            }
        }
    }
};

// ---- Values ----

struct Wrong : std::runtime_error {
    using std::runtime_error::runtime_error;
};

JsonValue Number(double n) {
    JsonValue v;
    v.type = JsonValue::Type::Number;
    v.number = n;
    return v;
}

JsonValue Text(std::string text) {
    JsonValue v;
    v.type = JsonValue::Type::String;
    v.text = std::move(text);
    return v;
}

JsonValue List(std::vector<JsonValue> items) {
    JsonValue v;
    v.type = JsonValue::Type::Array;
    v.items = std::move(items);
    return v;
}

bool IsWhole(double n) {
    // Below 1e15 a double holds whole numbers exactly and the cast to long long in ShowNumber
    // cannot overflow. Infinity and NaN fail the test.
    return std::floor(n) == n && std::fabs(n) < 1e15;
}

// 3 shows as "3" and 2.5 as "2.500000". Equal compares these spellings with texts, so a change
// here changes which facts hold.
std::string ShowNumber(double n) {
    if (IsWhole(n)) return std::to_string(static_cast<long long>(n));
    return std::to_string(n);
}

// No conversion from text: "2" = 2 holds, but "2" < 3 is an error. The word given in what names
// the culprit in the message.
double AsNumber(const JsonValue& v, std::string_view what) {
    if (v.type != JsonValue::Type::Number)
        throw Wrong(std::string(what) + " is not a number: " + ShowValue(v));
    return v.number;
}

int WholeNumber(const JsonValue& v, std::string_view what) {
    const double n = AsNumber(v, what);
    if (!IsWhole(n)) throw Wrong(std::string(what) + " is not a whole number");
    return static_cast<int>(n);
}

// Returns its argument, so the value passed in must live as long as the result is used.
const JsonValue& AsList(const JsonValue& v, std::string_view what) {
    if (v.type != JsonValue::Type::Array) throw Wrong(std::string(what) + " is not a list: " + ShowValue(v));
    return v;
}

// A number and a text are equal when the text is how the number is written ("2" and 2).
bool Equal(const JsonValue& a, const JsonValue& b) {
    using T = JsonValue::Type;
    // The spelling must match exactly: 2 equals "2" but neither "02" nor "2.0".
    if (a.type == T::Number && b.type == T::String) return ShowNumber(a.number) == b.text;
    if (a.type == T::String && b.type == T::Number) return Equal(b, a);
    if (a.type != b.type) return false;
    switch (a.type) {
    case T::Null: return true;
    case T::Boolean: return a.boolean == b.boolean;
    case T::Number: return a.number == b.number;
    case T::String: return a.text == b.text;
    // Same length and same order are needed. The items go through Equal again, so 1, "2" equals
    // "1", 2.
    case T::Array: return std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(), Equal);
    case T::Object:
        // Fields are compared in the order they stand: the same fields in another order make a
        // different record.
        return std::equal(a.members.begin(), a.members.end(), b.members.begin(), b.members.end(),
                          [](const JsonMember& x, const JsonMember& y) {
                              return x.name == y.name && Equal(x.value, y.value);
                          });
    }
    return false;
}

// = and != take values of any type, and values of different types are simply unequal, a number
// against a text apart. The orderings need numbers on both sides and throw Wrong otherwise.
bool Holds(const JsonValue& left, std::string_view op, const JsonValue& right) {
    if (op == "=") return Equal(left, right);
    if (op == "!=") return !Equal(left, right);
    if (op == "in") {
        // The right side must be a list already: "x in 3" reads as one plain number and is
        // refused, while "x in 3..3" is accepted.
        const auto& items = AsList(right, "what follows in").items;
        return std::any_of(items.begin(), items.end(),
                           [&](const JsonValue& item) { return Equal(left, item); });
    }
    const double l = AsNumber(left, "the left side"), r = AsNumber(right, "the right side");
    if (op == "<") return l < r;
    if (op == "<=") return l <= r;
    if (op == ">") return l > r;
    // Only >= is left: Comparison lets no other operator through.
    return l >= r;
}

// ---- Evaluation ----

struct ColourName {
    std::string_view name;
    int colour;
};

constexpr std::array<ColourName, 16> ColourNames = {{{"Black", Black},
                                                     {"Blue", Blue},
                                                     {"Green", Green},
                                                     {"Cyan", Cyan},
                                                     {"Red", Red},
                                                     {"Magenta", Magenta},
                                                     {"Brown", Brown},
                                                     {"LightGray", LightGray},
                                                     {"DarkGray", DarkGray},
                                                     {"LightBlue", LightBlue},
                                                     {"LightGreen", LightGreen},
                                                     {"LightCyan", LightCyan},
                                                     {"LightRed", LightRed},
                                                     {"LightMagenta", LightMagenta},
                                                     {"Yellow", Yellow},
                                                     {"White", White}}};

std::string NoField(std::string path, std::string_view name) {
    path += " has no field ";
    path += name;
    return path;
}

// Null when there is no such field; the callers that name a field for the user turn that into a
// message.
const JsonValue* MemberOf(const JsonValue& object, std::string_view name) {
    for (const JsonMember& m : object.members)
        if (m.name == name) return &m.value;
    return nullptr;
}

struct Evaluator {
    FactMoment& moment;
    const JsonValue* element = nullptr; // inside `where`: the list's item being tried

    JsonValue Eval(const FactExpr& e) {
        switch (e.kind) {
        case FactExpr::Kind::Number: return Number(e.number);
        case FactExpr::Kind::Text: return Text(e.text);
        case FactExpr::Kind::Constant: return e.constant;
        case FactExpr::Kind::Path: return Path(e.steps);
        case FactExpr::Kind::List: return Listed(e.parts);
        // A range on its own is handed over as a list of one part. Listed unrolls ranges itself
        // and does not call Eval on them, so this does not go round in circles.
        case FactExpr::Kind::Range: return Listed({e});
        case FactExpr::Kind::Sum: return Summed(Eval(e.parts[0]));
        case FactExpr::Kind::Count:
            return Number(static_cast<double>(AsList(Eval(e.parts[0]), "what is counted").items.size()));
        case FactExpr::Kind::Where: return Filtered(e);
        case FactExpr::Kind::Starting: return Starting(Eval(e.parts[0]), Eval(e.parts[1]));
        case FactExpr::Kind::Arith: return Arith(e.op, Eval(e.parts[0]), Eval(e.parts[1]));
        case FactExpr::Kind::Negate: return Number(-AsNumber(Eval(e.parts[0]), "what is negated"));
        case FactExpr::Kind::TextAt: return TextAt(e.parts);
        }
        return {};
    }

    int Whole(const FactExpr& e, std::string_view what) { return WholeNumber(Eval(e), what); }

    JsonValue Listed(const std::vector<FactExpr>& parts) {
        std::vector<JsonValue> items;
        for (const FactExpr& part : parts) {
            if (part.kind != FactExpr::Kind::Range) {
                items.push_back(Eval(part));
                continue;
            }
            const int last = Whole(part.parts[1], "a range's end");
            // Both ends are included: "2, 5..7" gives 2, 5, 6, 7. A range that runs backwards, as
            // 3..1, adds nothing.
            for (int n = Whole(part.parts[0], "a range's start"); n <= last; ++n) items.push_back(Number(n));
        }
        return List(std::move(items));
    }

    static JsonValue Summed(const JsonValue& list) {
        // An empty list sums to 0, so a filter that lets nothing through is no error here.
        double total = 0;
        for (const JsonValue& item : AsList(list, "what is summed").items)
            total += AsNumber(item, "an item summed");
        return Number(total);
    }

    JsonValue Filtered(const FactExpr& e) {
        std::vector<JsonValue> kept;
        // Held in a variable because AsList returns a reference into it, which the loop goes on
        // using.
        const JsonValue list = Eval(e.parts[0]);
        for (const JsonValue& item : AsList(list, "what is filtered").items) {
            // The same moment with another item: inside a nested filter, names refer to the
            // innermost item.
            Evaluator inner{moment, &item};
            // Both sides are worked out anew for each item, so the right side may use its fields
            // too: "players where health < maximum".
            if (Holds(inner.Eval(e.parts[1]), e.op, inner.Eval(e.parts[2]))) kept.push_back(item);
        }
        return List(std::move(kept));
    }

    static JsonValue Starting(const JsonValue& list, const JsonValue& prefix) {
        if (prefix.type != JsonValue::Type::String) throw Wrong("starting takes a text");
        std::vector<JsonValue> kept;
        // Items that are not texts are passed over and not reported, unlike a prefix that is not a
        // text.
        for (const JsonValue& item : AsList(list, "what is filtered").items)
            if (item.type == JsonValue::Type::String && item.text.starts_with(prefix.text))
                kept.push_back(item);
        return List(std::move(kept));
    }

    static JsonValue Arith(std::string_view op, const JsonValue& a, const JsonValue& b) {
        const double l = AsNumber(a, "the left side"), r = AsNumber(b, "the right side");
        if (op == "+") return Number(l + r);
        if (op == "-") return Number(l - r);
        if (op == "*") return Number(l * r);
        // Covers % as well as /, and must come first: an integer division by zero below would
        // bring down the test process.
        if (r == 0) throw Wrong("a division by zero");
        // Whole numbers divide as the game's integers do.
        if (IsWhole(l) && IsWhole(r)) {
            // Integer division drops the fraction towards zero, and the remainder takes the sign
            // of the left side: -7 / 2 is -3 and -7 % 2 is -1. With a fraction on either side the
            // line below is used, and 7.5 % 2 is 1.5.
            const auto x = static_cast<long long>(l), y = static_cast<long long>(r);
            return Number(static_cast<double>(op == "/" ? x / y : x % y));
        }
        return Number(op == "/" ? l / r : std::fmod(l, r));
    }

    // The line of text from (x, y). With a list of columns, a row of a table; with a list of rows,
    // the line on each.
    JsonValue TextAt(const std::vector<FactExpr>& parts) {
        const JsonValue x = Eval(parts[0]), y = Eval(parts[1]);
        const int colour = Whole(parts[2], "the colour");
        const bool columns = x.type == JsonValue::Type::Array, rows = y.type == JsonValue::Type::Array;
        if (columns && rows) throw Wrong("text at takes a list of columns or of rows, not both");
        if (columns) return TableRow(x.items, WholeNumber(y, "y"), colour);
        std::vector<JsonValue> texts;
        // A single y becomes a list of one, so the same loop serves both forms; the return below
        // takes it out of the list again.
        for (const JsonValue& row : rows ? y.items : std::vector<JsonValue>{y})
            texts.push_back(Text(ScreenLine(WholeNumber(x, "x"), WholeNumber(row, "y"), colour)));
        return rows ? List(std::move(texts)) : texts.front();
    }

    // Each cell is read up to the next column (a table's separators stand between), the last one to
    // the end of its line.
    static JsonValue TableRow(const std::vector<JsonValue>& columns, int y, int colour) {
        std::vector<JsonValue> cells;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int left = WholeNumber(columns[i], "x");
            if (i + 1 == columns.size()) {
                cells.push_back(Text(ScreenLine(left, y, colour)));
                break;
            }
            // The distance between the two columns sets the length: columns at 16 and 80 give (80
            // - 16) / 8 = 8. The blanks that fill the cell are then removed, so a fact can name
            // the bare text.
            std::string cell = ScreenText(left, y, (WholeNumber(columns[i + 1], "x") - left) / 8, colour);
            while (!cell.empty() && cell.back() == ' ') cell.pop_back();
            cells.push_back(Text(std::move(cell)));
        }
        return List(std::move(cells));
    }

    // The value a path starts from, without copying what the state already holds; values made on the
    // way are kept in made.
    const JsonValue* Root(const std::string& name, std::deque<JsonValue>& made) {
        // The order of the lookups is the rule for names that clash: the item's own fields come
        // first, then kept values, then the built-in names, and the records last. A kept value
        // therefore hides a colour or a record of the same name.
        if (element) {
            if (name == "it") return element;
            // A name that the item lacks is no error yet: the search goes on outside it, so a
            // filter can compare with kept values and records.
            if (element->type == JsonValue::Type::Object)
                if (const JsonValue* member = MemberOf(*element, name)) return member;
        }
        if (const auto kept = moment.kept->find(name); kept != moment.kept->end()) return &kept->second;
        for (const ColourName& c : ColourNames)
            if (c.name == name) return &made.emplace_back(Number(c.colour));
        if (name == "labels") {
            std::vector<JsonValue> labels;
            for (const std::string& label : *moment.labels) labels.push_back(Text(label));
            return &made.emplace_back(List(std::move(labels)));
        }
        if (name == "status") {
            if (!moment.status) throw Wrong("the status is known only at the end");
            return &made.emplace_back(Number(*moment.status));
        }
        if (name == "screen") return &Screen();
        // Caught before the lookup in the state, so that a fact sees the list cut to those in the
        // game and not the full one.
        if (name == "players") return &made.emplace_back(Players());
        if (const JsonValue* member = MemberOf(*moment.state, name)) return member;
        throw Wrong("nothing is called " + name);
    }

    const JsonValue& Screen() {
        // The dump becomes one JSON number per byte, which is costly, so it is made on first use
        // and stays in the moment for the rest of the check.
        if (!moment.screen) {
            std::vector<JsonValue> bytes;
            for (const std::uint8_t b : VideoMemoryDump()) bytes.push_back(Number(b));
            moment.screen = List(std::move(bytes));
        }
        return *moment.screen;
    }

    // The players in the game: the records of those beyond options.lastPlayer take no part.
    JsonValue Players() {
        const JsonValue& all = *MemberOf(*moment.state, "players");
        // lastPlayer counts from 0: a value of 3 keeps the first 4 records. The min below keeps
        // the end inside the list. The state must hold both players and options.
        const auto count = static_cast<std::size_t>((*moment.state)["options"]["lastPlayer"].number + 1);
        const auto end = all.items.begin() + static_cast<std::ptrdiff_t>(std::min(count, all.items.size()));
        return List({all.items.begin(), end});
    }

    JsonValue Path(const std::vector<PathStep>& steps) {
        // A deque because adding at its end leaves the earlier elements in place: value may point
        // into one of them while the next step adds another.
        std::deque<JsonValue> made;
        const JsonValue* value = Root(steps[0].name, made);
        std::string path = steps[0].name;
        for (std::size_t i = 1; i < steps.size(); ++i) {
            // path is extended only after the step, so a message names the value that was
            // searched: "players[] has no field x" and not the field as if it existed.
            value = Step(*value, steps[i], path, made);
            path += steps[i].kind == PathStep::Kind::Member ? "." + steps[i].name : "[]";
        }
        // The one copy made of the result: until here the steps pass pointers into the state or
        // into made.
        return *value;
    }

    const JsonValue* Step(const JsonValue& value, const PathStep& step, const std::string& path,
                          std::deque<JsonValue>& made) {
        if (step.kind == PathStep::Kind::Member) {
            if (value.type == JsonValue::Type::Object) return &Member(value, step.name, path);
            // A field asked of a list gives the list of that field: players.health holds one value
            // per player, ready for sum or every. A value that is neither record nor list is
            // refused in Fields.
            return &made.emplace_back(Fields(value, step.name, path));
        }
        const auto& items = AsList(value, path).items;
        const int first = Whole(step.bounds[0], "an index");
        const int last = step.kind == PathStep::Kind::Slice ? Whole(step.bounds[1], "an index") : first;
        // Items count from 0 and a slice includes both ends, so [0..2] needs at least 3 items. A
        // slice is not shortened to fit, and one that runs backwards is an error, unlike a range
        // among values.
        if (first < 0 || last < first || last >= static_cast<int>(items.size()))
            throw Wrong(path + " has no item " + std::to_string(first < 0 ? first : last) + " (it has " +
                        std::to_string(items.size()) + ")");
        if (step.kind == PathStep::Kind::Index) return &items[static_cast<std::size_t>(first)];
        // The + 1 turns the inclusive last into the end that the iterators need: [1..2] copies
        // items 1 and 2.
        return &made.emplace_back(List({items.begin() + first, items.begin() + last + 1}));
    }

    static const JsonValue& Member(const JsonValue& record, const std::string& name,
                                   const std::string& path) {
        const JsonValue* member = MemberOf(record, name);
        if (!member) throw Wrong(NoField(path, name));
        return *member;
    }

    // The field of each record of a list.
    static JsonValue Fields(const JsonValue& list, const std::string& name, const std::string& path) {
        std::vector<JsonValue> fields;
        for (const JsonValue& item : AsList(list, path).items) {
            // One item without the field fails the whole path; leaving it out would shift the
            // others and could let a fact pass unnoticed.
            if (item.type != JsonValue::Type::Object) throw Wrong(NoField(path + "[]", name));
            fields.push_back(Member(item, name, path + "[]"));
        }
        return List(std::move(fields));
    }
};

} // namespace

std::optional<Fact> ParseFact(std::string_view text, bool keep, std::string& error) {
    try {
        FactReader reader;
        // End is pushed like any other token before the loop stops, as the reader needs it to know
        // where to halt.
        for (std::size_t pos = 0;;) {
            reader.tokens.push_back(ReadToken(text, pos));
            if (reader.tokens.back().kind == Token::Kind::End) break;
        }
        Fact fact;
        fact.keep = keep;
        // A keep has no comparison: the "=" is fixed and what follows may be a list, all of it
        // stored in left.
        if (keep) {
            fact.name = reader.Name();
            reader.Expect("=");
            fact.left = reader.Values();
        } else {
            // Taken before the left side is read, where it would otherwise be the start of a path.
            fact.every = reader.Take("every");
            fact.left = reader.Sum();
            fact.op = reader.Comparison();
            fact.right = reader.Values();
        }
        // Whatever the grammar did not use is an error: in "x = 2 3" the 3 would otherwise be
        // dropped without a word.
        if (reader.Next().kind != Token::Kind::End)
            throw Unreadable("unexpected '" + reader.Next().text + "'");
        return fact;
    } catch (const Unreadable& unreadable) {
        error = unreadable.what();
        return {};
    }
}

std::string CheckFact(const Fact& fact, FactMoment& moment) {
    Evaluator evaluator{moment};
    try {
        // The value is worked out before the name is entered, so "keep n = n + 1" uses the old n,
        // and a value that cannot be worked out leaves the kept ones as they were. Keeping a name
        // again replaces its value.
        if (fact.keep) {
            (*moment.kept)[fact.name] = evaluator.Eval(fact.left);
            return "";
        }
        const JsonValue left = evaluator.Eval(fact.left);
        // Worked out once, outside any item: after "every" the right side is the same for the
        // whole list and cannot use "it".
        const JsonValue right = evaluator.Eval(fact.right);
        if (!fact.every) return Holds(left, fact.op, right) ? "" : "found " + ShowValue(left);
        const auto& items = AsList(left, "what every item is taken from").items;
        // Stops at the first item that fails and names its index, from 0. An empty list has none,
        // so "every" holds for it.
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!Holds(items[i], fact.op, right))
                return "item " + std::to_string(i) + " of " + ShowValue(left) + " is " + ShowValue(items[i]);
        return "";
    } catch (const Wrong& wrong) {
        return wrong.what();
    }
}

std::string ShowValue(const JsonValue& value) {
    switch (value.type) {
    case JsonValue::Type::Null: return "null";
    case JsonValue::Type::Boolean: return value.boolean ? "true" : "false";
    case JsonValue::Type::Number: return ShowNumber(value.number);
    // The quotes tell the text "2" from the number 2 in a report.
    case JsonValue::Type::String: return "\"" + value.text + "\"";
    case JsonValue::Type::Array: {
        constexpr std::size_t Shown = 12; // a terrain's 640 columns would drown the report
        std::string out = "[";
        for (std::size_t i = 0; i < std::min(Shown, value.items.size()); ++i)
            out += (i ? ", " : "") + ShowValue(value.items[i]);
        // Gives the full count, so a list cut short is not taken for a short one: 640 items show
        // as 12 and "... (640 items)". Lists inside are cut in the same way, records are not.
        if (value.items.size() > Shown) out += ", ... (" + std::to_string(value.items.size()) + " items)";
        return out + "]";
    }
    case JsonValue::Type::Object: {
        std::string out = "{";
        for (const JsonMember& m : value.members)
            out += (out.size() > 1 ? ", " : "") + m.name + ": " + ShowValue(m.value);
        return out + "}";
    }
    }
    return "";
}

} // namespace kovrel
