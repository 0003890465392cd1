#include "platform/host.h"

namespace {

// Before a host is set (and in unit tests that need none): nothing to show, a clock that stands still.
class NullHost final : public Host {
  public:
    void Poll() override {}
    void WaitPoint(std::string_view) override {}
    void Delay(unsigned) override {}
    void FlightStep() override {}
    std::uint32_t Milliseconds() override { return 0; }
};

NullHost nullHost;
Host* currentHost = &nullHost;

} // namespace

void SetHost(Host* host) {
    currentHost = host != nullptr ? host : &nullHost;
}

Host& CurrentHost() {
    return *currentHost;
}
