// The page's end of a room (HACKING.md, Network play): the protocol's messages over the page's
// WebSocket to the relay, and the waits for the network spent as the web host spends its own (the
// canvas presents, the player's input is taken).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hosts/web/page_socket.h"
#include "hosts/web/web_host.h"
#include "net/lockstep.h"

namespace kovrel {

class PageLink final : public Link {
  public:
    // urls: the relays, tried in turn (nodes that share their rooms).
    PageLink(WebHost& host, std::vector<std::string> urls);

    // Connects to the current relay, and sends first once the socket is open; false when the browser
    // refuses the address.
    bool Connect(std::string first);
    std::size_t Relays() const { return urls_.size(); }
    // The next relay of the list is the current one (after the last, the first).
    void NextRelay() { current_ = (current_ + 1) % urls_.size(); }
    // The relay closed the connection (or it never opened): why, when the relay said it.
    const std::string& EndReason() const { return socket_.CloseReason(); }

    // Goes nowhere until Take has given the present connection's welcome (the first message aside).
    void Send(std::string message) override;
    std::optional<std::string> Take() override;
    void Wait(unsigned milliseconds) override;
    // Open or opening, or closed with messages still to take (a relay that sends a machine away says
    // why before it closes).
    bool Connected() const override;
    bool Open() const { return socket_.Current() == PageSocket::State::Open; }
    // Told, as the machine next looks for messages, that the connection opened or closed.
    void OnConnection(std::function<void()> changed) { connectionChanged_ = std::move(changed); }
    // Closed, and all it brought taken: a connection that will not open, or one that ended.
    bool Closed() const;
    // Through the next relay: the one that dropped the connection may have stopped.
    void Reconnect(const std::string& first) override;

  private:
    WebHost& host_;
    std::vector<std::string> urls_;
    std::size_t current_ = 0;
    PageSocket socket_;
    std::function<void()> connectionChanged_;
    bool wasOpen_ = false;
    bool welcomed_ = false; // Take has given the present connection's welcome
};

} // namespace kovrel
