// The catalogue of the current language, as Tr reads it (set by SetLanguage).
#pragma once

#include <string_view>

#include "lang/catalogue.h"

namespace kovrel {

void UseTranslations(Catalogue catalogue);
void ClearTranslations();

// The translation of a French text, or the text itself when the catalogue has none.
std::string_view Translated(std::string_view french);

} // namespace kovrel
