// The help viewer on any help file, drawn on the graphics screen and closed with a key.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_file.h"
#include "platform/graph.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "screens/help_viewer.h"

namespace kovrel {

namespace {

// A reader who closes the help with a key as soon as it waits for one.
class KeyAnswer final : public Host {
  public:
    void Poll() override {}
    void WaitPoint(std::string_view) override {
        if (KeyboardEmpty()) PushCharacter(' ');
    }
    void Delay(unsigned) override {}
    void FlightStep() override {}
    std::uint32_t Milliseconds() override { return 0; }
};

} // namespace

} // namespace kovrel

using namespace kovrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static KeyAnswer host;
    static const bool started = [] {
        SetHost(&host);
        InitGraph("");
        return true;
    }();
    (void)started;
    WriteFuzzFile("Aide.txt", data, size);
    ClearKeyboard();
    HelpViewer(HelpTurn);
    return 0;
}
