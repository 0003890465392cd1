// The replay script reader on any text, then what it read played against a small program that
// reads keys and the mouse at its wait points: neither the reader nor the host may go wrong.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hosts/script/script_host.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"

namespace kovrel {

namespace {

bool WritesAFile(const ScriptCommand& command) {
    switch (command.kind) {
    case ScriptCommandKind::Shot:
    case ScriptCommandKind::Dump:
    case ScriptCommandKind::State:
    case ScriptCommandKind::Text: return true;
    default: return false;
    }
}

// Two screens' worth of a game: a loop at one wait point, then another, then the end.
int SmallProgram() {
    for (const char* label : {"menu:Menu principal", "turn:1"}) {
        for (int pass = 0; pass < 40; ++pass) {
            WaitPoint(label);
            MouseRegisters regs{3, 0, 0, 0};
            MouseInterrupt(regs);
            if (KeyPressed()) ReadKey();
            for (int step = 0; step < 40; ++step) FlightStep();
            PollPoint();
        }
    }
    return 0;
}

} // namespace

} // namespace kovrel

using namespace kovrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Script script;
    ScriptError error;
    if (!ParseScript(text, script, error)) {
        if (error.line < 1 || error.reason.empty()) __builtin_trap();
        return 0;
    }
    // Files are left out: a name may lead anywhere on the machine.
    std::erase_if(script.commands, WritesAFile);
    ClearKeyboard();
    ResetMouseDriver();
    RunScript(script, SmallProgram, {});
    return 0;
}
