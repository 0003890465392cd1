// Reading replies from the server's bytes however the socket cuts them, and writing commands.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "redis/redis_client.h"
#include "redis/resp.h"
#include "support/case_name.h"

namespace kovrel {
namespace {

// A reply as a short text: +OK, -ERR x, :5, $text, _ (nil), [a,b] (an array).
std::string Describe(const RedisReply& reply) {
    switch (reply.type) {
    case RedisType::Status: return "+" + reply.text;
    case RedisType::Error: return "-" + reply.text;
    case RedisType::Integer: return ":" + std::to_string(reply.integer);
    case RedisType::Bulk: return "$" + reply.text;
    case RedisType::Nil: return "_";
    case RedisType::Array: {
        std::string text = "[";
        // Each item's text has at least its type mark, so a length above 1 means that an item
        // already follows the bracket and a comma is due. Nested arrays recurse, as in [:1,[+x]].
        for (const RedisReply& item : reply.items) text += (text.size() > 1 ? "," : "") + Describe(item);
        return text + "]";
    }
    }
    return "?";
}

// Every reply the bytes hold, fed in pieces of the given size; "!" ends it when they are no RESP2.
std::string ReadAll(const std::string& bytes, std::size_t piece) {
    // One reader takes all the pieces, since it has to keep a reply that is cut between two of
    // them.
    RespReader reader;
    std::string replies;
    try {
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            // The last piece may be shorter, as substr stops at the end: "+OK\r\n" in pieces of 3
            // is "+OK", then "\r\n". One piece can also complete several replies, so Next is asked
            // until it has none. The piece size must be above 0 or the loop would not advance.
            reader.Feed(std::string_view(bytes).substr(at, piece));
            while (const auto reply = reader.Next()) replies += Describe(*reply) + " ";
        }
    } catch (const RedisProtocolError&) {
        // Replies completed before the bad bytes stay in the text, as in "+OK !".
        replies += "!";
    }
    return replies;
}

struct ReplyCase {
    const char* name;
    // Strings with a length of their own, because a case may hold NUL bytes.
    std::string bytes;
    std::string replies;
};

class RespReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(RespReplies, ReadTheSameWhateverThePieces) {
    const ReplyCase& c = GetParam();
    // The whole text at once, then a cut after every byte, then cuts that fall inside lengths,
    // line ends and contents at changing places.
    EXPECT_EQ(ReadAll(c.bytes, c.bytes.size()), c.replies);
    EXPECT_EQ(ReadAll(c.bytes, 1), c.replies);
    EXPECT_EQ(ReadAll(c.bytes, 3), c.replies);
}

using namespace std::string_literals;

// A length of -1 is nil for both bulk strings and arrays, while 0 is an empty one; any other
// negative length is refused. BulkOverrun announces 2 bytes, so the "c" stands where the line end
// must be. BinaryBulk needs the s suffix on both texts, or they would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, RespReplies,
    testing::Values(ReplyCase{"Simple", "+OK\r\n-ERR no\r\n:-42\r\n", "+OK -ERR no :-42 "},
                    ReplyCase{"BinaryBulk", "$6\r\na\r\nb\0c\r\n$0\r\n\r\n"s, "$a\r\nb\0c $ "s},
                    ReplyCase{"Nils", "$-1\r\n*-1\r\n*0\r\n", "_ _ [] "},
                    ReplyCase{
                        "StreamShape",
                        "*1\r\n*2\r\n$3\r\nkey\r\n*2\r\n*2\r\n$3\r\n1-1\r\n*2\r\n$1\r\ne\r\n$2\r\nhi\r\n"
                        "*2\r\n$3\r\n1-2\r\n*-1\r\n",
                        "[[$key,[[$1-1,[$e,$hi]],[$1-2,_]]]] "},
                    ReplyCase{"ArrayThenMore", "*2\r\n:1\r\n*1\r\n+x\r\n+after\r\n", "[:1,[+x]] +after "},
                    ReplyCase{"UnknownType", "+OK\r\n?what\r\n", "+OK !"},
                    ReplyCase{"BadLength", "$-2\r\n", "!"}, ReplyCase{"HugeLength", "*99999999999\r\n", "!"},
                    ReplyCase{"NotANumber", ":12a\r\n", "!"}, ReplyCase{"BulkOverrun", "$2\r\nabc\r\n", "!"}),
    CaseName);

TEST(RespCommands, AreArraysOfBulkStrings) {
    std::string out;
    // Both commands go into the same buffer, the second after the first. Lengths count bytes, so
    // the line end inside "a\r\nb" makes it 4 long and needs no escaping.
    AppendCommand(out, {"SET", "k", "a\r\nb"});
    AppendCommand(out, {"PING"});
    EXPECT_EQ(out, "*3\r\n$3\r\nSET\r\n$1\r\nk\r\n$4\r\na\r\nb\r\n*1\r\n$4\r\nPING\r\n");
}

struct AddressCase {
    const char* name;
    const char* text;
    const char* host; // nullptr: refused
    int port;
};

class RedisAddresses : public testing::TestWithParam<AddressCase> {};

TEST_P(RedisAddresses, AreHostAndPort) {
    const AddressCase& c = GetParam();
    RedisSettings settings;
    std::string error;
    const bool read = ParseRedisAddress(c.text, settings, error);
    // The ASSERT ends the test when acceptance is not as expected, so host is never compared while
    // it is null.
    ASSERT_EQ(read, c.host != nullptr) << error;
    if (read) {
        EXPECT_EQ(settings.host, c.host);
        EXPECT_EQ(settings.port, c.port);
    } else {
        // error was empty before the call, so the reason must come from the refusal itself.
        EXPECT_FALSE(error.empty());
    }
}

// Ports run from 1 to 65535, and the values just outside, 0 and 65536, are refused. The brackets
// that part an IPv6 address from its port are not kept in the host.
INSTANTIATE_TEST_SUITE_P(Cases, RedisAddresses,
                         testing::Values(AddressCase{"Plain", "127.0.0.1:6379", "127.0.0.1", 6379},
                                         AddressCase{"Name", "redis.local:7000", "redis.local", 7000},
                                         AddressCase{"Ipv6", "[::1]:65535", "::1", 65535},
                                         AddressCase{"NoPort", "127.0.0.1", nullptr, 0},
                                         AddressCase{"NoHost", ":6379", nullptr, 0},
                                         AddressCase{"PortZero", "h:0", nullptr, 0},
                                         AddressCase{"PortTooBig", "h:65536", nullptr, 0},
                                         AddressCase{"PortNotNumber", "h:63x9", nullptr, 0}),
                         CaseName);

} // namespace
} // namespace kovrel
