// A machine's WebSocket to a relay, for the load generator: many of them on one event loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace boost::asio {
class io_context;
}

namespace kovrel {

class LoadSocket {
  public:
    struct Events {
        std::function<void(std::string& message)> message;
        std::function<void(const std::string& why)> closed; // once, however it ended
    };
    // source: the address it connects from (empty: any).
    LoadSocket(boost::asio::io_context& io, std::string host, unsigned short port, Events events,
               std::string source = {});
    ~LoadSocket();
    LoadSocket(const LoadSocket&) = delete;
    LoadSocket& operator=(const LoadSocket&) = delete;

    // Connects, and sends first once the WebSocket is open.
    void Start(std::string first);
    void Send(std::string message);
    void Close();

  private:
    struct Parts;
    std::shared_ptr<Parts> parts_;
};

} // namespace kovrel
