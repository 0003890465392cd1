// The desktop's link to its relay against a relay of the test's own on 127.0.0.1 that answers the
// first message only when the test says so, as a relay node still finding a room does (it refuses a
// connection that sends on meanwhile): nothing but the first message goes before the welcome.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netplay/network_game.h"
#include "netplay/websocket_link.h"

namespace kovrel {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// A relay whose welcome waits for the test, and what each connection sent it, in order. Given last
// words, it answers a connection's first message with them and hangs up at once instead.
class HeldRelay {
  public:
    explicit HeldRelay(std::string lastWords = {})
        : lastWords_(std::move(lastWords)), port_(acceptor_.local_endpoint().port()) {
        Accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~HeldRelay() {
        asio::post(io_, [this] {
            acceptor_.close();
            for (Connection& c : connections_) beast::get_lowest_layer(c.ws).close();
        });
        thread_.join();
    }
    HeldRelay(const HeldRelay&) = delete;
    HeldRelay& operator=(const HeldRelay&) = delete;

    unsigned short Port() const { return port_; }

    // Waits (five seconds at most) until connection number n (from 0) has sent count messages.
    bool Heard(std::size_t n, std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return heard_.size() > n && heard_[n].size() >= count; });
    }
    std::vector<std::string> From(std::size_t n) {
        const std::lock_guard lock(mutex_);
        return heard_.size() > n ? heard_[n] : std::vector<std::string>{};
    }
    void Welcome(std::size_t n) {
        asio::post(io_, [this, n] {
            Connection& c = At(n);
            c.ws.async_write(asio::buffer(c.welcome), [](beast::error_code, std::size_t) {});
        });
    }
    void Drop(std::size_t n) {
        asio::post(io_, [this, n] { beast::get_lowest_layer(At(n).ws).close(); });
    }

  private:
    struct Connection {
        explicit Connection(tcp::socket socket) : ws(std::move(socket)) {}
        beast::websocket::stream<beast::tcp_stream> ws;
        beast::flat_buffer buffer;
        std::size_t number = 0;
        std::string welcome = "welcome 1 ABCDEFGHJK 1 -\n";
    };

    Connection& At(std::size_t n) {
        auto c = connections_.begin();
        std::advance(c, static_cast<std::ptrdiff_t>(n));
        return *c;
    }

    void Accept() {
        acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            Connection& c = connections_.emplace_back(std::move(socket));
            c.number = connections_.size() - 1;
            {
                const std::lock_guard lock(mutex_);
                heard_.emplace_back();
            }
            c.ws.binary(true);
            c.ws.async_accept([this, &c](beast::error_code e) {
                if (!e) Read(c);
            });
            Accept();
        });
    }

    void Read(Connection& c) {
        c.ws.async_read(c.buffer, [this, &c](beast::error_code ec, std::size_t) {
            if (ec) return;
            {
                const std::lock_guard lock(mutex_);
                heard_[c.number].push_back(beast::buffers_to_string(c.buffer.cdata()));
            }
            c.buffer.consume(c.buffer.size());
            changed_.notify_all();
            if (lastWords_.empty()) return Read(c);
            c.ws.async_write(asio::buffer(lastWords_),
                             [&c](beast::error_code, std::size_t) { beast::get_lowest_layer(c.ws).close(); });
        });
    }

    asio::io_context io_;
    tcp::acceptor acceptor_{io_, {asio::ip::make_address("127.0.0.1"), 0}};
    std::list<Connection> connections_; // the relay's thread's
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<std::string>> heard_;
    const std::string lastWords_;
    unsigned short port_;
    std::thread thread_;
};

// Waits (five seconds at most) for the link to be up, or down.
bool Becomes(const WebSocketLink& link, bool connected) {
    for (int i = 0; i < 500 && link.Connected() != connected; ++i) std::this_thread::sleep_for(10ms);
    return link.Connected() == connected;
}

bool TakesWelcome(WebSocketLink& link) {
    for (int i = 0; i < 50; ++i) {
        while (const std::optional<std::string> message = link.Take())
            if (message->starts_with("welcome ")) return true;
        link.Wait(100);
    }
    return false;
}

// A speaker plays on once its connection is up and sends its frames: until the game has the welcome
// they go nowhere (the lockstep core sends again at the welcome what the room may lack), on the first
// connection and on one that comes back. What the link sends goes in order: a frame sent before the
// welcome would come before the message sent after it.
TEST(WebSocketLink, SendsNothingButItsFirstMessageBeforeItsWelcome) {
    HeldRelay relay;
    WebSocketLink link({{"127.0.0.1", relay.Port()}});
    std::string reason;
    const std::string back = "back 1 ABCDEFGHJK 0123456789abcdef0123456789abcdef 0";
    ASSERT_TRUE(link.Connect(back, 5000, reason)) << reason;
    for (std::size_t connection = 0; connection < 2; ++connection) {
        SCOPED_TRACE(connection);
        if (connection > 0) { // the relay went: the link is up again on another connection
            relay.Drop(connection - 1);
            ASSERT_TRUE(Becomes(link, false));
            link.Reconnect(back);
            ASSERT_TRUE(Becomes(link, true));
        }
        ASSERT_TRUE(relay.Heard(connection, 1));
        for (int i = 0; i < 12; ++i)
            link.Send("g " + std::to_string(i) + " 0\n. " + std::to_string(i + 1) + "\n");
        relay.Welcome(connection);
        ASSERT_TRUE(TakesWelcome(link));
        link.Send("after the welcome");
        ASSERT_TRUE(relay.Heard(connection, 2));
        EXPECT_EQ(relay.From(connection), (std::vector<std::string>{back, "after the welcome"}));
    }
}

// A relay that refuses the machine says why and hangs up at once: the machine is told the relay's
// reason, which came before the connection went, rather than that the connection went. One that goes
// without a word leaves only that.
TEST(WebSocketLink, TellsTheRelaysReasonBeforeTheConnectionsEnd) {
    const struct {
        std::string lastWords, reason;
    } cases[] = {
        {"bye le relais ne peut pas joindre ses salles : réessayez dans un moment",
         "le relais ne peut pas joindre ses salles : réessayez dans un moment"},
        {"", "la connexion au relais s'est coupée"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        HeldRelay relay(c.lastWords);
        WebSocketLink link({{"127.0.0.1", relay.Port()}});
        std::string reason;
        ASSERT_TRUE(link.Connect("join 1 ABCDEFGHJK desktop alice", 5000, reason)) << reason;
        ASSERT_TRUE(relay.Heard(0, 1));
        if (c.lastWords.empty()) relay.Drop(0);
        ASSERT_TRUE(Becomes(link, false)); // what the relay said waits for the game
        EXPECT_FALSE(AwaitWelcome(link, reason));
        EXPECT_EQ(reason, c.reason);
    }
}

} // namespace
} // namespace kovrel
