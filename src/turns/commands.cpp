#include "turns/commands.h"

// Scaffolding: the typed commands come with their own screen work (pictures); until then no key
// forms a command and no turn ends here.
void ClearCommandBuffer() {}

bool FeedCommandKey(std::uint8_t) {
    return false;
}
