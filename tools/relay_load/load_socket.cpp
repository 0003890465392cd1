// Boost.Beast alone in this file: it compiles slowly.
#include "relay_load/load_socket.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace kovrel {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

// The connection's state, shared between the LoadSocket and each pending handler through self, so
// it outlives the LoadSocket while an operation is still running. Control passes from Start
// through resolving, Connect and Handshake to a Read that renews itself and a Write that drains
// the queue; a failure at any step goes to End.
struct LoadSocket::Parts : std::enable_shared_from_this<Parts> {
    tcp::resolver resolver;
    websocket::stream<beast::tcp_stream> ws;
    std::string host;
    unsigned short port;
    std::string source;
    Events events;
    beast::flat_buffer buffer;
    // The front message is the one being written; it stays here until its write completes, because
    // the asio buffer only points at its bytes.
    std::deque<std::string> out;
    bool open = false, writing = false, ended = false;

    Parts(boost::asio::io_context& io, std::string h, unsigned short p, Events e)
        : resolver(io), ws(io), host(std::move(h)), port(p), events(std::move(e)) {}

    // The first call wins and its reason is the one reported. Closing the socket makes operations
    // still pending on it complete with an error, and their own calls to End stop at the ended
    // flag.
    void End(const std::string& why) {
        if (std::getenv("KOVREL_LOAD_TRACE")) std::fprintf(stderr, "end %s\n", why.c_str());
        if (ended) return;
        ended = true;
        open = false;
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
        // The handler may destroy this socket's owner, and with it events: it runs from here.
        const auto closed = std::move(events.closed);
        if (closed) closed(why);
    }

    void Start(std::string first) {
        // Only queued here: Write sends nothing until the handshake has set open.
        out.push_back(std::move(first));
        resolver.async_resolve(
            host, std::to_string(port),
            [self = shared_from_this()](beast::error_code ec, const tcp::resolver::results_type& found) {
                if (ec || found.empty()) return self->End("resolve: " + ec.message());
                self->Connect(found.begin()->endpoint());
            });
    }

    // From the source address given, if any: each room its own, as machines of their own would be.
    void Connect(const tcp::endpoint& to) {
        // Opened by hand because the bind has to come between open and connect. Port 0 lets the
        // system pick a free local port.
        tcp::socket& socket = beast::get_lowest_layer(ws).socket();
        beast::error_code ec;
        socket.open(to.protocol(), ec);
        if (!ec && !source.empty())
            socket.bind(tcp::endpoint(boost::asio::ip::make_address(source, ec), 0), ec);
        if (ec) return End("bind: " + ec.message());
        socket.async_connect(to, [self = shared_from_this()](beast::error_code error) {
            if (error) return self->End("connect: " + error.message());
            self->Handshake();
        });
    }

    void Handshake() {
        // Without this, small frames could be held back until earlier data is acknowledged, which
        // would lengthen the times measured.
        beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));
        ws.binary(true);
        ws.async_handshake(host + ":" + std::to_string(port), "/kovrel",
                           [self = shared_from_this()](beast::error_code ec) {
                               if (ec) return self->End("handshake: " + ec.message());
                               // Has to be set before Write, which returns at once while open is
                               // false; that call sends whatever was queued since Start.
                               self->open = true;
                               self->Read();
                               self->Write();
                           });
    }

    void Read() {
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->End(ec == websocket::error::closed ? "closed by the relay" : ec.message());
            // Copied out and the buffer emptied before the next read, which would otherwise append
            // its message behind this one.
            std::string message = beast::buffers_to_string(self->buffer.data());
            self->buffer.consume(self->buffer.size());
            if (self->events.message) self->events.message(message);
            if (!self->ended) self->Read();
        });
    }

    void Write() {
        // A WebSocket stream allows one write at a time. Messages sent during a write wait in the
        // queue, and the completion handler calls Write again, so three of them go out one by one
        // in the order given.
        if (!open || writing || out.empty()) return;
        writing = true;
        ws.async_write(boost::asio::buffer(out.front()),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                           self->writing = false;
                           if (ec) return self->End("write: " + ec.message());
                           self->out.pop_front();
                           self->Write();
                       });
    }
};

LoadSocket::LoadSocket(boost::asio::io_context& io, std::string host, unsigned short port, Events events,
                       std::string source)
    : parts_(std::make_shared<Parts>(io, std::move(host), port, std::move(events))) {
    parts_->source = std::move(source);
}

LoadSocket::~LoadSocket() {
    // Dropped first, so that handlers finishing later find no callback into an owner that may be
    // gone.
    parts_->events = {};
    beast::error_code ignored;
    beast::get_lowest_layer(parts_->ws).socket().close(ignored);
}

void LoadSocket::Start(std::string first) {
    parts_->Start(std::move(first));
}

void LoadSocket::Send(std::string message) {
    // After the end messages are dropped silently; before the handshake they wait in the queue.
    if (parts_->ended) return;
    parts_->out.push_back(std::move(message));
    parts_->Write();
}

void LoadSocket::Close() {
    // With no open WebSocket there is no closing handshake to make, so the closed event runs
    // inside this very call. Otherwise it comes later from the event loop.
    if (!parts_->open) return parts_->End("closed");
    parts_->ws.async_close(websocket::close_code::normal,
                           [self = parts_](beast::error_code) { self->End("closed"); });
}

} // namespace kovrel
