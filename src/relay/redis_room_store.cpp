#include "relay/redis_room_store.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "redis/redis_streams.h"

namespace kovrel {

// A room's keys share one hash tag, so that a script may touch them all on a cluster too.
std::string RoomHeaderKey(std::string_view code) {
    return "kovrel:{" + std::string(code) + "}:header";
}
std::string RoomLogKey(std::string_view code) {
    return "kovrel:{" + std::string(code) + "}:log";
}
std::string RoomHolderKey(std::string_view code) {
    return "kovrel:{" + std::string(code) + "}:holder";
}

namespace {

// Holds the room for this node unless another holds it, and keeps its keys for a while: 1 when the
// room is this node's now, 0 when it is another's.
constexpr const char* HoldScript = R"(
local holder = redis.call('GET', KEYS[1])
if holder and holder ~= ARGV[1] then return 0 end
redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2])
redis.call('PEXPIRE', KEYS[2], ARGV[3])
redis.call('PEXPIRE', KEYS[3], ARGV[3])
return 1
)";

// Lets go of the room if this node holds it; with ARGV[2] = "all", its header and log go too.
constexpr const char* LetGoScript = R"(
if redis.call('GET', KEYS[1]) ~= ARGV[1] then return 0 end
if ARGV[2] == 'all' then return redis.call('DEL', KEYS[1], KEYS[2], KEYS[3]) end
return redis.call('DEL', KEYS[1])
)";

// Position p of a log is the stream entry 0-(p + 1): ids must be above 0-0.
std::string EntryId(std::uint64_t position) {
    return "0-" + std::to_string(position + 1);
}

// The position of a stream entry of a log, or nothing when its id is not one.
std::optional<std::uint64_t> EntryPosition(const std::string& id) {
    std::uint64_t ms = 0, seq = 0;
    if (!ParseStreamId(id, ms, seq) || ms != 0 || seq == 0) return std::nullopt;
    return seq - 1;
}

std::string NewNodeId() {
    std::random_device random;
    std::string id;
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) id += digits[random() % 16];
    return id;
}

} // namespace

struct RedisRoomStore::Timer {
    boost::asio::steady_timer timer;
    explicit Timer(boost::asio::io_context& io) : timer(io) {}
};

struct RedisRoomStore::Room {
    std::uint64_t stored = 0; // items Redis has taken
    std::uint64_t sent = 0;   // items sent to Redis, taken or not yet answered
    bool syncing = true;      // being adopted or written again after an outage: appends wait
    unsigned round = 0;       // replies to an earlier round of writes are left alone
};

RedisRoomStore::RedisRoomStore(boost::asio::io_context& io, const RedisSettings& settings, Events events,
                               RedisRoomTimes times)
    : client_(io, settings), events_(std::move(events)), times_(times), node_(NewNodeId()),
      renewal_(std::make_unique<Timer>(io)) {
    const std::string where = "redis " + settings.host + ":" + std::to_string(settings.port);
    client_.OnDown([this](const std::string& why) {
        for (auto& [code, room] : rooms_) room->sent = room->stored;
        wasDown_ = true;
        if (events_.say) events_.say(why + ": new rooms refused, rooms held here go on in memory");
    });
    client_.OnUp([this, where] {
        if (events_.say && !rooms_.empty())
            events_.say(where + ": up, writing " + std::to_string(rooms_.size()) + " rooms again");
        else if (events_.say)
            events_.say(where + (wasDown_ ? ": up again, rooms taken again" : ": up, rooms taken"));
        wasDown_ = false;
        for (auto& [code, room] : rooms_) Resync(code);
    });
}

RedisRoomStore::~RedisRoomStore() = default;

void RedisRoomStore::Start() {
    client_.Start();
    Renew();
}

bool RedisRoomStore::Up() const {
    return client_.Up();
}

RedisRoomStore::Room* RedisRoomStore::Held(std::string_view code) {
    const auto found = rooms_.find(code);
    return found == rooms_.end() ? nullptr : found->second.get();
}

namespace {

std::vector<std::string> HoldCommand(std::string_view code, const std::string& node,
                                     const RedisRoomTimes& times) {
    return {"EVAL",
            HoldScript,
            "3",
            RoomHolderKey(code),
            RoomHeaderKey(code),
            RoomLogKey(code),
            node,
            std::to_string(times.holdMs),
            std::to_string(times.keepMs)};
}

std::vector<std::string> LetGoCommand(std::string_view code, const std::string& node, bool all) {
    return {"EVAL", LetGoScript,           "3", RoomHolderKey(code), RoomHeaderKey(code), RoomLogKey(code),
            node,   all ? "all" : "holder"};
}

} // namespace

bool RedisRoomStore::Create(std::string_view code, std::string_view header) {
    if (Held(code) != nullptr || !memory_.Create(code, header)) return false;
    const std::string key(code);
    rooms_.emplace(key, std::make_unique<Room>());
    if (!client_.Up()) return true; // written once Redis is back
    // The code is drawn at random from 8 x 10^14: one already in Redis means another node drew it.
    client_.Send({"SET", RoomHeaderKey(code), std::string(header), "NX", "PX", std::to_string(times_.keepMs)},
                 [this, key](const RedisReply& reply) {
                     if (reply.IsNil()) Lose(key);
                 });
    client_.Send(HoldCommand(code, node_, times_), [this, key](const RedisReply& reply) {
        Room* room = Held(key);
        if (room == nullptr) return;
        if (reply.type == RedisType::Integer && reply.integer == 0) return Lose(key);
        if (reply.IsError()) return; // down: written again once Redis is back
        room->syncing = false;
        Flush(key);
    });
    return true;
}

std::optional<std::string> RedisRoomStore::Header(std::string_view code) {
    return memory_.Header(code);
}

std::uint64_t RedisRoomStore::Append(std::string_view code, std::string_view item) {
    const std::uint64_t position = memory_.Append(code, item);
    if (Held(code) != nullptr) Flush(std::string(code));
    return position;
}

std::vector<std::string> RedisRoomStore::Read(std::string_view code, std::uint64_t from, std::size_t count) {
    return memory_.Read(code, from, count);
}

std::uint64_t RedisRoomStore::Length(std::string_view code) {
    return memory_.Length(code);
}

void RedisRoomStore::Remove(std::string_view code) {
    memory_.Remove(code);
    const auto found = rooms_.find(code);
    if (found == rooms_.end()) return;
    rooms_.erase(found);
    client_.Send(LetGoCommand(code, node_, true));
}

// Sends the items Redis does not have yet, each under its position's id.
void RedisRoomStore::Flush(const std::string& code) {
    Room* room = Held(code);
    if (room == nullptr || room->syncing || !client_.Up()) return;
    const std::uint64_t length = memory_.Length(code);
    if (room->sent >= length) return;
    const std::vector<std::string> items = memory_.Read(code, room->sent, length - room->sent);
    for (const std::string& item : items) {
        const std::uint64_t position = room->sent++;
        client_.Send({"XADD", RoomLogKey(code), EntryId(position), "i", item},
                     [this, code, position, round = room->round](const RedisReply& reply) {
                         Room* held = Held(code);
                         if (held == nullptr || held->round != round) return;
                         if (reply.type == RedisType::Bulk) {
                             held->stored = std::max(held->stored, position + 1);
                         } else if (reply.IsError() && reply.text.rfind("ERR", 0) == 0) {
                             Lose(code); // the position is taken: another node wrote this log
                         }
                     });
    }
}

// After an outage: holds the room again and writes what Redis lacks, which is everything when it came
// back empty. Entries of this node's that reached Redis before the outage are checked, not sent again.
void RedisRoomStore::Resync(const std::string& code) {
    Room* room = Held(code);
    if (room == nullptr) return;
    room->syncing = true;
    const unsigned round = ++room->round;
    client_.Send(HoldCommand(code, node_, times_), [this, code](const RedisReply& reply) {
        if (reply.type == RedisType::Integer && reply.integer == 0) Lose(code);
    });
    client_.Send(
        {"SET", RoomHeaderKey(code), *memory_.Header(code), "NX", "PX", std::to_string(times_.keepMs)});
    client_.Send({"XRANGE", RoomLogKey(code), EntryId(room->stored), "+"}, [this, code,
                                                                            round](const RedisReply& reply) {
        Room* held = Held(code);
        std::vector<StreamEntry> entries;
        if (held == nullptr || held->round != round || !ReadStreamEntries(reply, entries)) return;
        const std::uint64_t length = memory_.Length(code);
        std::uint64_t position = held->stored;
        for (const StreamEntry& entry : entries) {
            const std::optional<std::uint64_t> at = EntryPosition(entry.id);
            const std::string* item = StreamField(entry, "i");
            if (at != position || position >= length || item == nullptr ||
                memory_.Read(code, position, 1).front() != *item)
                return Lose(code);
            ++position;
        }
        if (entries.empty()) {
            // Redis came back without what it had taken: write it all again unless it still has it.
            held->stored = 0;
            client_.Send({"XLEN", RoomLogKey(code)}, [this, code, round](const RedisReply& count) {
                Room* again = Held(code);
                if (again == nullptr || again->round != round || count.type != RedisType::Integer) return;
                again->stored = again->sent =
                    std::min(static_cast<std::uint64_t>(count.integer), memory_.Length(code));
                again->syncing = false;
                Flush(code);
            });
            return;
        }
        held->stored = held->sent = position;
        held->syncing = false;
        Flush(code);
    });
}

void RedisRoomStore::Renew() {
    if (client_.Up())
        for (const auto& [code, room] : rooms_) {
            client_.Send(HoldCommand(code, node_, times_), [this, key = code](const RedisReply& reply) {
                if (reply.type == RedisType::Integer && reply.integer == 0) Lose(key);
            });
        }
    renewal_->timer.expires_after(std::chrono::milliseconds(times_.renewMs));
    renewal_->timer.async_wait([this, alive = std::weak_ptr<bool>(alive_)](boost::system::error_code ec) {
        if (!ec && !alive.expired()) Renew();
    });
}

void RedisRoomStore::Lose(const std::string& code) {
    if (rooms_.erase(code) == 0) return;
    const bool known = memory_.Header(code).has_value(); // not a room still being adopted
    memory_.Remove(code);
    if (!known) return;
    if (events_.say) events_.say("room " + code + " is held by another node now");
    if (events_.lost) events_.lost(code);
}

struct RedisRoomStore::Adopting {
    std::string code;
    std::function<void(Adoption)> done;
    bool finished = false;
    std::string header;
    std::vector<std::string> items;

    void Finish(Adoption result) {
        if (finished) return;
        finished = true;
        done(result);
    }
};

void RedisRoomStore::Adopt(const std::string& code, std::function<void(Adoption)> done) {
    if (Held(code) != nullptr) return done(Adoption::Taken);
    if (!client_.Up()) return done(Adoption::Down);
    auto adopting = std::make_shared<Adopting>();
    adopting->code = code;
    adopting->done = std::move(done);
    client_.Send({"INFO", "server"}, [this, adopting](const RedisReply& reply) {
        const std::size_t at = reply.text.find("uptime_in_seconds:");
        if (reply.type != RedisType::Bulk || at == std::string::npos) return adopting->Finish(Adoption::Down);
        const long long uptime = std::atoll(reply.text.c_str() + at + 18);
        if (uptime * 1000 < times_.comebackMs) return adopting->Finish(Adoption::Later);
        Hold(adopting);
    });
}

void RedisRoomStore::Hold(const std::shared_ptr<Adopting>& adopting) {
    const std::string& code = adopting->code;
    client_.Send(HoldCommand(code, node_, times_), [this, adopting](const RedisReply& reply) {
        if (reply.IsError()) return adopting->Finish(Adoption::Down);
        if (reply.integer == 0) return adopting->Finish(Adoption::HeldElsewhere);
        rooms_.emplace(adopting->code, std::make_unique<Room>()); // renewed from now on, not readable yet
    });
    // Pipelined behind the hold, and of use only if it held.
    client_.Send({"GET", RoomHeaderKey(code)}, [this, adopting](const RedisReply& reply) {
        if (adopting->finished) return;
        if (Held(adopting->code) == nullptr) return adopting->Finish(Adoption::HeldElsewhere);
        if (reply.type != RedisType::Bulk) {
            rooms_.erase(adopting->code);
            if (reply.IsError()) return adopting->Finish(Adoption::Down);
            client_.Send(LetGoCommand(adopting->code, node_, false));
            return adopting->Finish(Adoption::Unknown);
        }
        adopting->header = reply.text;
        ReadLog(adopting, "-");
    });
}

// Reads an adopted room's log in pieces, each from the entry after the last one read, and makes the
// room readable once the whole log is in.
void RedisRoomStore::ReadLog(const std::shared_ptr<Adopting>& adopting, const std::string& from) {
    constexpr int piece = 4096;
    const std::string& code = adopting->code;
    client_.Send({"XRANGE", RoomLogKey(code), from, "+", "COUNT", std::to_string(piece)},
                 [this, adopting](const RedisReply& reply) {
                     const std::string& key = adopting->code;
                     Room* room = Held(key);
                     if (room == nullptr) return adopting->Finish(Adoption::HeldElsewhere);
                     std::vector<StreamEntry> entries;
                     if (!ReadStreamEntries(reply, entries)) {
                         rooms_.erase(key);
                         return adopting->Finish(Adoption::Down);
                     }
                     for (const StreamEntry& entry : entries) {
                         const std::string* item = StreamField(entry, "i");
                         if (EntryPosition(entry.id) != adopting->items.size() || item == nullptr) {
                             rooms_.erase(key); // not a log that a relay wrote
                             client_.Send(LetGoCommand(key, node_, false));
                             return adopting->Finish(Adoption::Unknown);
                         }
                         adopting->items.push_back(*item);
                     }
                     if (entries.size() == piece) return ReadLog(adopting, "(" + entries.back().id);
                     memory_.Create(key, adopting->header);
                     for (const std::string& item : adopting->items) memory_.Append(key, item);
                     room->stored = room->sent = adopting->items.size();
                     room->syncing = false;
                     adopting->Finish(Adoption::Taken);
                 });
}

void RedisRoomStore::Holder(const std::string& code, std::function<void(std::optional<std::string>)> done) {
    client_.Send({"GET", RoomHolderKey(code)}, [done = std::move(done)](const RedisReply& reply) {
        if (reply.IsError()) return done(std::nullopt);
        done(reply.type == RedisType::Bulk ? reply.text : std::string());
    });
}

void RedisRoomStore::Release(const std::function<void()>& done) {
    if (!client_.Up() || rooms_.empty()) return done();
    // A room being written again after an outage is let go of once Redis has all of it.
    for (const auto& [code, room] : rooms_)
        if (room->syncing) {
            renewal_->timer.expires_after(std::chrono::milliseconds(10));
            renewal_->timer.async_wait(
                [this, done, alive = std::weak_ptr<bool>(alive_)](boost::system::error_code ec) {
                    if (!ec && !alive.expired()) Release(done);
                });
            return;
        }
    // Replies come in order: the last let-go answered means every append before it was taken.
    std::vector<std::string> codes;
    for (const auto& [code, room] : rooms_) codes.push_back(code);
    for (const std::string& code : codes) Flush(code);
    auto left = std::make_shared<std::size_t>(codes.size());
    for (const std::string& code : codes)
        client_.Send(LetGoCommand(code, node_, false), [left, done](const RedisReply&) {
            if (--*left == 0) done();
        });
    rooms_.clear();
}

std::uint64_t RedisRoomStore::Pending() {
    std::uint64_t pending = 0;
    for (const auto& [code, room] : rooms_) pending += memory_.Length(code) - room->stored;
    return pending;
}

} // namespace kovrel
