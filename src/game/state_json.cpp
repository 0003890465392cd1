/*
 * Turns the game's records, menus, mouse, video mode and speaker into one JSON text and keeps the
 * last text with its digests. Both public state functions go through KeptText, which compares the
 * live values with the copy in kept and writes anew only when something differs. Writing reads
 * that copy alone, so the copy has to be complete and gathered first. The small writers at the top
 * append to a string handed down to them, and the record writers are built from JsonObject and
 * AppendList.
 */
#include "game/state_json.h"

#include <array>
#include <charconv>
#include <concepts>
#include <optional>

#include "platform/cp437.h"
#include "platform/crt.h"
#include "platform/digest.h"
#include "platform/mouse_driver.h"
#include "platform/video.h"
#include "records/records.h"
#include "ui/mouse.h"

namespace kovrel {

namespace {

// Everything is written into one growing text: the state is taken at every wait point of a recorded
// game, and a text for each value would cost more than the state itself.
void AppendJsonCharacter(std::string& out, char c) {
    constexpr std::string_view Hex = "0123456789abcdef";
    // Plain char may be signed; without the cast a byte of 0x80 or more could be negative, pass
    // for a control character and give a wrong index into Hex.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
    } else if (byte < 0x20) {
        out += "\\u00";
        out += Hex[byte >> 4];
        out += Hex[byte & 15];
    } else {
        out += c;
    }
}

// Bytes of 0x80 and above go through unchanged, so the text has to be UTF-8 already; code page
// text belongs in AppendJsonText.
void AppendJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    for (const char c : utf8) AppendJsonCharacter(out, c);
    out += '"';
}

// Converted and escaped in one go: only ASCII characters need escaping, and the code page's printable
// ASCII characters are themselves (its controls stay themselves in text).
void AppendJsonText(std::string& out, std::string_view cp437) {
    out += '"';
    for (const char c : cp437) {
        const auto byte = static_cast<unsigned char>(c);
        // From 0x7F upwards the byte stands for a code page sign and may become several UTF-8
        // bytes: 0x82 is é, written as C3 A9. Such signs need no JSON escape.
        if (byte < 0x7F)
            AppendJsonCharacter(out, c);
        else
            AppendUtf8(out, UnicodeFromCp437(byte));
    }
    out += '"';
}

// Writes decimal digits whatever the locale, and a one-byte integer as a number, not as a
// character.
template <std::integral Number> void AppendNumber(std::string& out, Number number) {
    // The longest 64-bit value takes 20 characters, sign included, so to_chars cannot run out of
    // room here. It writes no terminator; result.ptr marks the end.
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    out.append(digits.data(), result.ptr);
}

// The members of one object, written in order; Close ends it.
class JsonObject {
  public:
    // Opens the object at once and holds only a reference to the text, which has to outlive it.
    // Nothing else may be appended to that text between two members except through a member's own
    // writer.
    explicit JsonObject(std::string& out) : out_(out) { out_ += '{'; }
    JsonObject& Field(std::string_view name, long number) {
        Name(name);
        AppendNumber(out_, number);
        return *this;
    }
    JsonObject& Text(std::string_view name, std::string_view cp437) {
        Name(name);
        AppendJsonText(out_, cp437);
        return *this;
    }
    // The value goes in as it stands, neither quoted nor escaped, so it has to be valid JSON.
    JsonObject& Raw(std::string_view name, std::string_view json) {
        Name(name);
        out_ += json;
        return *this;
    }
    // A member whose value write appends.
    template <typename Write> JsonObject& Value(std::string_view name, Write write) {
        Name(name);
        write(out_);
        return *this;
    }
    // No destructor does this: a chain that leaves Close out gives an object without its closing
    // brace.
    void Close() { out_ += '}'; }

  private:
    void Name(std::string_view name) {
        // The comma goes before each member but the first, so no member has to know whether it is
        // the last.
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += name; // the names are plain words
        out_ += "\":";
    }

    std::string& out_;
    bool first_ = true;
};

// Calls write once for each item in the range's order and puts the commas between them; an empty
// range gives [].
template <typename Range, typename Write> void AppendList(std::string& out, const Range& items, Write write) {
    out += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ',';
        first = false;
        write(out, item);
    }
    out += ']';
}

auto NumberList(const auto& numbers) {
    // The returned writer refers to numbers without copying them, so it has to be used while they
    // live. MenuJson's writer holds its items in the same way.
    return [&numbers](std::string& out) {
        AppendList(out, numbers, [](std::string& o, auto n) { AppendNumber(o, n); });
    };
}

// The order and names of the members are part of the text, so moving, adding or renaming one
// changes every digest taken from it. The same goes for the other record writers.
void PlayerJson(std::string& out, const Player& p) {
    JsonObject(out)
        .Text("name", p.name)
        .Field("health", p.health)
        .Field("colour", p.colour)
        .Field("x", p.x)
        .Field("y", p.y)
        .Field("human", p.human)
        .Field("power", p.power)
        .Field("angle", p.angle)
        .Field("weapon", p.weapon)
        .Field("roundVictims", p.roundVictims)
        .Field("credits", p.credits)
        .Value("inventory", NumberList(p.inventory))
        .Field("damageDealt", p.damageDealt)
        .Field("damageTaken", p.damageTaken)
        .Field("victims", p.victims)
        .Field("hits", p.hits)
        .Field("shots", p.shots)
        .Close();
}

void WeaponJson(std::string& out, const Weapon& w) {
    JsonObject(out)
        .Text("name", w.name)
        .Field("force", w.force)
        .Field("radius", w.radius)
        .Field("weight", w.weight)
        .Field("count", w.count)
        .Field("price", w.price)
        .Close();
}

void OptionsJson(std::string& out, const GameOptions& o) {
    JsonObject(out)
        .Field("lastPlayer", o.lastPlayer)
        .Field("rounds", o.rounds)
        .Field("startCredits", o.startCredits)
        .Field("crowdDistance", o.crowdDistance)
        .Field("randomStart", o.randomStart)
        .Field("targetChoice", o.targetChoice)
        .Field("sacrifice", o.sacrifice)
        .Field("intelligence", o.intelligence)
        .Field("roughness", o.roughness)
        .Field("roughnessA", o.roughnessA)
        .Field("roughnessB", o.roughnessB)
        .Field("soundOn", o.soundOn)
        .Field("cumulate", o.cumulate)
        .Close();
}

void MatchJson(std::string& out, const MatchState& m) {
    JsonObject(out)
        .Field("currentPlayer", m.currentPlayer)
        .Field("activeWeapon", m.activeWeapon)
        .Field("wind", m.wind)
        .Field("roundsLeft", m.roundsLeft)
        .Field("roundsLeftAtTurnStart", m.roundsLeftAtTurnStart)
        .Field("shotX", m.shotX)
        .Field("shotY", m.shotY)
        .Field("shotLanded", m.shotLanded)
        .Field("subCount", m.subCount)
        .Field("targetX", m.targetX)
        .Field("targetY", m.targetY)
        .Field("nearestDistance", m.nearestDistance)
        .Field("lastKey", m.lastKey)
        .Field("movedThisTurn", m.movedThisTurn)
        .Field("guidedFlight", m.guidedFlight)
        .Field("terrainReady", m.terrainReady)
        .Field("tanksPlaced", m.tanksPlaced)
        .Field("menuPosition", m.menuPosition)
        .Close();
}

void SceneryJson(std::string& out, const Scenery& sky) {
    // Handed to AppendList as the writer of one item, so each star becomes an object of its own
    // within the list.
    const auto star = [](std::string& o, const Star& s) {
        JsonObject(o).Field("x", s.x).Field("y", s.y).Field("size", s.size).Field("colour", s.colour).Close();
    };
    JsonObject(out)
        .Field("moonX", sky.moonX)
        .Field("moonY", sky.moonY)
        .Field("moonRadius", sky.moonRadius)
        .Field("moonPhase", sky.moonPhase)
        .Value("stars", [&](std::string& o) { AppendList(o, sky.stars, star); })
        .Close();
}

auto MenuJson(const auto& items) {
    return [&items](std::string& out) {
        AppendList(out, items, [](std::string& o, const MenuItem& item) {
            JsonObject(o).Text("text", item.text).Field("enabled", item.enabled).Close();
        });
    };
}

// Everything the state is written from, and the JSON is written from this alone: the state is taken
// at every wait point of a recorded game, most of which hold the records of the one before, so the text
// written last is given again while none of this has changed.
struct StateSeen {
    // decltype keeps each copy the same type as its global, so a change of size or element there
    // carries over. Every part needs == and assignment for EachPart's two visitors.
    decltype(Players) players;
    decltype(Weapons) weapons;
    GameOptions options;
    MatchState match;
    decltype(Terrain) terrain;
    Scenery sky;
    decltype(MainMenuItems) mainMenu;
    decltype(RoundEndItems) roundEnd;
    decltype(InGameItems) inGame;
    decltype(StartOptionItems) startOptions;
    decltype(PlayerNameItems) playerNames;
    decltype(WeaponItems) weaponMenu;
    decltype(NumberItems) numbers;
    std::uint16_t mouseButtons = 0, mouseX = 0, mouseY = 0;
    bool pointerVisible = false;
    VideoMode mode = VideoMode::Text;
    unsigned sound = 0;
    std::string waitLabel;
};

// Each part of seen with the value it is taken from, in one list for the comparing and the copying.
template <typename Seen, typename Visit> void EachPart(Seen& seen, std::string_view waitLabel, Visit visit) {
    // A part added to StateSeen needs its line here too. Without it the part is neither compared
    // nor copied, and the text would go on showing its initial value.
    visit(seen.players, Players);
    visit(seen.weapons, Weapons);
    visit(seen.options, Options);
    visit(seen.match, Match);
    visit(seen.terrain, Terrain);
    visit(seen.sky, Sky);
    visit(seen.mainMenu, MainMenuItems);
    visit(seen.roundEnd, RoundEndItems);
    visit(seen.inGame, InGameItems);
    visit(seen.startOptions, StartOptionItems);
    visit(seen.playerNames, PlayerNameItems);
    visit(seen.weaponMenu, WeaponItems);
    visit(seen.numbers, NumberItems);
    visit(seen.mouseButtons, MouseButtons);
    visit(seen.mouseX, MouseX);
    visit(seen.mouseY, MouseY);
    visit(seen.pointerVisible, MouseDriverPointerVisible());
    visit(seen.mode, Video.mode);
    visit(seen.sound, SpeakerFrequency());
    visit(seen.waitLabel, waitLabel);
}

bool StillAsSeen(const StateSeen& seen, std::string_view waitLabel) {
    bool same = true;
    // After the first difference the remaining parts are still visited, but && skips their
    // comparison.
    EachPart(seen, waitLabel, [&same](const auto& part, const auto& now) { same = same && part == now; });
    return same;
}

// Copied over what seen held, whose texts keep their room.
void Gather(StateSeen& seen, std::string_view waitLabel) {
    EachPart(seen, waitLabel, [](auto& part, const auto& now) { part = now; });
}

void MenusJson(std::string& out, const StateSeen& s) {
    JsonObject(out)
        .Value("MainMenuItems", MenuJson(s.mainMenu))
        .Value("RoundEndItems", MenuJson(s.roundEnd))
        .Value("InGameItems", MenuJson(s.inGame))
        .Value("StartOptionItems", MenuJson(s.startOptions))
        .Value("PlayerNameItems", MenuJson(s.playerNames))
        .Value("WeaponItems", MenuJson(s.weaponMenu))
        .Value("NumberItems", MenuJson(s.numbers))
        .Close();
}

void MouseJson(std::string& out, const StateSeen& s) {
    // The position and buttons come from the copy, not from the live mouse variables. The visible
    // flag goes through Raw because Field would write it as 0 or 1 instead of a JSON boolean.
    JsonObject(out)
        .Field("MouseButtons", s.mouseButtons)
        .Field("MouseX", s.mouseX)
        .Field("MouseY", s.mouseY)
        .Raw("visible", s.pointerVisible ? "true" : "false")
        .Close();
}

const char* VideoModeName(VideoMode mode) {
    switch (mode) {
    case VideoMode::Graphics: return "graphics";
    case VideoMode::Picture: return "picture";
    // Text leaves the switch and shares the return below with any value that has no case.
    case VideoMode::Text: break;
    }
    return "text";
}

std::string Written(const StateSeen& s) {
    // One member per line keeps the files readable and easy to compare.
    std::string out;
    // Room set aside up front spares repeated growth while the members are appended; a longer text
    // still grows past it.
    out.reserve(16384);
    out += "{\n";
    // Writes one top-level member and its line end. JSON allows no comma after the final member,
    // so exactly the last call passes true; a member added after "wait" has to take that over.
    const auto member = [&out](std::string_view name, const auto& write, bool last = false) {
        out += '"';
        out += name;
        out += "\":";
        write(out);
        out += last ? "\n" : ",\n";
    };
    // PlayerJson fits AppendList's writer as it is: it takes the text and one item.
    member("players", [&](std::string& o) { AppendList(o, s.players, PlayerJson); });
    member("weapons", [&](std::string& o) { AppendList(o, s.weapons, WeaponJson); });
    member("options", [&](std::string& o) { OptionsJson(o, s.options); });
    member("match", [&](std::string& o) { MatchJson(o, s.match); });
    member("terrain", NumberList(s.terrain));
    member("scenery", [&](std::string& o) { SceneryJson(o, s.sky); });
    member("menus", [&](std::string& o) { MenusJson(o, s); });
    member("mouse", [&](std::string& o) { MouseJson(o, s); });
    member("video", [&](std::string& o) { AppendJsonString(o, VideoModeName(s.mode)); });
    member("sound", [&](std::string& o) { AppendNumber(o, s.sound); });
    member(
        "wait",
        [&](std::string& o) {
            if (s.waitLabel.empty())
                o += "null";
            else
                AppendJsonText(o, s.waitLabel);
        },
        true);
    out += "}\n";
    return out;
}

// The text written last, and its digests from the seeds met lately while it holds.
struct KeptState {
    // The four fields go together: text is written from seen, and digests belong to text alone.
    StateSeen seen;
    std::string text;
    // False until the first text is written. Without it, a fresh copy that happened to equal the
    // live records would pass for up to date and give an empty text.
    bool known = false;
    RecentDigests<4> digests;
};
KeptState kept;

// The reference points into kept, and its text is replaced by the next call that finds a change,
// so a caller that needs it longer has to copy it, as StateJson does.
const std::string& KeptText(std::string_view waitLabel) {
    if (!kept.known || !StillAsSeen(kept.seen, waitLabel)) {
        // Gathering comes before writing, because Written reads only the copy. The digests are
        // dropped in the same step, or a seed met earlier would bring back the digest of the old
        // text.
        Gather(kept.seen, waitLabel);
        kept.text = Written(kept.seen);
        kept.known = true;
        kept.digests.Forget();
    }
    return kept.text;
}

} // namespace

// Works on the given text alone and leaves the kept state as it is.
std::string JsonText(std::string_view cp437) {
    std::string out;
    AppendJsonText(out, cp437);
    return out;
}

std::string StateJson(std::string_view waitLabel) {
    return KeptText(waitLabel);
}

std::uint64_t StateJsonDigest(std::string_view waitLabel, std::uint64_t seed) {
    // Has to run before the digests are searched: it is what drops them when the state has
    // changed.
    const std::string& text = KeptText(waitLabel);
    if (const std::optional<std::uint64_t> digest = kept.digests.Find(seed)) return *digest;
    const std::uint64_t digest = Digest(text.data(), text.size(), seed);
    // Filed under its seed, since the same text gives another digest from another seed.
    kept.digests.Keep(seed, digest);
    return digest;
}

} // namespace kovrel
