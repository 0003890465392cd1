#include "game/state_json.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace kovrel {

namespace {

// A text of the records is written as JSON of its UTF-8 form, whatever its bytes: the recordings'
// hashes are taken over that text. Every byte of the code page, alone and among others.
TEST(StateJsonText, EveryCodePageByteIsItsUtf8Escaped) {
    const auto expected = [](std::string_view cp437) {
        std::string json = "\"";
        for (const char c : Utf8FromCp437(cp437)) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                json += '\\';
                json += c;
            } else if (byte < 0x20) {
                constexpr std::string_view Hex = "0123456789abcdef";
                json += "\\u00";
                json += Hex[byte >> 4];
                json += Hex[byte & 15];
            } else {
                json += c;
            }
        }
        return json + "\"";
    };
    std::string all;
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(JsonText(one), expected(one)) << "byte " << b;
        all += one;
    }
    EXPECT_EQ(JsonText(all), expected(all));
    EXPECT_EQ(JsonText(Dos("Zoé \"à\" \\ fin")), "\"Zoé \\\"à\\\" \\\\ fin\"");
}

} // namespace

} // namespace kovrel
