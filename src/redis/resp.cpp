/*
 * Writes commands as RESP2 arrays of length-prefixed strings and rebuilds replies from bytes that
 * arrive in arbitrary pieces. Feed appends to one buffer and read_ marks how far it was consumed;
 * Next continues from there, with open_ and bulkLength_ holding what was half read between two
 * calls. Next parses one element at a time and passes it to Finish, which places it in the
 * innermost open array. One piece may hold several replies, so Next is to be called until it
 * returns nothing.
 */
#include "redis/resp.h"

#include <charconv>

namespace kovrel {

RedisReply RedisFailure(std::string why) {
    RedisReply reply;
    reply.type = RedisType::Error;
    reply.text = std::move(why);
    return reply;
}

void AppendCommand(std::string& out, const std::vector<std::string>& command) {
    out += '*';
    out += std::to_string(command.size());
    out += "\r\n";
    for (const std::string& argument : command) {
        out += '$';
        out += std::to_string(argument.size());
        out += "\r\n";
        out += argument;
        out += "\r\n";
    }
}

void RespReader::Feed(std::string_view bytes) {
    // Drop what was read once it is most of the buffer, so the buffer holds about one reply at most.
    if (read_ > 0 && read_ >= buffer_.size() / 2) {
        buffer_.erase(0, read_);
        read_ = 0;
    }
    buffer_.append(bytes);
}

// The view points into buffer_, so it must be used before the next Feed. An unfinished line leaves
// read_ where it was and is searched again from its start.
std::optional<std::string_view> RespReader::Line() {
    const std::size_t end = buffer_.find("\r\n", read_);
    if (end == std::string::npos) {
        if (buffer_.size() - read_ > 64 * 1024) throw RedisProtocolError("reply line too long");
        return std::nullopt;
    }
    std::string_view line(buffer_.data() + read_, end - read_);
    read_ = end + 2;
    return line;
}

namespace {

std::int64_t Number(std::string_view digits) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        throw RedisProtocolError("bad number in reply: " + std::string(digits.substr(0, 40)));
    return value;
}

std::int64_t Length(std::string_view digits) {
    const std::int64_t length = Number(digits);
    if (length < -1 || length > MaxRedisLength) throw RedisProtocolError("bad length in reply");
    return length;
}

} // namespace

// Take *2 holding *1 with :1, then :2. The 1 completes the inner array, which the loop carries up
// as an item of the outer one (missing goes from 2 to 1, so false); the 2 brings it to 0 and the
// outer array goes to done.
bool RespReader::Finish(RedisReply reply, RedisReply& done) {
    while (!open_.empty()) {
        Frame& frame = open_.back();
        frame.array.items.push_back(std::move(reply));
        if (--frame.missing > 0) return false;
        reply = std::move(frame.array);
        open_.pop_back();
    }
    done = std::move(reply);
    return true;
}

std::optional<RedisReply> RespReader::Next() {
    RedisReply done;
    for (;;) {
        RedisReply reply;
        if (bulkLength_) {
            const auto length = static_cast<std::size_t>(*bulkLength_);
            // Nothing is consumed until the string and its final \r\n are both here; bulkLength_
            // stays set, so the next call comes straight back to this test.
            if (buffer_.size() - read_ < length + 2) return std::nullopt;
            if (buffer_.compare(read_ + length, 2, "\r\n") != 0)
                throw RedisProtocolError("bulk string unterminated");
            reply.type = RedisType::Bulk;
            reply.text.assign(buffer_, read_, length);
            read_ += length + 2;
            bulkLength_.reset();
        } else {
            const std::optional<std::string_view> line = Line();
            if (!line) return std::nullopt;
            if (line->empty()) throw RedisProtocolError("empty reply line");
            const std::string_view rest = line->substr(1);
            switch (line->front()) {
            case '+': reply.type = RedisType::Status, reply.text = rest; break;
            case '-': reply.type = RedisType::Error, reply.text = rest; break;
            case ':': reply.type = RedisType::Integer, reply.integer = Number(rest); break;
            case '$': {
                const std::int64_t length = Length(rest);
                if (length >= 0) {
                    // $0 goes this way too and gives an empty Bulk, where $-1 leaves the reply
                    // Nil.
                    bulkLength_ = length;
                    continue;
                }
                break; // nil
            }
            case '*': {
                const std::int64_t count = Length(rest);
                if (count > 0) {
                    Frame frame;
                    frame.array.type = RedisType::Array;
                    frame.missing = count;
                    open_.push_back(std::move(frame));
                    continue;
                }
                if (count == 0) reply.type = RedisType::Array;
                break; // empty, or nil
            }
            default: throw RedisProtocolError("unknown reply type '" + std::string(1, line->front()) + "'");
            }
        }
        if (Finish(std::move(reply), done)) return done;
    }
}

} // namespace kovrel
