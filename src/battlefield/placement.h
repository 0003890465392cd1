// Setting the tanks' start positions.
#pragma once

#include "records/records.h"

namespace kovrel {

// "Définissez la position d'" before a name that starts with a vowel or Y, "... de " otherwise.
PString PlacementPrompt(const PString& name);

} // namespace kovrel
