/*
 * Runs a redis-server child process for a test and tells clients how to reach it. Start picks a
 * port, launches the server and waits for its ready line; Stop ends the process but leaves port_
 * set, so a later Start comes back on the port that clients already hold. Settings copies port_ as
 * it stands, so it has a port to give only after a Start.
 */
#include "support/redis_server.h"

#include <csignal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kovrel {

// Binding to port 0 makes the kernel choose a free port, which getsockname then reads back; 0
// comes back when either call fails. The socket is closed before the return, so the port is not
// reserved.
std::uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

RedisServer::RedisServer(std::string password) : password_(std::move(password)), folder_("redis") {}

RedisServer::~RedisServer() {
    Stop();
}

bool RedisServer::Start(std::string& error) {
    // A port picked free may be taken before the server binds it: then pick another.
    const bool anyPort = port_ == 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (anyPort) port_ = FreePort();
        std::vector<std::string> command{"redis-server",
                                         "--port",
                                         std::to_string(port_),
                                         "--bind",
                                         "127.0.0.1",
                                         "--save",
                                         "",
                                         "--appendonly",
                                         "no",
                                         "--dir",
                                         folder_.path.string(),
                                         "--daemonize",
                                         "no",
                                         "--logfile",
                                         ""};
        if (!password_.empty()) command.insert(command.end(), {"--requirepass", password_});
        if (!process_.Start(command)) {
            error = "cannot start redis-server";
            return false;
        }
        if (process_.WaitForLine("Ready to accept connections")) return true;
        error = process_.Output();
        process_.Stop(SIGKILL);
        // A port kept from an earlier start is not exchanged for another, so one failure ends the
        // loop.
        if (!anyPort) break;
    }
    return false;
}

void RedisServer::Stop() {
    if (!process_.Running()) return;
    // A process held by SIGSTOP does not act on SIGTERM until it is continued, so it is let go
    // first.
    Freeze(false);
    process_.Stop(SIGTERM);
}

void RedisServer::Freeze(bool frozen) {
    process_.Signal(frozen ? SIGSTOP : SIGCONT);
}

RedisSettings RedisServer::Settings() const {
    RedisSettings settings;
    settings.host = "127.0.0.1";
    settings.port = port_;
    settings.password = password_;
    settings.retryFirstMs = 10;
    settings.retryLastMs = 100;
    return settings;
}

} // namespace kovrel
