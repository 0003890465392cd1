// Everything of the desktop's link that is built on Boost.Beast (it compiles slowly: nothing else
// includes it): one io_context on the link's own thread.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "net/frames.h"
#include "netplay/websocket_link.h"

namespace kovrel {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// What the relay sends may be larger than what it takes (a catching-up machine gets the log in big
// messages).
constexpr std::size_t MaxIncoming = 4 << 20;
constexpr auto ConnectTime = std::chrono::seconds(5);

} // namespace

std::optional<RelayAddress> ReadRelayAddress(std::string_view text, unsigned short defaultPort,
                                             bool listening) {
    RelayAddress address{std::string(text), defaultPort};
    std::size_t colon = std::string_view::npos;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        address.host = std::string(text.substr(1, close - 1));
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') return std::nullopt;
            colon = close + 1;
        }
    } else if (text.find(':') == text.rfind(':')) {
        colon = text.find(':');
        address.host = std::string(text.substr(0, colon));
    }
    if (colon != std::string_view::npos) {
        const auto port = ReadWhole(text.substr(colon + 1), listening ? 0 : 1, 65535);
        if (!port) return std::nullopt;
        address.port = static_cast<unsigned short>(*port);
    }
    if (address.host.empty() || address.host.find_first_of(" /?#@") != std::string::npos) return std::nullopt;
    return address;
}

struct WebSocketLink::Parts {
    Parts(std::vector<RelayAddress> given, std::function<void()> onWake)
        : relays(std::move(given)), wake(std::move(onWake)) {}

    // ---- On the link's thread ----

    void Start(const std::string& firstMessage) {
        first = firstMessage;
        Retire();
        tries = 0;
        Attempt();
    }

    // What the connection before started ends without a word.
    void Retire() {
        ++generation;
        if (ws) {
            beast::error_code ignored;
            beast::get_lowest_layer(*ws).socket().close(ignored);
        }
        retired.push_back({std::move(ws), std::move(writes), std::move(buffer)});
        ws.reset();
        buffer = beast::flat_buffer();
        writes.clear();
        writing = false;
    }

    // The next relay of the list, after the one connected last: a relay that does not take the
    // connection gives way to the next at once, until each was tried.
    void Attempt() {
        const RelayAddress& relay = relays[next++ % relays.size()];
        ++tries;
        heard = false;
        resolver.async_resolve(
            relay.host, std::to_string(relay.port),
            [this, relay, g = generation](beast::error_code ec, const tcp::resolver::results_type& found) {
                if (g != generation) return;
                if (ec) return Refused();
                ws.emplace(io);
                beast::get_lowest_layer(*ws).expires_after(ConnectTime);
                beast::get_lowest_layer(*ws).async_connect(
                    found, [this, relay, g](beast::error_code e, const tcp::endpoint&) {
                        if (g != generation) return;
                        if (e) return Refused();
                        Handshake(relay);
                    });
            });
    }

    // A relay that ends the connection before it says a word (a node that is stopping) refuses it too.
    void Refused() {
        if (tries >= relays.size()) return Lost();
        SetConnected(false);
        Retire();
        Attempt();
    }

    // Woken when it changes, so that the game sees at once that the connection is lost or back.
    void SetConnected(bool now) {
        {
            const std::lock_guard lock(mutex);
            if (connected == now) return;
            connected = now;
            if (now) failed = false;
        }
        Woken();
    }

    void Handshake(const RelayAddress& relay) {
        beast::get_lowest_layer(*ws).expires_never();
        beast::error_code ignored; // frames are small and each is awaited: none waits for the next
        beast::get_lowest_layer(*ws).socket().set_option(tcp::no_delay(true), ignored);
        websocket::stream_base::timeout timeouts =
            websocket::stream_base::timeout::suggested(beast::role_type::client);
        timeouts.idle_timeout = std::chrono::seconds(30);
        timeouts.keep_alive_pings = true;
        ws->set_option(timeouts);
        ws->read_message_max(MaxIncoming);
        ws->binary(true);
        ws->async_handshake(relay.host + ":" + std::to_string(relay.port), "/kovrel",
                            [this, g = generation](beast::error_code ec) {
                                if (g != generation) return;
                                if (ec) return Refused();
                                Write(first);
                                Read();
                                SetConnected(true);
                            });
    }

    void Read() {
        ws->async_read(buffer, [this, g = generation](beast::error_code ec, std::size_t) {
            if (g != generation) return;
            if (ec) return heard ? Lost() : Refused();
            heard = true;
            {
                const std::lock_guard lock(mutex);
                incoming.push_back({beast::buffers_to_string(buffer.cdata()), g});
                answered = true;
            }
            buffer.consume(buffer.size());
            Woken();
            Read();
        });
    }

    // What the game sends goes only once it has this connection's welcome: a relay still finding the
    // room of a machine come back (a node taking the room over) refuses one that sends on meanwhile.
    // The lockstep core sends again at the welcome what the room may not have got.
    void Send(std::string message) {
        {
            const std::lock_guard lock(mutex);
            if (welcomed != generation) return;
        }
        Write(std::move(message));
    }

    void Write(std::string message) {
        if (!ws) return;
        writes.push_back(std::move(message));
        if (!writing) WriteNext();
    }

    void WriteNext() {
        writing = true;
        ws->async_write(net::buffer(writes.front()),
                        [this, g = generation](beast::error_code ec, std::size_t) {
                            if (g != generation) return;
                            writes.pop_front();
                            writing = false;
                            if (ec) return Lost();
                            if (!writes.empty()) WriteNext();
                        });
    }

    void Lost() {
        {
            const std::lock_guard lock(mutex);
            connected = false;
            failed = true;
        }
        beast::error_code ignored;
        if (ws) beast::get_lowest_layer(*ws).socket().close(ignored);
        Woken();
    }

    void Woken() {
        changed.notify_all();
        if (wake) wake();
    }

    std::vector<RelayAddress> relays;
    std::function<void()> wake;
    std::size_t next = 0;  // the relay tried next
    std::size_t tries = 0; // relays tried since the connection was asked for
    bool heard = false;    // the relay connected to has said something
    std::uint64_t generation = 0;
    net::io_context io{1};
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work{io.get_executor()};
    tcp::resolver resolver{io};
    // The connections before, and what they were writing: their handlers may still come. They go
    // before the io_context, whose services they use as they end.
    struct Retired {
        std::optional<websocket::stream<beast::tcp_stream>> ws;
        std::deque<std::string> writes;
        beast::flat_buffer buffer;
    };
    std::vector<Retired> retired;
    std::optional<websocket::stream<beast::tcp_stream>> ws;
    beast::flat_buffer buffer;
    std::deque<std::string> writes;
    bool writing = false;
    std::string first;

    // ---- Shared with the game's thread ----
    struct Incoming {
        std::string message;
        std::uint64_t connection = 0; // its generation
    };
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Incoming> incoming;
    std::uint64_t welcomed = 0; // the connection whose welcome the game has taken
    bool connected = false;
    bool failed = false;
    bool answered = false; // the connection asked for last has given a message
    std::thread thread;
};

WebSocketLink::WebSocketLink(std::vector<RelayAddress> relays, std::function<void()> wake,
                             std::function<void(unsigned milliseconds)> wait)
    : parts_(std::make_unique<Parts>(std::move(relays), std::move(wake))), wait_(std::move(wait)) {
    parts_->thread = std::thread([parts = parts_.get()] { parts->io.run(); });
}

WebSocketLink::~WebSocketLink() {
    net::post(parts_->io, [parts = parts_.get()] {
        beast::error_code ignored;
        if (parts->ws) beast::get_lowest_layer(*parts->ws).socket().close(ignored);
        parts->work.reset();
        parts->io.stop();
    });
    parts_->thread.join();
}

bool WebSocketLink::Connect(const std::string& first, unsigned timeout, std::string& reason) {
    Reconnect(first);
    std::unique_lock lock(parts_->mutex);
    const bool done = parts_->changed.wait_for(lock, std::chrono::milliseconds(timeout),
                                               [this] { return parts_->connected || parts_->failed; });
    // A relay that answered and hung up at once (a refusal, its reason said) was reached: its answer
    // waits to be taken.
    if (parts_->connected || parts_->answered) return true;
    reason = done ? "le relais ne répond pas" : "le relais ne répond pas à temps";
    return false;
}

void WebSocketLink::Send(std::string message) {
    net::post(parts_->io, [parts = parts_.get(), message = std::move(message)]() mutable {
        parts->Send(std::move(message));
    });
}

std::optional<std::string> WebSocketLink::Take() {
    const std::lock_guard lock(parts_->mutex);
    if (parts_->incoming.empty()) return std::nullopt;
    Parts::Incoming next = std::move(parts_->incoming.front());
    parts_->incoming.pop_front();
    if (next.message.starts_with("welcome ")) parts_->welcomed = next.connection;
    return std::move(next.message);
}

void WebSocketLink::Wait(unsigned milliseconds) {
    if (wait_) {
        {
            const std::lock_guard lock(parts_->mutex);
            if (!parts_->incoming.empty()) return;
        }
        wait_(milliseconds);
        return;
    }
    std::unique_lock lock(parts_->mutex);
    parts_->changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [this] { return !parts_->incoming.empty(); });
}

bool WebSocketLink::Connected() const {
    const std::lock_guard lock(parts_->mutex);
    return parts_->connected;
}

void WebSocketLink::Reconnect(const std::string& first) {
    {
        const std::lock_guard lock(parts_->mutex);
        parts_->connected = false;
        parts_->failed = false;
        parts_->answered = false;
    }
    net::post(parts_->io, [parts = parts_.get(), first] { parts->Start(first); });
}

} // namespace kovrel
