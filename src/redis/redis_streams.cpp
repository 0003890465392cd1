/*
 * Reads the nested arrays of stream replies into entries and batches, and follows a changing set
 * of streams with one blocking XREAD at a time. The tail connection spends its time blocked in
 * that read, so a second one, control, is needed to cut it short. Each time the tail comes up,
 * Begin asks for its client id, then Read and Came alternate: a read is sent, its entries are
 * handed over, the positions move on, and the next read follows. Follow and Forget change the set
 * and end a read that still names the old one.
 */
#include "redis/redis_streams.h"

#include <charconv>
#include <chrono>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace kovrel {

// Fields lie flat as name, value, name, value, so only even places are compared and a value equal
// to the name is not mistaken for it. The first of duplicate names wins. The pointer refers into
// entry and holds only while its fields stay unchanged.
const std::string* StreamField(const StreamEntry& entry, std::string_view name) {
    for (std::size_t i = 0; i + 1 < entry.fields.size(); i += 2)
        if (entry.fields[i] == name) return &entry.fields[i + 1];
    return nullptr;
}

namespace {

bool IsText(const RedisReply& reply) {
    return reply.type == RedisType::Bulk || reply.type == RedisType::Status;
}

// Expects the pair of an id and a flat array of names and values; an odd count is refused, as a
// name would lack its value.
bool ReadEntry(const RedisReply& reply, StreamEntry& entry) {
    if (reply.type != RedisType::Array || reply.items.size() != 2 || !IsText(reply.items[0])) return false;
    entry.id = reply.items[0].text;
    entry.fields.clear();
    const RedisReply& fields = reply.items[1];
    if (fields.IsNil()) return true; // an entry deleted while it was pending
    if (fields.type != RedisType::Array || fields.items.size() % 2 != 0) return false;
    for (const RedisReply& field : fields.items) {
        if (!IsText(field)) return false;
        entry.fields.push_back(field.text);
    }
    return true;
}

} // namespace

// When this returns false, entries may hold some that were read before the bad one and empty ones
// after it.
bool ReadStreamEntries(const RedisReply& reply, std::vector<StreamEntry>& entries) {
    entries.clear();
    if (reply.type != RedisType::Array) return false;
    entries.resize(reply.items.size());
    for (std::size_t i = 0; i < reply.items.size(); ++i)
        if (!ReadEntry(reply.items[i], entries[i])) return false;
    return true;
}

bool ReadStreamBatches(const RedisReply& reply, std::vector<StreamBatch>& batches) {
    batches.clear();
    // A read that timed out or was unblocked answers nil: a success with no batches.
    if (reply.IsNil()) return true;
    if (reply.type != RedisType::Array) return false;
    for (const RedisReply& stream : reply.items) {
        if (stream.type != RedisType::Array || stream.items.size() != 2 || !IsText(stream.items[0]))
            return false;
        StreamBatch batch;
        batch.key = stream.items[0].text;
        if (!ReadStreamEntries(stream.items[1], batch.entries)) return false;
        batches.push_back(std::move(batch));
    }
    return true;
}

// Both halves must be used up to their last character: "12-3" gives 12 and 3, while "12-", "-3"
// and "12-3-4" are refused, as are numbers beyond 64 bits. ms and seq may have been written even
// when the result is false.
bool ParseStreamId(std::string_view id, std::uint64_t& ms, std::uint64_t& seq) {
    const std::size_t dash = id.find('-');
    if (dash == std::string_view::npos) return false;
    const char* end = id.data() + id.size();
    const auto first = std::from_chars(id.data(), id.data() + dash, ms);
    const auto second = std::from_chars(id.data() + dash + 1, end, seq);
    return dash > 0 && first.ec == std::errc() && first.ptr == id.data() + dash && second.ec == std::errc() &&
           second.ptr == end && dash + 1 < id.size();
}

struct RedisStreamTail::Reader : std::enable_shared_from_this<Reader> {
    RedisClient tail;
    // Held by reference, so the control client must outlive the reader's use of it.
    RedisClient& control;
    Entries onEntries;
    int blockMs;
    boost::asio::steady_timer unblockTimer;
    std::map<std::string, std::string> after; // key: the last id handed over
    std::string clientId;                     // the tail connection's, for CLIENT UNBLOCK
    unsigned version = 0;                     // of the set followed
    unsigned readVersion = 0;                 // the set the read outstanding names
    bool reading = false;
    std::function<void()> onUp;

    Reader(boost::asio::io_context& io, RedisSettings settings, RedisClient& c, Entries entries, int block)
        : tail(io, std::move(settings)), control(c), onEntries(std::move(entries)), blockMs(block),
          unblockTimer(io) {}

    // The id belongs to one connection, so it is asked for anew each time. The positions in after
    // are kept, and reading resumes behind the last entry handed over.
    void Begin() {
        clientId.clear();
        reading = false;
        tail.Send({"CLIENT", "ID"}, [self = shared_from_this()](const RedisReply& reply) {
            if (reply.type != RedisType::Integer) return;
            self->clientId = std::to_string(reply.integer);
            self->Read();
        });
        if (onUp) onUp();
    }

    void Read() {
        // An empty clientId holds the read back until CLIENT ID is answered, since a blocked read
        // without a known id could not be cut short.
        if (reading || after.empty() || !tail.Up() || clientId.empty()) return;
        std::vector<std::string> command{"XREAD",  "COUNT", "1000", "BLOCK", std::to_string(blockMs),
                                         "STREAMS"};
        command.reserve(command.size() + 2 * after.size());
        // XREAD wants all keys first, then the ids in the same order. Both loops walk the same
        // sorted map, so a at 5-0 and b at 7-0 give "a b 5-0 7-0".
        for (const auto& [key, id] : after) command.push_back(key);
        for (const auto& [key, id] : after) command.push_back(id);
        reading = true;
        readVersion = version;
        tail.Send(command, [self = shared_from_this()](const RedisReply& reply) { self->Came(reply); });
    }

    void Came(const RedisReply& reply) {
        reading = false;
        std::vector<StreamBatch> batches;
        if (reply.IsError() || !ReadStreamBatches(reply, batches)) return; // down: Begin reads again
        for (StreamBatch& batch : batches) {
            const auto followed = after.find(batch.key);
            // The key may have been forgotten while the read was out; its entries are then
            // discarded.
            if (followed == after.end() || batch.entries.empty()) continue;
            // Moved on before the handler runs, which may forget the key and so invalidate this
            // iterator. After entries 5-1 and 5-2 the next read asks for what follows 5-2.
            followed->second = batch.entries.back().id;
            onEntries(batch.key, batch.entries);
        }
        Read();
    }

    // With a read outstanding, cutting it short is enough: its reply reaches Came, which reads
    // again with the new set.
    void Changed() {
        ++version;
        if (!reading) return Read();
        Unblock();
    }

    // Cuts the outstanding read short. It may not have reached the server yet (nothing to unblock):
    // then try again shortly, until the read outstanding names the set followed.
    void Unblock() {
        if (clientId.empty() || !reading || readVersion == version) return;
        control.Send({"CLIENT", "UNBLOCK", clientId}, [self = shared_from_this()](const RedisReply& reply) {
            // 0 means that the client was not blocked, the one case to retry. On an error the new
            // set waits until the outstanding read ends by itself.
            if (reply.type != RedisType::Integer || reply.integer != 0) return;
            // Setting the expiry cancels a wait already pending, so several changes in a row leave
            // a single retry.
            self->unblockTimer.expires_after(std::chrono::milliseconds(1));
            self->unblockTimer.async_wait([self](boost::system::error_code ec) {
                if (!ec) self->Unblock();
            });
        });
    }
};

namespace {

// A read that blocks is no sign of a dead server until it has blocked for longer than it may.
RedisSettings Blocking(RedisSettings settings, int blockMs) {
    // With a deadline of 3000 ms and a block of 5000 ms the tail gives up after 8000 ms.
    settings.replyDeadlineMs += blockMs;
    return settings;
}

} // namespace

RedisStreamTail::RedisStreamTail(boost::asio::io_context& io, RedisSettings settings, RedisClient& control,
                                 Entries onEntries, int blockMs)
    : reader_(std::make_shared<Reader>(io, Blocking(std::move(settings), blockMs), control,
                                       std::move(onEntries), blockMs)) {
    // The reader owns the tail, which keeps this handler; a shared pointer here would form a cycle
    // and the reader would never be freed.
    reader_->tail.OnUp([reader = std::weak_ptr<Reader>(reader_)] {
        if (const auto self = reader.lock()) self->Begin();
    });
}

RedisStreamTail::~RedisStreamTail() {
    try {
        Stop();
    } catch (...) { // closing what is already gone: nothing left to do
    }
}

void RedisStreamTail::Start() {
    reader_->tail.Start();
}

void RedisStreamTail::Stop() {
    reader_->tail.Stop();
    reader_->unblockTimer.cancel();
    // The tail drops the read's callback without calling it, so Came cannot reset this flag.
    reader_->reading = false;
}

bool RedisStreamTail::Up() const {
    return reader_->tail.Up();
}

void RedisStreamTail::OnUp(std::function<void()> handler) {
    // Kept in the reader because the tail's own handler is taken by Begin, which calls this one
    // after asking for the id.
    reader_->onUp = std::move(handler);
}

void RedisStreamTail::OnDown(std::function<void(const std::string&)> handler) {
    reader_->tail.OnDown(std::move(handler));
}

// Entries later than the id after are handed over. For a key already followed this replaces its
// position.
void RedisStreamTail::Follow(const std::string& key, const std::string& after) {
    reader_->after[key] = after;
    reader_->Changed();
}

void RedisStreamTail::Forget(const std::string& key) {
    // An unknown key leaves the outstanding read undisturbed. Once the last key is gone, no new
    // read is sent until Follow adds one.
    if (reader_->after.erase(key) > 0) reader_->Changed();
}

std::size_t RedisStreamTail::Followed() const {
    return reader_->after.size();
}

} // namespace kovrel
