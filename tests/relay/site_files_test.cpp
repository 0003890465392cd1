#include <gtest/gtest.h>

#include <string_view>

#include "relay/relay_server.h"

namespace kovrel {

namespace {

// The headers browsers and tools send, and those that name gzip only to refuse it.
TEST(SiteFiles, TheGzippedCopyGoesToWhatTakesGzip) {
    struct Case {
        std::string_view header;
        bool takes;
    };
    const Case cases[] = {
        {"gzip, deflate, br, zstd", true},
        {"br;q=1.0, GZip;q=0.5", true},
        {" gzip ", true},
        {"gzip;q=0", false},
        {"gzip; q=0.000, br", false},
        {"identity", false},
        {"deflate", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(AcceptsGzip(c.header), c.takes) << c.header;
}

} // namespace

} // namespace kovrel
