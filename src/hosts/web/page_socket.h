// The page's WebSocket to the relay, on emscripten's WebSocket API: binary messages both ways. Its
// events come while the program sleeps in the page (the browser runs them then); each message ends the
// host's wait for the network, and a change of the connection its wait points too (as input does), so
// that a machine standing still sees it.
#pragma once

#include <deque>
#include <optional>
#include <string>

namespace kovrel {

class PageSocket {
  public:
    enum class State { Closed, Connecting, Open };

    PageSocket() = default;
    PageSocket(const PageSocket&) = delete;
    PageSocket& operator=(const PageSocket&) = delete;
    ~PageSocket();

    // Connects to url (ws://…), after closing the connection before. False when the browser refuses
    // the address at once.
    bool Open(const std::string& url);
    // Sent once the socket is open (a send before would end the program), nothing once it closed.
    void Send(std::string message);
    // The next message that came, if any.
    std::optional<std::string> Take();
    bool Pending() const { return !received.empty(); }
    void Close();

    State Current() const { return state; }
    // Why the connection ended, as the other side said it; empty when it gave no reason.
    const std::string& CloseReason() const { return closeReason; }

  private:
    void Opened();
    void Received(const char* data, unsigned size);
    void Ended(const char* reason);
    void Release();

    friend struct PageSocketEvents;

    int socket = 0; // emscripten's handle; 0: none
    State state = State::Closed;
    std::deque<std::string> unsent; // given while the socket was connecting
    std::deque<std::string> received;
    std::string closeReason;
};

} // namespace kovrel
