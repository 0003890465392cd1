// A small JSON reader for tests that check what the replay tool writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovrel {

struct JsonMember;

struct JsonValue {
    enum class Type { Null, Boolean, Number, String, Array, Object } type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text; // UTF-8
    std::vector<JsonValue> items;
    std::vector<JsonMember> members; // a std::pair could not hold the incomplete JsonValue

    // The member of that name; a null value when there is none.
    const JsonValue& operator[](std::string_view name) const;
    const JsonValue& operator[](std::size_t index) const { return items.at(index); }
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

// The value the whole text holds; nothing when the text is not well-formed JSON.
std::optional<JsonValue> ParseJson(std::string_view text);

} // namespace kovrel
