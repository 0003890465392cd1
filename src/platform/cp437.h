// Code page 437, the character set of every text the game shows, and its conversion to Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kovrel {

char32_t UnicodeFromCp437(std::uint8_t c);
// 0 when the character has no place in code page 437.
std::uint8_t Cp437FromUnicode(char32_t u);

std::string Utf8FromCp437(std::string_view cp437);
// Characters that code page 437 lacks become '?'.
std::string Cp437FromUtf8(std::string_view utf8);
void AppendUtf8(std::string& out, char32_t u);
// Decode one UTF-8 character at pos and move past it; malformed bytes read as U+FFFD.
char32_t NextUtf8(std::string_view s, std::size_t& pos);

// The game's French texts are written in UTF-8 in the source; this gives their code page 437 form.
inline std::string Dos(std::string_view utf8) {
    return Cp437FromUtf8(utf8);
}

} // namespace kovrel
