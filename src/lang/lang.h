// The texts a player meets, in the language the program plays in. Every text is written in French
// where it is used, and that French text is the key of its translation: with French, the language the
// game is made in, a text is shown exactly as written.
#pragma once

#include <array>
#include <concepts>
#include <span>
#include <string>
#include <string_view>

namespace kovrel {

// The French text (UTF-8, as the source writes it) in the current language, in code page 437 for the
// game's screen.
std::string Tr(std::string_view french);

// The same for the host's own texts (the command line, the window's title, the page): UTF-8.
std::string TrUtf8(std::string_view french);

// Marks a French text for the catalogue where it stands in a table; Tr looks it up where it is used.
constexpr const char* TrLater(const char* french) {
    return french;
}

// A text made of a sentence and values: each %s of the French takes the next argument, and a
// translation may take them in another order with %1$s, %2$s... (%% is a percent sign). Texts are
// given in the same character set as the result, numbers as numbers.
std::string Compose(std::string_view pattern, std::span<const std::string> arguments);

inline std::string ArgumentText(std::string_view text) {
    return std::string(text);
}
inline std::string ArgumentText(std::integral auto number) {
    return std::to_string(number);
}

template <typename... Arguments> std::string Tr(std::string_view french, const Arguments&... arguments) {
    const std::array<std::string, sizeof...(Arguments)> texts = {ArgumentText(arguments)...};
    return Compose(Tr(french), texts);
}

template <typename... Arguments> std::string TrUtf8(std::string_view french, const Arguments&... arguments) {
    const std::array<std::string, sizeof...(Arguments)> texts = {ArgumentText(arguments)...};
    return Compose(TrUtf8(french), texts);
}

// What the system says of an error number (errno), in the current language: the common ones in the
// catalogue, the others as the C library says them.
std::string SystemErrorText(int error);

// The DOS name of a file that the game reads in French (a help file): the current language's copy
// (lang\CODE\NAME in the game's folder) when there is one, else the French file itself.
std::string TrFile(std::string_view name);

} // namespace kovrel
