// The relay as a server (kovrel-relay, and kovrel --host in a thread): WebSocket connections to the
// rooms of Relay, the page's files under their fixed names, and a referee process for each room. One
// thread serves everything; what is built on Boost.Beast stays in beast_server.cpp, which compiles
// slowly.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "redis/redis_client.h"
#include "relay/relay.h"

namespace kovrel {

constexpr unsigned short DefaultRelayPort = 8470;

struct RelayServerSettings {
    std::string address = "0.0.0.0";
    unsigned short port = DefaultRelayPort; // 0: any free port
    std::filesystem::path site;             // the page's files (index.html, kovrel.wasm...); empty: none
    std::filesystem::path program;          // the program whose --referee mode plays a room's game
    std::filesystem::path dataFolder;       // the game's files, for the referees
    std::filesystem::path recordings;       // where each room's game is kept as a recording
    RelaySettings relay;
    std::optional<RedisSettings> redis; // rooms shared with other nodes through this Redis
    // Proxies in front of the relay (TLS): a connection from one of them is the machine's that the last
    // address of its X-Forwarded-For names, which the proxy wrote; anyone else's header is not read.
    std::vector<std::string> proxies;
};

// The page's files the relay serves, by the path a browser asks for; nothing else is ever read.
struct SiteFile {
    std::string_view path;
    std::string_view file;
    std::string_view type;
};
const SiteFile* FindSiteFile(std::string_view target);
// Whether a request's Accept-Encoding takes gzip: named, and not with a weight of 0. Then a file's
// gzipped copy beside it (FILE.gz, which the build writes for the larger ones) is sent.
bool AcceptsGzip(std::string_view acceptEncoding);
// A file's strong entity tag, quoted: its size and a 64-bit hash of its bytes, so that another file
// has another tag however it was written (a copy that keeps the old times, an edit of the same size).
std::string SiteTag(std::string_view bytes);
// Whether a request's If-None-Match names tag (or is "*"): then the browser's copy is current and the
// answer is 304 without a body. Compared as the header asks (a W/ before a tag is not looked at); a
// header that is no list of tags matches nothing, and the whole file is sent.
bool TagMatches(std::string_view ifNoneMatch, std::string_view tag);

class RelayServer {
  public:
    explicit RelayServer(RelayServerSettings settings);
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // Listens; the port it listens on (the one given, or the one chosen for 0), or 0 with the reason.
    unsigned short Listen(std::string& error);
    // Serves until Stop, which any thread may call.
    void Run();
    void Stop();
    // Stops once no room is left (the machines still in one play on), from any thread.
    void StopWhenRoomsEnd();

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace kovrel
