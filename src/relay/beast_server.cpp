// Everything of the relay's server that is built on Boost.Beast (it compiles slowly: nothing else
// includes it). One io_context on one thread: the listening socket, each connection (the page's files
// over HTTP, or a WebSocket to the rooms), each referee's pipes, and the relay's timer.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "net/frames.h"
#include "relay/referee.h"
#include "relay/relay_server.h"
#include "relay/shared_relay.h"

namespace kovrel {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// Compared with the whole request target, so this path followed by a query string is treated as a
// request for a file.
constexpr std::string_view WebSocketPath = "/kovrel";
// Set anew for each request read and left running through the reply, so it also bounds how long a
// kept-alive connection may stay idle between two requests.
constexpr auto RequestTime = std::chrono::seconds(30);
constexpr std::size_t RequestHeaderBytes = 8 * 1024;
constexpr auto RefereesEndTime = std::chrono::seconds(5);

std::string DateForName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d_%H-%M-%S", &local);
    return date;
}

// What tells that a file of the site was written again (or put in its place, or removed): its stat
// before it is read, checked again at each request for it, which costs far less than reading it.
struct FileStamp {
    bool found = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    // A missing file has the default stamp, which equals that of a new SiteEntry: SiteFileEntry
    // then answers that it is not there without trying to open it.
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return {};
    return {true,
            status.st_dev,
            status.st_ino,
            status.st_size,
            static_cast<std::int64_t>(status.st_mtim.tv_sec),
            status.st_mtim.tv_nsec};
}

// A file of the site as it was last read: its bytes and their tag, or nothing when it was not there.
struct SiteEntry {
    FileStamp stamp;
    std::optional<std::string> bytes;
    std::string tag;
};

// found tells an empty file, which can be served, from one that could not be opened; both return
// no bytes.
std::string ReadWholeFile(const std::filesystem::path& path, bool& found) {
    std::ifstream file(path, std::ios::binary);
    found = file.is_open();
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

// The server's state, worked on by the handlers of io. Sessions and referees hand what they read
// to the rooms through Opened, Received and FromReferee, and the rooms act through the RelayWorld
// methods, possibly before the first call has returned. That is why Close and StopReferee leave
// the removal from the maps to a later handler.
struct RelayServer::Parts final : RelayWorld {
    struct Session;
    struct Referee;

    // Members are built in the order they are declared below, so settings and store must stay
    // ahead of relay, and io ahead of the acceptor and the timer.
    explicit Parts(RelayServerSettings given)
        : settings(std::move(given)), relay(store, *this, settings.relay) {
        if (settings.redis)
            shared = std::make_unique<SharedRelay>(io, *settings.redis, *this, settings.relay);
    }

    // The rooms: this node's alone, or shared with other nodes through Redis.
    void Opened(ConnectionId id, const std::string& address) {
        // Once shared exists it gets every call and relay is left out; the methods below choose in
        // the same way.
        if (shared) return shared->Opened(id, address, RelayClock::now());
        relay.Opened(id, address, RelayClock::now());
    }
    void Received(ConnectionId id, std::string_view message) {
        if (shared) return shared->Received(id, message, RelayClock::now());
        relay.Received(id, message, RelayClock::now());
    }
    void Closed(ConnectionId id) {
        if (shared) return shared->Closed(id, RelayClock::now());
        relay.Closed(id, RelayClock::now());
    }
    void FromReferee(const std::string& code, std::string_view message) {
        if (shared) return shared->FromReferee(code, message, RelayClock::now());
        relay.FromReferee(code, message, RelayClock::now());
    }
    void RefereeEnded(const std::string& code) {
        if (shared) return shared->RefereeEnded(code, RelayClock::now());
        relay.RefereeEnded(code, RelayClock::now());
    }
    void Tick() {
        if (shared) return shared->Tick(RelayClock::now());
        relay.Tick(RelayClock::now());
    }
    std::optional<RelayClock::time_point> NextTick() const {
        return shared ? shared->NextTick() : relay.NextTick();
    }
    std::size_t Rooms() const { return shared ? shared->Rooms() : relay.Rooms(); }

    void Send(ConnectionId connection, std::string message) override;
    void Close(ConnectionId connection) override;
    std::size_t Queued(ConnectionId connection) override;
    bool StartReferee(const std::string& code, const std::string& header) override;
    void ToReferee(const std::string& code, std::string message) override;
    void StopReferee(const std::string& code) override;
    void Note(const std::string& line) override { std::fprintf(stderr, "%s\n", line.c_str()); }

    void Accept();
    void Schedule();
    void ReadReferee(const std::string& code);
    void WriteReferee(const std::shared_ptr<Referee>& referee);
    void EndReferee(const std::string& code);

    RelayServerSettings settings;
    net::io_context io{1};
    tcp::acceptor acceptor{io};
    net::steady_timer timer{io};
    MemoryRoomStore store;
    Relay relay;
    std::unique_ptr<SharedRelay> shared;
    bool released = false; // the shared rooms were let go of, for other nodes to take over
    std::map<ConnectionId, std::shared_ptr<Session>> sessions;
    std::map<std::string, std::shared_ptr<Referee>> referees; // shared with their pending handlers
    std::map<std::string, SiteEntry> siteCache;               // a file missing is kept as such
    // Numbers go up and are not reused, so a late call for a connection that has ended finds
    // nothing in sessions rather than another machine.
    ConnectionId nextConnection = 1;
    // Set by stop and not cleared: from then on ended connections and referees are no longer
    // reported to the rooms, and Schedule sets no more ticks.
    bool stopped = false;
    bool stopWhenRoomsEnd = false;
    // Filled in by RelayServer's constructor. It must run in a handler of io, since it changes
    // sessions and referees without a lock.
    std::function<void()> stop;
};

// ---- Connections ----

namespace {

// The machine behind a connection from peer: peer itself, or, when peer is one of the proxies, the
// last address of the request's X-Forwarded-For (the one the proxy saw; those before it are the
// machine's own word).
std::string MachineAddress(const std::string& peer, const http::request<http::empty_body>& request,
                           const std::vector<std::string>& proxies) {
    if (std::find(proxies.begin(), proxies.end(), peer) == proxies.end()) return peer;
    const auto field = request.find("X-Forwarded-For");
    if (field == request.end()) return peer;
    const std::string_view list(field->value().data(), field->value().size());
    const std::size_t comma = list.rfind(',');
    // With the value "A, B" this takes B; a value without a comma is taken whole. Text that does
    // not parse as an address falls back to peer below.
    std::string_view last = comma == std::string_view::npos ? list : list.substr(comma + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    beast::error_code ec;
    const auto address = net::ip::make_address(std::string(last), ec);
    return ec ? peer : address.to_string();
}

} // namespace

struct RelayServer::Parts::Session : std::enable_shared_from_this<Session> {
    Session(Parts& owner, tcp::socket socket, ConnectionId number)
        : parts(owner), id(number), stream(std::move(socket)) {
        // The machine may be gone already, and remote_endpoint then fails; the session still
        // starts, and its first read meets the error.
        beast::error_code ec;
        const tcp::endpoint remote = stream.socket().remote_endpoint(ec);
        address = ec ? "?" : remote.address().to_string();
    }

    // Reads one request, and is called again after each reply that keeps the connection open.
    // Until the upgrade no map holds the session: the self in the pending handler keeps it alive.
    // On an error or a timeout the handler starts nothing more, so the session is destroyed and
    // its socket closes.
    void ReadRequest() {
        // A parser reads a single message, so each request needs a new one. buffer stays, as it
        // may already hold the start of the next request.
        parser.emplace();
        parser->header_limit(RequestHeaderBytes);
        parser->body_limit(0);
        stream.expires_after(RequestTime);
        http::async_read(stream, buffer, *parser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (!ec) self->OnRequest();
                         });
    }

    void OnRequest() {
        const http::request<http::empty_body>& request = parser->get();
        const std::string_view target(request.target().data(), request.target().size());
        if (websocket::is_upgrade(request) && target == WebSocketPath) {
            address = MachineAddress(address, request, parts.settings.proxies);
            return Upgrade(parser->release());
        }
        ServeFile(request, target);
    }

    // A file of the site folder, read again only when it changed; null when it is not there.
    const SiteEntry* SiteFileEntry(const std::string& name) {
        const std::filesystem::path path = parts.settings.site / name;
        // Taken before the file is read: if the file is written in between, the entry keeps the
        // older stamp and the next request reads it again. Taken afterwards, old bytes could stay
        // cached under the new stamp.
        const FileStamp stamp = StampOf(path);
        SiteEntry& entry = parts.siteCache[name];
        // The second test is for a file that is there but could not be opened: its stamp may not
        // change, yet it is tried again at the next request.
        if (entry.stamp != stamp || (stamp.found && !entry.bytes)) {
            bool found = false;
            std::string bytes = ReadWholeFile(path, found);
            entry.stamp = stamp;
            entry.tag = found ? SiteTag(bytes) : std::string();
            entry.bytes = found ? std::optional(std::move(bytes)) : std::nullopt;
        }
        // The entry sits in a std::map, so the pointer stays good when other names are added.
        return entry.bytes ? &entry : nullptr;
    }

    // The page's files, by their fixed names only; the rest of the host's files are never reached.
    void ServeFile(const http::request<http::empty_body>& request, std::string_view target) {
        // Shared with the write's handler, because async_write still reads the response after this
        // function has returned.
        auto response =
            std::make_shared<http::response<http::string_body>>(http::status::ok, request.version());
        const SiteFile* file = FindSiteFile(target);
        const bool method = request.method() == http::verb::get || request.method() == http::verb::head;
        const SiteEntry* body = nullptr;
        bool gzipped = false;
        if (file != nullptr && method && !parts.settings.site.empty()) {
            const std::string name(file->file);
            const auto accepted = request[http::field::accept_encoding];
            // The .gz file beside the plain one is preferred when the browser takes gzip; if it is
            // missing, the plain file is sent. Each has its own cache entry, with a tag made from
            // its own bytes.
            if (AcceptsGzip(std::string_view(accepted.data(), accepted.size()))) {
                body = SiteFileEntry(name + ".gz");
                gzipped = body != nullptr;
            }
            if (body == nullptr) body = SiteFileEntry(name);
        }
        // A refused method skipped the lookup above and gets 405. An unknown name, a missing file
        // and a server without a site folder get 404.
        if (body == nullptr) {
            response->result(method ? http::status::not_found : http::status::method_not_allowed);
            response->set(http::field::content_type, "text/plain; charset=utf-8");
            response->body() = method ? "Pas de tel fichier ici.\n" : "Méthode refusée.\n";
        } else {
            response->set(http::field::content_type, std::string(file->type));
            // The same target can give gzip or plain bytes, so a cache must keep the two apart by
            // what the request accepted.
            response->set(http::field::vary, "Accept-Encoding");
            if (gzipped) response->set(http::field::content_encoding, "gzip");
            response->set(http::field::etag, body->tag);
            const auto known = request[http::field::if_none_match];
            if (TagMatches(std::string_view(known.data(), known.size()), body->tag))
                response->result(http::status::not_modified);
            else if (request.method() == http::verb::get)
                response->body() = *body->bytes;
        }
        // No-cache: the browser asks each time, and its copy is kept while the tag it names is current.
        response->set(http::field::cache_control, "no-cache");
        response->keep_alive(request.keep_alive());
        // Sets Content-Length from the body held here, which is empty for HEAD. The two
        // corrections below must therefore follow it: HEAD gets the size that GET would send, and
        // a 304 loses its length of 0, which would misstate the file's size.
        response->prepare_payload();
        if (request.method() == http::verb::head && response->result() == http::status::ok)
            response->content_length(body->bytes->size());
        if (response->result() == http::status::not_modified) response->erase(http::field::content_length);
        http::async_write(stream, *response,
                          [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
                              // Ends the sending side, so the browser sees the end of the reply;
                              // the socket itself closes once this handler and its self are gone.
                              if (ec || !response->keep_alive()) {
                                  beast::error_code ignored;
                                  self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                                  return;
                              }
                              // The next request is read after this reply is sent, so replies
                              // leave in the order of the requests.
                              self->ReadRequest();
                          });
    }

    // Turns the HTTP connection into a WebSocket. stream is moved into ws and must not be used
    // afterwards; its own deadline is taken off first, as the WebSocket's timeouts take over.
    void Upgrade(const http::request<http::empty_body>& request) {
        stream.expires_never();
        ws.emplace(std::move(stream));
        websocket::stream_base::timeout timeouts =
            websocket::stream_base::timeout::suggested(beast::role_type::server);
        // With pings on, a quiet machine that still answers is kept, while one that has vanished
        // makes the pending read fail after about 30 s without traffic, which leads to Gone.
        timeouts.idle_timeout = std::chrono::seconds(30);
        timeouts.keep_alive_pings = true;
        ws->set_option(timeouts);
        ws->read_message_max(MaxMessageBytes);
        ws->binary(true);
        ws->async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            // Put in the map before Opened, so that what the rooms send in answer finds the
            // connection. When the handshake fails the rooms have not heard of it, and Gone is not
            // needed.
            self->parts.sessions[self->id] = self;
            self->began = RelayClock::now();
            self->parts.Opened(self->id, self->address);
            self->parts.Schedule();
            self->Read();
        });
    }

    void Read() {
        // Opened or Received may have closed the connection just before; no further message is
        // then read for the rooms.
        if (closing) return;
        ws->async_read(buffer,
                       [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec) {
            if (ec == websocket::error::message_too_big)
                parts.Note("relay: connection " + std::to_string(id) + " (" + address +
                           ") closed: a message larger than 64 KiB");
            return Gone();
        }
        // Copied out and the buffer emptied before the next read, which appends to buffer and
        // would otherwise give this message again in front of the new one.
        const std::string message = beast::buffers_to_string(buffer.cdata());
        buffer.consume(buffer.size());
        bytesIn += message.size();
        ++messagesIn;
        if (!ws->got_binary()) {
            parts.Note("relay: connection " + std::to_string(id) + " (" + address +
                       ") closed: a text message");
            // Gone tells the rooms at once, while the closing handshake goes on by itself; its
            // handler calls Gone again, without effect.
            Close();
            return Gone();
        }
        parts.Received(id, message);
        parts.Schedule();
        Read();
    }

    // A WebSocket stream takes one async_write at a time, so messages wait in queue and the
    // handler of one write starts the next. queued includes the message being written: with 100
    // bytes on their way, a message of 40 brings it to 140, and 40 remain when the first is done.
    void Write(std::string message) {
        if (closing || !ws) return;
        queued += message.size();
        bytesOut += message.size();
        ++messagesOut;
        queue.push_back(std::move(message));
        if (!writing) WriteNext();
    }

    void WriteNext() {
        writing = true;
        // The buffer points into the front string, which must stay in the queue until the handler
        // runs; push_back on a deque does not move it.
        ws->async_write(net::buffer(queue.front()),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            self->queued -= self->queue.front().size();
                            self->queue.pop_front();
                            self->writing = false;
                            if (ec) return self->Gone();
                            if (!self->queue.empty()) return self->WriteNext();
                            // A close asked for during the writes starts here, once the queue is
                            // empty.
                            if (self->closing) self->CloseNow();
                        });
    }

    // Refuses new messages from now on but lets those already queued go out first. The session
    // stays in sessions until Gone, which comes from a later handler.
    void Close() {
        if (closing) return;
        closing = true;
        if (!writing) CloseNow();
    }

    void CloseNow() {
        if (!ws) return;
        ws->async_close(websocket::close_code::normal,
                        [self = shared_from_this()](beast::error_code) { self->Gone(); });
    }

    // What went through the connection, for the relay's own line about it.
    void Gone() {
        // The read, the write and the close may each come here for the same end; the first one
        // counts, so the rooms hear of it once.
        if (gone) return;
        gone = true;
        if (ws) {
            const double seconds = std::chrono::duration<double>(RelayClock::now() - began).count();
            char line[200];
            std::snprintf(
                line, sizeof line,
                "relay: connection %llu (%s) ended: %zu bytes in %zu messages in, %zu bytes in %zu out, "
                "in %.1f s",
                static_cast<unsigned long long>(id), address.c_str(), bytesIn, messagesIn, bytesOut,
                messagesOut, seconds);
            parts.Note(line);
        }
        closing = true;
        if (!parts.stopped) parts.Closed(id);
        // Drops the map's reference; the handler that led here still holds self, so the session
        // lasts until it returns.
        parts.sessions.erase(id);
        parts.Schedule();
    }

    Parts& parts;
    ConnectionId id;
    std::string address;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::empty_body>> parser;
    std::optional<websocket::stream<beast::tcp_stream>> ws;
    std::deque<std::string> queue;
    std::size_t queued = 0;
    std::size_t bytesIn = 0, bytesOut = 0; // messages' bytes, without the WebSocket's framing
    std::size_t messagesIn = 0, messagesOut = 0;
    RelayClock::time_point began;
    bool writing = false;
    bool closing = false;
    bool gone = false;
};

void RelayServer::Parts::Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        // Closing the acceptor, as stop does, ends the pending accept with an error and with it
        // the chain of accepts.
        if (ec) return;
        // Frames are small and each is awaited: none waits to be sent with the next one.
        socket.set_option(tcp::no_delay(true), ec);
        std::make_shared<Session>(*this, std::move(socket), nextConnection++)->ReadRequest();
        Accept();
    });
}

// A message for a connection that has ended is dropped.
void RelayServer::Parts::Send(ConnectionId connection, std::string message) {
    if (const auto found = sessions.find(connection); found != sessions.end())
        found->second->Write(std::move(message));
}

void RelayServer::Parts::Close(ConnectionId connection) {
    if (const auto found = sessions.find(connection); found != sessions.end()) found->second->Close();
}

std::size_t RelayServer::Parts::Queued(ConnectionId connection) {
    const auto found = sessions.find(connection);
    return found == sessions.end() ? 0 : found->second->queued;
}

// ---- Referees: the program in --referee mode, over its standard input and output ----

struct RelayServer::Parts::Referee {
    explicit Referee(net::io_context& io) : toChild(io), fromChild(io) {}
    pid_t pid = 0;
    net::posix::stream_descriptor toChild, fromChild;
    std::array<char, 64 * 1024> chunk{};
    // Bytes received but not yet taken as whole messages, since a message may be cut between two
    // reads.
    std::string read;
    std::deque<std::string> writes;
    bool writing = false;
};

// Starts the program with a pipe on its standard input and another on its standard output, and
// queues header as its first message. When it returns false the pipes are closed again and
// referees is unchanged.
bool RelayServer::Parts::StartReferee(const std::string& code, const std::string& header) {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) return false;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(settings.recordings, ec);
    const std::string program = settings.program.string();
    const std::string data = settings.dataFolder.string();
    const std::string recording = (settings.recordings / (DateForName() + "_" + code + ".kovrec")).string();
    std::vector<std::string> words = {program, "--referee", "--dir", data, "--recording", recording};
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    // argv points into the strings of words, so neither may change until posix_spawn has returned.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipes are close-on-exec, but the copies made by dup2 are not, so they stay open in the
    // program as its input and output.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    // The relay's sockets are none of the referee's: held open there, a connection the relay closed
    // would stay open for its machine until the referee ends.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The child's two ends are closed here next. If the relay kept the write end of fromChild, the
    // pipe would still have a writer after the referee's exit and its end would not be read.
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (spawned != 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        Note("relay: room " + code + ": cannot start its referee (" + program + ")");
        return false;
    }
    auto referee = std::make_shared<Referee>(io);
    referee->pid = pid;
    referee->toChild.assign(toChild[1]);
    referee->fromChild.assign(fromChild[0]);
    // Must be in the map before the two calls below, which look it up by code.
    referees[code] = std::move(referee);
    ToReferee(code, header);
    ReadReferee(code);
    return true;
}

void RelayServer::Parts::ReadReferee(const std::string& code) {
    const std::shared_ptr<Referee> referee = referees.at(code);
    referee->fromChild.async_read_some(
        net::buffer(referee->chunk), [this, code, referee](beast::error_code ec, std::size_t n) {
            // The handler may run after this referee was dropped, and a new one may have taken the
            // same code; comparing the pointers keeps a late read from acting on the new one.
            const auto found = referees.find(code);
            if (found == referees.end() || found->second != referee) return;
            Referee& r = *referee;
            if (ec) return EndReferee(code);
            r.read.append(r.chunk.data(), n);
            bool broken = false;
            while (std::optional<std::string> message = TakeChannelMessage(r.read, broken))
                FromReferee(code, *message);
            // Messages taken before the broken bytes were already handed over; what follows them
            // cannot be read, so the referee is ended.
            if (broken) return EndReferee(code);
            Schedule();
            if (referees.contains(code)) ReadReferee(code);
        });
}

void RelayServer::Parts::ToReferee(const std::string& code, std::string message) {
    const auto found = referees.find(code);
    if (found == referees.end()) return;
    found->second->writes.push_back(ChannelMessage(message));
    if (!found->second->writing) WriteReferee(found->second);
}

// The handler holds referee, and with it the string being written, even after EndReferee took it
// off the map. An error starts no further write here; the end of the referee is noticed by
// ReadReferee.
void RelayServer::Parts::WriteReferee(const std::shared_ptr<Referee>& referee) {
    referee->writing = true;
    net::async_write(referee->toChild, net::buffer(referee->writes.front()),
                     [this, referee](beast::error_code ec, std::size_t) {
                         referee->writes.pop_front();
                         referee->writing = false;
                         if (!ec && !referee->writes.empty()) WriteReferee(referee);
                     });
}

// The referee's game is over (or it failed): its pipes close, and the process is waited for.
void RelayServer::Parts::EndReferee(const std::string& code) {
    // Both the end of the pipe and StopReferee can lead here for one referee; the second call
    // finds nothing under code.
    const auto found = referees.find(code);
    if (found == referees.end()) return;
    const std::shared_ptr<Referee> referee = std::move(found->second);
    referees.erase(found);
    beast::error_code ignored;
    // Already off the map, so the reads that these closes cancel find no such referee and return.
    // Closing toChild before waitpid also gives the program the end of its input while it is
    // waited for.
    referee->toChild.close(ignored);
    referee->fromChild.close(ignored);
    int status = 0;
    ::waitpid(referee->pid, &status, 0);
    if (!stopped) RefereeEnded(code);
    // During a stop, the last referee to end is what lets Run return.
    if (stopped && referees.empty()) io.stop();
}

// The end is posted rather than done here, because the rooms may call this from inside
// FromReferee, while ReadReferee is still taking messages from the same referee.
void RelayServer::Parts::StopReferee(const std::string& code) {
    const auto found = referees.find(code);
    if (found == referees.end()) return;
    ::kill(found->second->pid, SIGTERM);
    // Its pipe's end comes as it stops, and EndReferee then waits for it.
    net::post(io, [this, code] { EndReferee(code); });
}

// ---- Time ----

void RelayServer::Parts::Schedule() {
    // Called again after events that may have moved the rooms' next time. Setting the expiry
    // cancels the wait before it, whose handler returns on its error, so ticks do not pile up.
    if (stopped) return;
    // With no time asked for by the rooms, it still wakes after a second, which also lets
    // stopWhenRoomsEnd be checked.
    const auto next = NextTick().value_or(RelayClock::now() + std::chrono::seconds(1));
    timer.expires_at(next);
    timer.async_wait([this](beast::error_code ec) {
        if (ec) return;
        Tick();
        if (stopWhenRoomsEnd && Rooms() == 0) return stop();
        Schedule();
    });
}

// ---- The server ----

RelayServer::RelayServer(RelayServerSettings settings)
    : parts_(std::make_unique<Parts>(std::move(settings))) {
    // With shared rooms this runs twice: the first call sets released, closes the acceptor and
    // lets the rooms go, and the callback of shared->Stop calls it again for the rest. Another
    // stop arriving in between finds released set and goes straight to the rest. Once stopped is
    // set, further calls do nothing.
    parts_->stop = [parts = parts_.get()] {
        if (parts->stopped) return;
        if (parts->shared && !parts->released) { // first the rooms go to other nodes
            parts->released = true;
            // A machine that tries this node again now is refused at once and goes on to the next.
            beast::error_code ignored;
            parts->acceptor.close(ignored);
            return parts->shared->Stop([parts] { parts->stop(); });
        }
        // Set before the sessions are closed, so that their ends are not taken by the rooms for
        // players leaving.
        parts->stopped = true;
        beast::error_code ignored;
        parts->acceptor.close(ignored);
        parts->timer.cancel();
        for (auto& [id, session] : std::map(parts->sessions)) session->Close();
        if (parts->referees.empty()) return parts->io.stop();
        // The end of its input is what tells a referee to finish. As each one exits, its output
        // pipe ends, ReadReferee calls EndReferee, and the last one stops io.
        for (auto& [code, referee] : parts->referees) referee->toChild.close(ignored);
        parts->timer.expires_after(RefereesEndTime);
        // Reached when some referee is still there after RefereesEndTime: those left get SIGTERM,
        // then each is waited for. The signals go out first, so they all end at the same time
        // rather than one after another.
        parts->timer.async_wait([parts](beast::error_code) {
            for (auto& [code, referee] : parts->referees) ::kill(referee->pid, SIGTERM);
            while (!parts->referees.empty()) parts->EndReferee(parts->referees.begin()->first);
            parts->io.stop();
        });
    };
}

RelayServer::~RelayServer() = default;

// Returns the port listened on, or 0 with the reason in error. To be called before Run: it queues
// the first accept and the first tick, which run once io does.
unsigned short RelayServer::Listen(std::string& error) {
    // A machine or a referee that has gone while a message was on its way is no reason to stop.
    ::signal(SIGPIPE, SIG_IGN);
    beast::error_code ec;
    const auto address = net::ip::make_address(parts_->settings.address, ec);
    if (ec) {
        error = "« " + parts_->settings.address + " » n'est pas une adresse";
        return 0;
    }
    const tcp::endpoint endpoint(address, parts_->settings.port);
    tcp::acceptor& acceptor = parts_->acceptor;
    // Each step runs if the one before it left ec clear, so ec holds the first failure. The
    // address is made reusable before bind, where it lets a restarted server take its port while
    // old connections linger.
    if (!acceptor.open(endpoint.protocol(), ec) &&
        !acceptor.set_option(net::socket_base::reuse_address(true), ec) && !acceptor.bind(endpoint, ec) &&
        !acceptor.listen(net::socket_base::max_listen_connections, ec)) {
        parts_->Accept();
        parts_->Schedule();
        // Started after the port is held, so a node that cannot listen takes no part in the shared
        // rooms.
        if (parts_->shared) parts_->shared->Start();
        // Asked of the socket rather than taken from the settings: with port 0 the system chooses
        // one.
        return acceptor.local_endpoint().port();
    }
    error = ec.message();
    return 0;
}

// Blocks the calling thread, on which the handlers then run, until stop ends io.
void RelayServer::Run() {
    parts_->io.run();
}

// The referees are let finish what they were given (their pipes close, and each keeps its room's game
// so far as a recording) before the server stops; one that takes too long is stopped.
void RelayServer::Stop() {
    // Posted so that stop runs among the other handlers, even when this is called from another
    // thread. It returns at once; Run returns when the stop is complete.
    net::post(parts_->io, [parts = parts_.get()] { parts->stop(); });
}

void RelayServer::StopWhenRoomsEnd() {
    net::post(parts_->io, [parts = parts_.get()] {
        parts->stopWhenRoomsEnd = true;
        // With no room now, it stops without waiting for a tick; otherwise Schedule looks again
        // after each one.
        if (parts->Rooms() == 0) parts->stop();
    });
}

} // namespace kovrel
