#include "platform/host.h"

#include "platform/dos.h"

namespace kovrel {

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

int RunOnHost(Host& host, const std::function<int()>& program) {
    Host& previous = CurrentHost();
    SetHost(&host);
    int status = 0;
    try {
        status = program();
    } catch (const ProgramExit& exit) {
        status = exit.code;
    } catch (...) {
        SetHost(&previous);
        throw;
    }
    SetHost(&previous);
    return status;
}

} // namespace kovrel
