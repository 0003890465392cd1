// The page's key events in terms of the PC keyboard: the DOM names of the keys that give the BIOS a
// code of their own. Everything else arrives as text from the page's text field.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/pc_keys.h"

namespace kovrel {

// The PC key of a key press by its DOM name (KeyboardEvent.key); none for keys that give text or that
// the game does not read.
std::optional<PcKey> PcKeyFromDomKey(std::string_view key);

// Those names, separated by spaces: the page keeps these keys from the browser.
std::string GameDomKeys();

} // namespace kovrel
