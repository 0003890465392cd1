#include <gtest/gtest.h>

#include <string>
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

// The lists browsers and caches send back, against the tag of the file served.
TEST(SiteFiles, TheBrowsersCopyIsCurrentWhereItsTagIsNamed) {
    const std::string tag = SiteTag("Kovrel");
    struct Case {
        std::string header;
        bool matches;
    };
    const Case cases[] = {
        {tag, true},
        {"W/" + tag, true},
        {"\"a\", " + tag + " , \"b\"", true},
        {"\"x,y\"," + tag, true},
        {"*", true},
        {"", false},
        {SiteTag("Kovrel!"), false},
        {tag.substr(1, tag.size() - 2), false},
        {"\"a\" junk " + tag, false},
        {"\"" + tag, false},
    };
    for (const Case& c : cases) EXPECT_EQ(TagMatches(c.header, tag), c.matches) << c.header;
    EXPECT_NE(SiteTag("ab"), SiteTag("ba"));
    EXPECT_NE(SiteTag(std::string(1, '\0')), SiteTag(std::string(2, '\0')));
}

} // namespace

} // namespace kovrel
