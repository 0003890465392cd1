/*
 * Restarts the emulated PC through each part's own reset; the counts behind KeysTaken and KeysRead
 * run on.
 */
#include "platform/machine.h"

#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/video.h"

namespace kovrel {

void ResetMachine() {
    ResetVideo();
    ResetGraphics();
    ResetCrt();
    ClearKeyboard();
    ResetMouseDriver();
}

} // namespace kovrel
