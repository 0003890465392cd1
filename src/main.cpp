// Kovrel in a window on the desktop.
#include "game/startup.h"
#include "hosts/window/window_host.h"
#include "platform/dos.h"
#include "platform/host.h"

int main() {
    WindowHost host;
    if (!host.Open()) return 1;
    SetHost(&host);
    int code = 0;
    try {
        code = KovrelMain();
    } catch (const ProgramExit& exit) {
        code = exit.code;
    }
    SetHost(nullptr);
    host.Close();
    return code;
}
