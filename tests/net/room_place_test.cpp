// Where a player says a room is, on the command line or in the window: the desktop's command or the
// page's link, as the opener's program gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netplay/network_launch.h"

namespace kovrel {

namespace {

// The relays are compared as text rebuilt from the parsed hosts and ports, so a port left out must
// show up as 8470, and an IPv6 host comes back without its brackets: [::1]:8471 gives ::1:8471.
TEST(RoomPlace, TheCommandOrTheLink) {
    struct Case {
        const char* text;
        std::vector<std::string> relays; // HOST:PORT each
        bool watch;
    };
    // The code may be typed in small letters and is read in capitals. A link without a port also
    // gets 8470, not the usual 80 of http. In the escaped case %2C is the comma, %5B and %5D the
    // brackets and %3A the colon, so the list reads a.example,[::1]:8471.
    for (const Case& c :
         {Case{"192.168.1.5/K7QXM2PAHR", {"192.168.1.5:8470"}, false},
          Case{"relais.example:9000/k7qxm2pahr", {"relais.example:9000"}, false},
          Case{"[::1]:8471/K7QXM2PAHR", {"::1:8471"}, false},
          Case{"a.example,b.example:9000,[::1]/K7QXM2PAHR",
               {"a.example:8470", "b.example:9000", "::1:8470"},
               false},
          Case{"http://192.168.1.5:8470/?salle=K7QXM2PAHR", {"192.168.1.5:8470"}, false},
          Case{"http://relais.example/?salle=K7QXM2PAHR&regarder", {"relais.example:8470"}, true},
          // The relays the link names are the room's, in place of the one serving the page.
          Case{"http://a.example/?salle=K7QXM2PAHR&relais=a.example:8470,b.example:9000",
               {"a.example:8470", "b.example:9000"},
               false},
          Case{"http://a.example/?salle=K7QXM2PAHR&relais=a.example%2C%5B%3A%3A1%5D%3A8471&regarder",
               {"a.example:8470", "::1:8471"},
               true},
          Case{"http://a.example/?relais=b.example&salle=K7QXM2PAHR", {"b.example:8470"}, false}}) {
        const std::optional<RoomPlace> place = ReadRoomPlace(c.text);
        // Stops the test on a refused text, since the lines below dereference the result.
        ASSERT_TRUE(place) << c.text;
        std::vector<std::string> relays;
        for (const RelayAddress& relay : place->relays)
            relays.push_back(relay.host + ":" + std::to_string(relay.port));
        EXPECT_EQ(relays, c.relays) << c.text;
        EXPECT_EQ(place->code, "K7QXM2PAHR") << c.text;
        EXPECT_EQ(place->watch, c.watch) << c.text;
    }
    // One fault refuses the whole text: a code that is too short or holds a character codes do not
    // use, a port outside 1 to 65535, an empty host, a query key that is not known, a percent
    // escape cut short or not hexadecimal. A list with one bad relay is refused too, rather than
    // cut down to its good ones.
    for (const char* wrong : {"K7QXM2PAHR",
                              "192.168.1.5/K7QX",
                              "192.168.1.5/K7QXM2PAH1",
                              "host:0/K7QXM2PAHR",
                              "host:65536/K7QXM2PAHR",
                              "ho st/K7QXM2PAHR",
                              "/K7QXM2PAHR",
                              "http://host/?x=K7QXM2PAHR",
                              "http://host/?salle=K7QXM2PAHR&autre",
                              "user@host/K7QXM2PAHR",
                              "a,/K7QXM2PAHR",
                              ",a/K7QXM2PAHR",
                              "a,,b/K7QXM2PAHR",
                              "a,b:0/K7QXM2PAHR",
                              "http://host/?relais=a",
                              "http://host/?salle=K7QXM2PAHR&relais=",
                              "http://host/?salle=K7QXM2PAHR&relais=a%2",
                              "http://host/?salle=K7QXM2PAHR&relais=a%ZZb",
                              "http://host/?salle=K7QXM2PAHR&relais=a,,b",
                              "http://host/?salle=K7QXM2PAHR&relais=user@host"})
        EXPECT_FALSE(ReadRoomPlace(wrong)) << wrong;
}

// The link the opener's program prints leads a page, or a desktop given it, to every relay of the room.
TEST(RoomPlace, ThePrintedLinkNamesEveryRelay) {
    for (const char* relays : {"192.168.1.5:8470", "a.example:8470,[::1]:8471,b.example:9000"}) {
        const std::vector<RelayAddress> list = ReadRelayList(relays).value();
        const std::string link = PageLink(list, "K7QXM2PAHR");
        // The page is served by the first relay of the list. With a single relay, find returns
        // npos and substr keeps the whole string.
        EXPECT_TRUE(link.starts_with(
            "http://" + std::string(relays).substr(0, std::string(relays).find(',')) + "/?salle=K7QXM2PAHR"))
            << link;
        // Reading the link back must give the same relays in the same order, brackets and escapes
        // undone.
        const std::optional<RoomPlace> place = ReadRoomPlace(link);
        ASSERT_TRUE(place) << link;
        // The sizes must agree before the loop indexes both lists.
        ASSERT_EQ(place->relays.size(), list.size()) << link;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(place->relays[i].host, list[i].host) << link;
            EXPECT_EQ(place->relays[i].port, list[i].port) << link;
        }
    }
}

} // namespace

} // namespace kovrel
