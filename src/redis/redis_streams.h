// Redis streams: reading XRANGE and XREAD replies, and following the tails of many streams at once on
// one connection, with one blocking XREAD that names all of them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "redis/redis_client.h"

namespace kovrel {

struct StreamEntry {
    std::string id;
    std::vector<std::string> fields; // name, value, name, value...
};

// The value of a field of an entry, or nothing.
const std::string* StreamField(const StreamEntry& entry, std::string_view name);

// An XRANGE or XREVRANGE reply. False when the reply is not one (an error, say).
bool ReadStreamEntries(const RedisReply& reply, std::vector<StreamEntry>& entries);

struct StreamBatch {
    std::string key;
    std::vector<StreamEntry> entries;
};

// An XREAD reply; a nil reply (nothing came in time) reads as no batch. False when it is not one.
bool ReadStreamBatches(const RedisReply& reply, std::vector<StreamBatch>& batches);

// A stream id "MS-SEQ" as its two numbers; false when it is not one.
bool ParseStreamId(std::string_view id, std::uint64_t& ms, std::uint64_t& seq);

// Follows streams on a connection of its own and hands over each new entry once, in order per stream.
// One XREAD BLOCK names every stream followed, so a node tails a thousand rooms with one connection and
// no poll; when the set changes, the blocked read is cut short (CLIENT UNBLOCK, through control) and
// sent again with the new set. While the connection is down nothing comes; once it is back, reading
// goes on after the last entry handed over, so nothing is missed.
class RedisStreamTail {
  public:
    using Entries = std::function<void(const std::string& key, std::vector<StreamEntry>& entries)>;

    // control: a client of the same server for the commands that must not wait behind the blocked
    // read. blockMs (more than 0): how long one XREAD waits when nothing comes before it is sent again.
    RedisStreamTail(boost::asio::io_context& io, RedisSettings settings, RedisClient& control,
                    Entries onEntries, int blockMs = 1000);
    ~RedisStreamTail();
    RedisStreamTail(const RedisStreamTail&) = delete;
    RedisStreamTail& operator=(const RedisStreamTail&) = delete;

    void Start();
    void Stop();
    bool Up() const;
    void OnUp(std::function<void()> handler);
    void OnDown(std::function<void(const std::string&)> handler);

    // Hands over the entries of key after the entry after: an id ("0-0" for all of them), never "$",
    // which each read sent again would take anew, missing what came between two reads.
    void Follow(const std::string& key, const std::string& after);
    void Forget(const std::string& key);
    std::size_t Followed() const;

  private:
    struct Reader;
    std::shared_ptr<Reader> reader_;
};

} // namespace kovrel
