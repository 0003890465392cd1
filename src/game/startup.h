// The program from its entry to its end: title screen, initialisation, driver search, graphics,
// then the main loop.
#pragma once

#include "records/records.h"

// Runs the whole program on the current host; returns the exit code.
int KovrelMain();

void StartGraphics(const PString& directory);
[[noreturn]] void QuitProgram();
