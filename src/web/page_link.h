// The page's end of a room (HACKING.md, Network play): the protocol's messages over the page's
// WebSocket to the relay, and the waits for the network spent as the web host spends its own (the
// canvas presents, the player's input is taken).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "hosts/web/page_socket.h"
#include "hosts/web/web_host.h"
#include "net/lockstep.h"

namespace kovrel {

class PageLink final : public Link {
  public:
    PageLink(WebHost& host, std::string url);

    // Connects, and sends first once the socket is open; false when the browser refuses the address.
    bool Connect(std::string first);
    // The relay closed the connection (or it never opened): why, when the relay said it.
    const std::string& EndReason() const { return socket_.CloseReason(); }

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
    void Reconnect(const std::string& first) override;

  private:
    WebHost& host_;
    std::string url_;
    PageSocket socket_;
    std::function<void()> connectionChanged_;
    bool wasOpen_ = false;
};

} // namespace kovrel
