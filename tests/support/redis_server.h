// A redis-server of a test's own: on 127.0.0.1, on a port nobody uses, keeping nothing on disk, stopped
// with the object. It can be stopped and started again on the same port (an outage).
#pragma once

#include <cstdint>
#include <string>

#include "redis/redis_client.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace kovrel {

class RedisServer {
  public:
    // With a password, clients must AUTH with it.
    explicit RedisServer(std::string password = {});
    ~RedisServer();
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    // Starts it (on the port it had, after the first time) and waits until it takes connections.
    // False, with its output as the reason, when it does not come up.
    bool Start(std::string& error);
    void Stop();
    // Stops it answering, or lets it go on, without closing a connection.
    void Freeze(bool frozen);

    std::uint16_t Port() const { return port_; }
    // Settings for a client of this server (the password included).
    RedisSettings Settings() const;

  private:
    std::string password_;
    std::uint16_t port_ = 0;
    ScratchFolder folder_;
    ChildProcess process_;
};

// A port on 127.0.0.1 that nothing listened on a moment ago.
std::uint16_t FreePort();

} // namespace kovrel
