// The Redis wire protocol (RESP2): commands written as arrays of binary-safe strings, and replies read
// incrementally from whatever the socket delivered, however it was cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kovrel {

enum class RedisType : char {
    Status = '+',
    Error = '-',
    Integer = ':',
    Bulk = '$',
    Array = '*',
    Nil = '_' // a nil bulk string or a nil array
};

struct RedisReply {
    RedisType type = RedisType::Nil;
    std::string text;              // Status, Error, Bulk
    std::int64_t integer = 0;      // Integer
    std::vector<RedisReply> items; // Array

    bool IsError() const { return type == RedisType::Error; }
    bool IsNil() const { return type == RedisType::Nil; }
};

// A reply the client makes up for a command that never got one (the connection went down).
RedisReply RedisFailure(std::string why);

// Appends one command (its name and arguments) to out, as the server reads it.
void AppendCommand(std::string& out, const std::vector<std::string>& command);

struct RedisProtocolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Bulk strings and arrays larger than this are taken for a broken stream rather than buffered.
constexpr std::int64_t MaxRedisLength = 512LL * 1024 * 1024;

// Reads replies from bytes fed in pieces. A reply cut anywhere is resumed where it stopped, so a long
// reply costs its length once, whatever the pieces.
class RespReader {
  public:
    void Feed(std::string_view bytes);
    // The next whole reply, or nothing until more bytes come. Throws RedisProtocolError on bytes that
    // are no RESP2 reply; the stream cannot be read on after that.
    std::optional<RedisReply> Next();

  private:
    struct Frame {
        RedisReply array;
        std::int64_t missing = 0; // items still to read
    };
    std::optional<std::string_view> Line();
    // Adds a finished reply to the array being read; true with it in done when it finishes the whole.
    bool Finish(RedisReply reply, RedisReply& done);

    std::string buffer_;
    std::size_t read_ = 0;
    std::vector<Frame> open_;                // arrays being read, innermost last
    std::optional<std::int64_t> bulkLength_; // a bulk string whose header was read
};

} // namespace kovrel
