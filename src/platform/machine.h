// The emulated PC as a whole.
#pragma once

namespace kovrel {

// Every part of the machine as it is when switched on: video memory, graphics library, text screen,
// keyboard buffer and mouse driver. For a program started again in the same process.
void ResetMachine();

} // namespace kovrel
