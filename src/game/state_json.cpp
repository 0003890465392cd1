#include "game/state_json.h"

#include <cstdio>

#include "platform/crt.h"
#include "platform/mouse_driver.h"
#include "platform/video.h"
#include "records/records.h"
#include "ui/mouse.h"

namespace kovrel {

namespace {

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The members of one object, written in order.
class JsonObject {
  public:
    JsonObject& Field(std::string_view name, const std::string& json) {
        out_ += out_.empty() ? "{" : ",";
        out_ += JsonString(name) + ":" + json;
        return *this;
    }
    JsonObject& Field(std::string_view name, long number) { return Field(name, std::to_string(number)); }
    std::string Close() const { return out_.empty() ? "{}" : out_ + "}"; }

  private:
    std::string out_;
};

template <typename Range, typename Write> std::string JsonList(const Range& items, Write write) {
    std::string out = "[";
    for (const auto& item : items) {
        if (out.size() > 1) out += ",";
        out += write(item);
    }
    return out + "]";
}

std::string NumberList(const auto& numbers) {
    return JsonList(numbers, [](auto n) { return std::to_string(n); });
}

std::string PlayerJson(const Player& p) {
    return JsonObject{}
        .Field("name", JsonText(p.name))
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
        .Field("inventory", NumberList(p.inventory))
        .Field("damageDealt", p.damageDealt)
        .Field("damageTaken", p.damageTaken)
        .Field("victims", p.victims)
        .Field("hits", p.hits)
        .Field("shots", p.shots)
        .Close();
}

std::string WeaponJson(const Weapon& w) {
    return JsonObject{}
        .Field("name", JsonText(w.name))
        .Field("force", w.force)
        .Field("radius", w.radius)
        .Field("weight", w.weight)
        .Field("count", w.count)
        .Field("price", w.price)
        .Close();
}

std::string OptionsJson() {
    const GameOptions& o = Options;
    return JsonObject{}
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

std::string MatchJson() {
    const MatchState& m = Match;
    return JsonObject{}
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

std::string SceneryJson() {
    const auto star = [](const Star& s) {
        return JsonObject{}
            .Field("x", s.x)
            .Field("y", s.y)
            .Field("size", s.size)
            .Field("colour", s.colour)
            .Close();
    };
    return JsonObject{}
        .Field("moonX", Sky.moonX)
        .Field("moonY", Sky.moonY)
        .Field("moonRadius", Sky.moonRadius)
        .Field("moonPhase", Sky.moonPhase)
        .Field("stars", JsonList(Sky.stars, star))
        .Close();
}

std::string MenuJson(const auto& items) {
    return JsonList(items, [](const MenuItem& item) {
        return JsonObject{}.Field("text", JsonText(item.text)).Field("enabled", item.enabled).Close();
    });
}

std::string MenusJson() {
    return JsonObject{}
        .Field("MainMenuItems", MenuJson(MainMenuItems))
        .Field("RoundEndItems", MenuJson(RoundEndItems))
        .Field("InGameItems", MenuJson(InGameItems))
        .Field("StartOptionItems", MenuJson(StartOptionItems))
        .Field("PlayerNameItems", MenuJson(PlayerNameItems))
        .Field("WeaponItems", MenuJson(WeaponItems))
        .Field("NumberItems", MenuJson(NumberItems))
        .Close();
}

std::string MouseJson() {
    return JsonObject{}
        .Field("MouseButtons", MouseButtons)
        .Field("MouseX", MouseX)
        .Field("MouseY", MouseY)
        .Field("visible", MouseDriverPointerVisible() ? "true" : "false")
        .Close();
}

const char* VideoModeName() {
    switch (Video.mode) {
    case VideoMode::Graphics: return "graphics";
    case VideoMode::Picture: return "picture";
    case VideoMode::Text: break;
    }
    return "text";
}

} // namespace

std::string JsonText(std::string_view cp437) {
    return JsonString(Utf8FromCp437(cp437));
}

std::string StateJson(std::string_view waitLabel) {
    // One member per line keeps the files readable and easy to compare.
    std::string out = "{\n";
    const auto member = [&out](std::string_view name, const std::string& json, bool last = false) {
        out += JsonString(name) + ":" + json + (last ? "\n" : ",\n");
    };
    member("players", JsonList(Players, PlayerJson));
    member("weapons", JsonList(Weapons, WeaponJson));
    member("options", OptionsJson());
    member("match", MatchJson());
    member("terrain", NumberList(Terrain));
    member("scenery", SceneryJson());
    member("menus", MenusJson());
    member("mouse", MouseJson());
    member("video", JsonString(VideoModeName()));
    member("sound", std::to_string(SpeakerFrequency()));
    member("wait", waitLabel.empty() ? std::string("null") : JsonString(Utf8FromCp437(waitLabel)), true);
    return out + "}\n";
}

} // namespace kovrel
