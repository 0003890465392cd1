/*
 * Acts as the registered host for its own lifetime, copies the framebuffer at the first matching
 * wait point and queues the key that lets the waiting code go on.
 */
#include "support/capture_host.h"

#include <stdexcept>

#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "support/replay_runner.h"

namespace kovrel {

CaptureHost::CaptureHost(std::string prefix_, std::uint8_t answer_)
    : prefix(std::move(prefix_)), answer(answer_) {
    SetHost(this);
}

CaptureHost::~CaptureHost() {
    SetHost(nullptr);
}

void CaptureHost::WaitPoint(std::string_view met) {
    ++clock;
    // Passes count even after the capture, so a loop that ignores the key ends in an exception
    // instead of a hang.
    if (++passes > 100000) throw std::runtime_error("the program never reached " + prefix);
    if (captured || met.substr(0, prefix.size()) != prefix) return;
    captured = true;
    label = met;
    screen = Video.graphics;
    PushCharacter(answer);
}

void StartGraphicsForTest() {
    ResetEverything();
    InitGraph(".");
}

} // namespace kovrel
