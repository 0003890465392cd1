// The program from its entry to its end: title screen, initialisation, driver search, graphics,
// then the main loop.
#pragma once

#include <functional>

#include "lang/lang.h"
#include "records/records.h"

namespace kovrel {

// Runs the whole program on the current host; returns the exit code.
int KovrelMain();

void StartGraphics(const PString& directory);
[[noreturn]] void QuitProgram();

// Whether the sound is on once the initialisation is done: on, unless the player started the program
// muted.
void SetSoundAtStart(bool on);
// What the initialisation does last, once it has set every record to the game's defaults: set the
// players and options the program starts with (the settings kept from the last game). None: the
// defaults stay.
void SetSettingsAtStart(std::function<void()> apply);

// The first line the driver search writes: what follows it tells a player where the program looked.
// In French, as the catalogue keys it (Tr gives the player's language).
inline constexpr const char* DriverSearchHeading = TrLater("Recherche des fichiers graphiques...");

} // namespace kovrel
