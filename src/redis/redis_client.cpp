/*
 * Keeps one Redis connection going through Link, a state machine that the client and the handlers
 * waiting on the event loop own together. Start leads through resolving, connecting and AUTH to
 * Up; from there Send queues commands, Write sends them in batches, and Read feeds the reply
 * parser, from which Deliver matches replies to callbacks purely by order. A failure ends in Drop,
 * which closes the socket, fails the outstanding commands and sets a timer for the next attempt.
 * The generation number ties each handler to its connection, so late ones return without effect.
 * The state has no lock, so calls belong on the loop's thread.
 */
#include "redis/redis_client.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <system_error>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <sys/stat.h>

namespace kovrel {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Splits at the last colon, so the colons of an IPv6 host stay in the host: "[::1]:6379" gives
// host "::1" and port 6379. On failure settings is left untouched.
bool ParseRedisAddress(std::string_view text, RedisSettings& settings, std::string& error) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        error = "expected HOST:PORT, got \"" + std::string(text) + "\"";
        return false;
    }
    std::string_view host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string_view digits = text.substr(colon + 1);
    unsigned port = 0;
    for (const char c : digits) {
        // The range test comes before the multiplication, so port reaches 655359 at most and
        // cannot overflow, however many digits follow.
        if (c < '0' || c > '9' || port > 65535) break;
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    // The loop also stops at a character that is no digit, leaving a plausible number behind
    // ("63x9" leaves 63), so the digits are checked again as text. More than five are refused even
    // when zeros lead: "006379".
    if (digits.empty() || digits.size() > 5 || port == 0 || port > 65535 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        error = "bad port in \"" + std::string(text) + "\"";
        return false;
    }
    settings.host = host;
    settings.port = static_cast<std::uint16_t>(port);
    return true;
}

bool LoadRedisPassword(const std::string& passwordFile, RedisSettings& settings, std::string& error) {
    if (passwordFile.empty()) {
        // An unset variable is no error: the password already in settings stays.
        if (const char* value = std::getenv(RedisPasswordVariable)) settings.password = value;
        return true;
    }
    struct stat info {};
    if (::stat(passwordFile.c_str(), &info) != 0) {
        error = "cannot read the password file " + passwordFile;
        return false;
    }
    // Only the read bit for others is tested; a file its group can read is accepted.
    if ((info.st_mode & S_IROTH) != 0) {
        error = "the password file " + passwordFile + " is readable by every user: chmod o-r it";
        return false;
    }
    std::ifstream file(passwordFile);
    std::string line;
    // An empty file fails here, while an empty first line passes and gives an empty password,
    // which means no AUTH.
    if (!file || !std::getline(file, line)) {
        error = "cannot read the password file " + passwordFile;
        return false;
    }
    // getline removes only the line feed, so a file with CRLF line ends would otherwise add a
    // carriage return to the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    settings.password = line;
    return true;
}

// Every pending handler holds a shared pointer to the Link, so it outlives the RedisClient until
// the cancelled handlers have run.
struct RedisClient::Link : std::enable_shared_from_this<Link> {
    enum class State { Idle, Connecting, Authenticating, Up, Waiting, Stopped };

    asio::io_context& io;
    RedisSettings settings;
    tcp::resolver resolver{io};
    tcp::socket socket{io};
    asio::steady_timer retryTimer{io};
    asio::steady_timer deadlineTimer{io};
    State state = State::Idle;
    unsigned generation = 0; // a new connection ignores what the old one's handlers report
    // Counts the calls of Stop, so that a failure posted by Send before a Stop can tell that it is
    // no longer wanted, even after a new Start.
    unsigned stops = 0;
    // The last wait before a retry; 0 makes the next Drop begin again at retryFirstMs.
    int retryMs = 0;
    bool downReported = false;

    std::string queued;  // commands not yet written
    // async_write reads from this string until it completes, so new commands gather in queued
    // meanwhile.
    std::string writing; // the write in progress
    bool writeScheduled = false;
    std::deque<Done> outstanding; // one callback a command written or queued, in order
    std::size_t internal = 0;     // of outstanding, the first ones are AUTH's, not the caller's
    RespReader reader;
    std::array<char, 64 * 1024> readBuffer{};
    // When the last whole reply was handed over, or a command was queued with none outstanding;
    // the reply deadline counts from here.
    Clock::time_point lastProgress;

    std::function<void()> onUp;
    std::function<void(const std::string&)> onDown;

    Link(asio::io_context& context, RedisSettings s) : io(context), settings(std::move(s)) {}

    void Connect() {
        state = State::Connecting;
        const unsigned mine = ++generation;
        resolver.async_resolve(settings.host, std::to_string(settings.port),
                               [self = shared_from_this(), mine](boost::system::error_code ec,
                                                                 const tcp::resolver::results_type& found) {
                                   // Tested before ec: a cancelled resolve reports an error too,
                                   // and acting on it would drop the connection that replaced this
                                   // one.
                                   if (mine != self->generation) return;
                                   if (ec)
                                       return self->Drop("cannot resolve " + self->settings.host + ": " +
                                                         ec.message());
                                   self->ConnectTo(found, mine);
                               });
    }

    void ConnectTo(const tcp::resolver::results_type& found, unsigned mine) {
        asio::async_connect(
            socket, found,
            [self = shared_from_this(), mine](boost::system::error_code ec, const tcp::endpoint&) {
                if (mine != self->generation) return;
                if (ec) return self->Drop(ec.message());
                boost::system::error_code ignored;
                // Without this, small commands could be held back by the system to be merged. The
                // connection works either way, so an error is ignored.
                self->socket.set_option(tcp::no_delay(true), ignored);
                self->Authenticate();
                self->Read(mine);
                self->WatchDeadline(mine);
            });
    }

    // AUTH goes through Queue directly, since Send refuses commands until the state is Up. That
    // also makes it the first command on the connection.
    void Authenticate() {
        if (settings.password.empty()) return BecomeUp();
        state = State::Authenticating;
        std::vector<std::string> auth{"AUTH"};
        if (!settings.user.empty()) auth.push_back(settings.user);
        auth.push_back(settings.password);
        ++internal;
        Queue(auth, [self = shared_from_this()](const RedisReply& reply) {
            if (reply.IsError()) return self->Drop("AUTH refused: " + reply.text);
            self->BecomeUp();
        });
    }

    void BecomeUp() {
        // The state changes before onUp runs, so commands the handler sends are accepted.
        state = State::Up;
        retryMs = 0;
        downReported = false;
        if (onUp) onUp();
    }

    // The callback is pushed in the same order as the command's bytes; Deliver depends on that to
    // pair them.
    void Queue(const std::vector<std::string>& command, Done done) {
        AppendCommand(queued, command);
        // Idle time must not count as waiting: after an hour without commands the first new one
        // would otherwise look overdue at once.
        if (outstanding.empty()) lastProgress = Clock::now();
        outstanding.push_back(std::move(done));
        // Written on the next turn of the loop, with every command sent until then.
        if (writing.empty() && !writeScheduled) {
            writeScheduled = true;
            // During a write nothing is posted, because the write's completion picks up whatever
            // was queued.
            asio::post(io, [self = shared_from_this(), mine = generation] {
                // Close has already cleared writeScheduled; an outdated handler must not clear the
                // flag of the new connection.
                if (mine != self->generation) return;
                self->writeScheduled = false;
                if (self->writing.empty()) self->Write(mine);
            });
        }
    }

    void Write(unsigned mine) {
        if (queued.empty() || state == State::Connecting) return;
        writing.swap(queued);
        asio::async_write(socket, asio::buffer(writing),
                          [self = shared_from_this(), mine](boost::system::error_code ec, std::size_t) {
                              if (mine != self->generation) return;
                              self->writing.clear();
                              if (ec) return self->Drop(ec.message());
                              // Sends what was queued during this write, and ends the chain when
                              // there is nothing.
                              self->Write(mine);
                          });
    }

    void Read(unsigned mine) {
        socket.async_read_some(asio::buffer(readBuffer), [self = shared_from_this(), mine](
                                                             boost::system::error_code ec, std::size_t size) {
            if (mine != self->generation) return;
            if (ec) return self->Drop(ec == asio::error::eof ? "closed by the server" : ec.message());
            self->reader.Feed(std::string_view(self->readBuffer.data(), size));
            // After a change of connection this chain of reads ends here; the new connection
            // starts its own.
            if (!self->Deliver(mine)) return;
            self->Read(mine);
        });
    }

    // Hands every whole reply to its command's callback; false when the connection went meanwhile.
    bool Deliver(unsigned mine) {
        // One read may bring several replies or only part of one, so this goes on until the reader
        // has no whole reply left.
        for (;;) {
            std::optional<RedisReply> reply;
            try {
                reply = reader.Next();
            } catch (const RedisProtocolError& error) {
                Drop(std::string("unreadable reply: ") + error.what());
                return false;
            }
            if (!reply) return true;
            if (outstanding.empty()) {
                Drop("a reply to no command");
                return false;
            }
            // Taken out of the queue before it is called, since the callback may send, or stop the
            // client, and so change the queue.
            Done done = std::move(outstanding.front());
            outstanding.pop_front();
            if (internal > 0) --internal;
            lastProgress = Clock::now();
            if (done) done(std::move(*reply));
            // The callback may have closed the connection, which also replaced the reader, so
            // nothing more of the old input may be handed out.
            if (mine != generation) return false;
        }
    }

    // Looks four times per deadline, but no more often than every 10 ms. With 3000 ms it checks
    // every 750 ms, so a silent server is noticed after roughly 3000 to 3750 ms.
    void WatchDeadline(unsigned mine) {
        deadlineTimer.expires_after(std::chrono::milliseconds(std::max(settings.replyDeadlineMs / 4, 10)));
        deadlineTimer.async_wait([self = shared_from_this(), mine](boost::system::error_code ec) {
            if (ec || mine != self->generation) return;
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - self->lastProgress);
            if (!self->outstanding.empty() && waited.count() >= self->settings.replyDeadlineMs)
                return self->Drop("no reply for " + std::to_string(waited.count()) + " ms");
            self->WatchDeadline(mine);
        });
    }

    // Closes the connection, fails what was outstanding, and tries again after a while.
    void Drop(const std::string& why) {
        const bool wasStopped = state == State::Stopped;
        // Close raises the generation, so the retry timer below must capture it afterwards.
        Close();
        if (wasStopped) return;
        const bool report = !downReported;
        downReported = true;
        state = State::Waiting;
        // With the default settings successive drops wait 50, 100, 200, 400, 800 and then 1000 ms,
        // until BecomeUp resets the wait.
        retryMs = retryMs == 0 ? settings.retryFirstMs : std::min(retryMs * 2, settings.retryLastMs);
        retryTimer.expires_after(std::chrono::milliseconds(retryMs));
        retryTimer.async_wait([self = shared_from_this(), mine = generation](boost::system::error_code ec) {
            if (ec || mine != self->generation || self->state != State::Waiting) return;
            self->Connect();
        });
        // Moved aside first, because the callbacks may send again or stop the client. The state is
        // already Waiting, so a command they send fails through the loop instead of joining this
        // queue.
        std::deque<Done> failed;
        failed.swap(outstanding);
        internal = 0;
        if (report && onDown)
            onDown("redis " + settings.host + ":" + std::to_string(settings.port) + ": " + why);
        for (Done& done : failed)
            if (done) done(RedisFailure("connection lost: " + why));
    }

    // Leaves outstanding alone: Drop fails those commands, Stop discards them. Cancelled handlers
    // still run later, and the raised generation is what silences them.
    void Close() {
        ++generation;
        boost::system::error_code ignored;
        resolver.cancel();
        socket.close(ignored);
        deadlineTimer.cancel();
        queued.clear();
        writing.clear();
        writeScheduled = false;
        // Half a reply from the old connection would corrupt the first reply of the next.
        reader = RespReader();
    }

    void Stop() {
        Close();
        retryTimer.cancel();
        state = State::Stopped;
        ++stops;
        outstanding.clear();
        internal = 0;
    }
};

RedisClient::RedisClient(asio::io_context& io, RedisSettings settings)
    : link_(std::make_shared<Link>(io, std::move(settings))) {}

RedisClient::~RedisClient() {
    try {
        link_->Stop();
    } catch (...) { // closing what is already gone: nothing left to do
    }
}

void RedisClient::Start() {
    // While connecting, up or waiting to retry this does nothing, so a second Start opens no
    // second connection.
    if (link_->state == Link::State::Idle || link_->state == Link::State::Stopped) link_->Connect();
}

void RedisClient::Stop() {
    link_->Stop();
}

bool RedisClient::Up() const {
    return link_->state == Link::State::Up;
}

std::size_t RedisClient::Outstanding() const {
    // AUTH sits at the front of the queue and is counted in internal, so the difference is the
    // caller's own commands.
    return link_->outstanding.size() - link_->internal;
}

void RedisClient::Send(const std::vector<std::string>& command, Done done) {
    if (link_->state != Link::State::Up) {
        // Not called once the client is stopped: whoever sent it may be gone by then.
        if (done)
            asio::post(link_->io, [link = link_, stops = link_->stops, done = std::move(done)] {
                if (stops == link->stops) done(RedisFailure("redis is down"));
            });
        return;
    }
    link_->Queue(command, std::move(done));
}

void RedisClient::OnUp(std::function<void()> handler) {
    link_->onUp = std::move(handler);
}

void RedisClient::OnDown(std::function<void(const std::string&)> handler) {
    link_->onDown = std::move(handler);
}

} // namespace kovrel
