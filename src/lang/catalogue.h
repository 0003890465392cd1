// A compiled message catalogue (the .mo files msgfmt writes): each text of the game with its
// translation, both in UTF-8.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace kovrel {

// The translation of each original text. A text with a context is keyed as msgfmt keys it, the context
// and the text joined by byte 4; a text with plural forms by its singular, with its first form.
using Catalogue = std::map<std::string, std::string, std::less<>>;

// Reads the bytes of a .mo file. False, with the reason in error and the catalogue empty, when they are
// not a whole catalogue in UTF-8: a catalogue is read from the game's folder, and a damaged one must
// not show the player garbage or read past its end.
bool ReadCatalogue(std::string_view bytes, Catalogue& catalogue, std::string& error);

} // namespace kovrel
