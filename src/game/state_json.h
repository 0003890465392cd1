// The game's records as one JSON object: what the replay tool's `state` command writes.
#pragma once

#include <string>
#include <string_view>

namespace kovrel {

// waitLabel: the wait point the program stands at; empty for none (written as null).
std::string StateJson(std::string_view waitLabel);

// A code page 437 text as a JSON string literal in UTF-8, quotes included.
std::string JsonText(std::string_view cp437);

} // namespace kovrel
