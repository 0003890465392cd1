// A host for unit tests of screens that wait for the player: at the first pass of a wait point whose
// label starts with the given prefix it keeps a copy of the screen, then answers with a key.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/host.h"

namespace kovrel {

class CaptureHost final : public Host {
  public:
    explicit CaptureHost(std::string prefix, std::uint8_t answer = ' ');
    ~CaptureHost() override;

    void Poll() override {}
    void WaitPoint(std::string_view met) override;
    void Delay(unsigned milliseconds) override { clock += milliseconds; }
    void FlightStep() override {}
    std::uint32_t Milliseconds() override { return clock; }

    bool captured = false;
    std::string label;                            // the label met
    std::array<std::uint8_t, 640 * 480> screen{}; // the screen at that moment

  private:
    std::string prefix;
    std::uint8_t answer;
    std::uint32_t clock = 0;
    int passes = 0;
};

// Clean records and machine, in graphics mode, with no host.
void StartGraphicsForTest();

} // namespace kovrel
