// A host that hands every call on to another one; tests derive from it to listen in on a few calls.
#pragma once

#include "platform/host.h"

namespace kovrel {

class ForwardingHost : public Host {
  public:
    explicit ForwardingHost(Host& inner) : inner_(inner) {}
    void Poll() override { inner_.Poll(); }
    void WaitPoint(std::string_view label) override { inner_.WaitPoint(label); }
    void Delay(unsigned milliseconds) override { inner_.Delay(milliseconds); }
    void FlightStep() override { inner_.FlightStep(); }
    std::uint32_t Milliseconds() override { return inner_.Milliseconds(); }
    void KeyWanted() override { inner_.KeyWanted(); }
    void PollPoint() override { inner_.PollPoint(); }
    void MouseRead() override { inner_.MouseRead(); }
    void MouseWarped(int x, int y) override { inner_.MouseWarped(x, y); }
    void SpeakerChanged(unsigned frequency) override { inner_.SpeakerChanged(frequency); }
    void VideoModeChanged() override { inner_.VideoModeChanged(); }

  private:
    Host& inner_;
};

// Runs body with host as the current host; the one before comes back afterwards, even when body throws.
template <typename Body> auto UnderHost(Host& host, Body body) {
    struct Restore {
        Host& previous;
        ~Restore() { SetHost(&previous); }
    } restore{CurrentHost()};
    SetHost(&host);
    return body();
}

} // namespace kovrel
