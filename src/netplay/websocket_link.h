// A desktop machine's link to its relay: a WebSocket on a thread of its own (what is built on
// Boost.Beast stays in beast_client.cpp), whose messages wait in a queue for the game's thread and wake
// it. It tries the relays it was given in turn.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/lockstep.h"

namespace kovrel {

struct RelayAddress {
    std::string host;
    unsigned short port = 0;
};

// "ADDRESS[:PORT]" (an IPv6 address in brackets when it has a port); nothing when it is not one. Port 0
// (any free one) only where the relay listens.
std::optional<RelayAddress> ReadRelayAddress(std::string_view text, unsigned short defaultPort,
                                             bool listening = false);

class WebSocketLink final : public Link {
  public:
    // wake is called from the link's thread when a message comes or the connection goes; wait is how
    // the game's thread waits meanwhile (the window's, which wake ends). Without one, a plain wait.
    WebSocketLink(std::vector<RelayAddress> relays, std::function<void()> wake = {},
                  std::function<void(unsigned milliseconds)> wait = {});
    ~WebSocketLink() override;
    WebSocketLink(const WebSocketLink&) = delete;
    WebSocketLink& operator=(const WebSocketLink&) = delete;

    // Connects to the first relay that answers and sends first (true too when the relay answered it and
    // hung up at once: its answer waits in Take); false, with the reason, when none does.
    // Waits at most timeout milliseconds.
    bool Connect(const std::string& first, unsigned timeout, std::string& reason);

    // Goes nowhere until Take has given the present connection's welcome (the first message aside).
    void Send(std::string message) override;
    std::optional<std::string> Take() override;
    void Wait(unsigned milliseconds) override;
    bool Connected() const override;
    void Reconnect(const std::string& first) override;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::function<void(unsigned milliseconds)> wait_;
};

} // namespace kovrel
