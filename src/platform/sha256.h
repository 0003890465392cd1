// SHA-256 (FIPS 180-4): the relay keeps the digests of the players' tokens, never the tokens.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kovrel {

std::array<std::uint8_t, 32> Sha256(std::string_view bytes);

// The digest in lowercase hexadecimal, 64 characters.
std::string Sha256Hex(std::string_view bytes);

} // namespace kovrel
