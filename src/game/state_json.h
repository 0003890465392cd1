// The game's records as one JSON object: what the replay tool's `state` command writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kovrel {

// waitLabel: the wait point the program stands at; empty for none (written as null).
std::string StateJson(std::string_view waitLabel);

// The same text as Digest takes it from seed, for the state hash (SetRecordsDigest). It is written
// again only when something it is written from changed, and digested again only from a seed not met
// lately while it holds: most wait points stand where the one before stood.
std::uint64_t StateJsonDigest(std::string_view waitLabel, std::uint64_t seed);

// A code page 437 text as a JSON string literal in UTF-8, quotes included.
std::string JsonText(std::string_view cp437);

} // namespace kovrel
