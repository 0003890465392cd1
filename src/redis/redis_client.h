// An asynchronous Redis client on the caller's event loop (Boost.Asio, one thread). Commands sent in
// one turn of the loop go out in one write and their replies come back in order, so a burst of
// appends costs one round trip. The connection comes back by itself after a loss; while it is down a
// command fails at once rather than waiting, so the caller decides what an outage means.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "redis/resp.h"

namespace boost::asio {
class io_context;
}

namespace kovrel {

struct RedisSettings {
    std::string host = "127.0.0.1";
    std::uint16_t port = 6379;
    std::string user;           // empty: the default user
    std::string password;       // empty: no AUTH
    int replyDeadlineMs = 3000; // a reply outstanding this long without a byte means the server is gone
    int retryFirstMs = 50;      // the first wait before connecting again, doubled up to retryLastMs
    int retryLastMs = 1000;
};

// HOST:PORT (PORT 1 to 65535; an IPv6 HOST in brackets). False with the reason in error.
bool ParseRedisAddress(std::string_view text, RedisSettings& settings, std::string& error);

// The environment variable that may hold the password.
constexpr const char* RedisPasswordVariable = "KOVREL_REDIS_PASSWORD";

// Sets the password from passwordFile when one is named (its first line), else from the environment
// variable when it is set. A password is never taken from the command line, where every user of the
// machine can read it. False with the reason in error when the file cannot be read or is readable by
// anyone but its owner and group.
bool LoadRedisPassword(const std::string& passwordFile, RedisSettings& settings, std::string& error);

class RedisClient {
  public:
    using Done = std::function<void(RedisReply)>;

    RedisClient(boost::asio::io_context& io, RedisSettings settings);
    ~RedisClient();
    RedisClient(const RedisClient&) = delete;
    RedisClient& operator=(const RedisClient&) = delete;

    // Connects, and connects again after every loss until Stop.
    void Start();
    // Closes the connection; callbacks of commands still outstanding are dropped, not called.
    void Stop();
    // Connected and authenticated.
    bool Up() const;
    // Commands written and not yet answered.
    std::size_t Outstanding() const;

    // Sends a command. done (if any) gets its reply, or an error reply when the connection is down, or
    // goes down before the reply comes; it runs on the event loop, never inside Send.
    void Send(const std::vector<std::string>& command, Done done = {});

    // Called each time the connection is up (after AUTH), before any other command is answered.
    void OnUp(std::function<void()> handler);
    // Called once when the connection goes down (or the first attempt fails), with the reason; not
    // again for each failed attempt until it has been up.
    void OnDown(std::function<void(const std::string&)> handler);

  private:
    struct Link;
    std::shared_ptr<Link> link_;
};

} // namespace kovrel
