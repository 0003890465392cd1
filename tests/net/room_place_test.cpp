// Where a player says a room is, on the command line or in the window: the desktop's command or the
// page's link, as the opener's program gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netplay/network_launch.h"

namespace kovrel {

namespace {

TEST(RoomPlace, TheCommandOrTheLink) {
    struct Case {
        const char* text;
        std::vector<std::string> relays; // HOST:PORT each
        bool watch;
    };
    for (const Case& c :
         {Case{"192.168.1.5/K7QXM2PAHR", {"192.168.1.5:8470"}, false},
          Case{"relais.example:9000/k7qxm2pahr", {"relais.example:9000"}, false},
          Case{"[::1]:8471/K7QXM2PAHR", {"::1:8471"}, false},
          Case{"a.example,b.example:9000,[::1]/K7QXM2PAHR",
               {"a.example:8470", "b.example:9000", "::1:8470"},
               false},
          Case{"http://192.168.1.5:8470/?salle=K7QXM2PAHR", {"192.168.1.5:8470"}, false},
          Case{"http://relais.example/?salle=K7QXM2PAHR&regarder", {"relais.example:8470"}, true}}) {
        const std::optional<RoomPlace> place = ReadRoomPlace(c.text);
        ASSERT_TRUE(place) << c.text;
        std::vector<std::string> relays;
        for (const RelayAddress& relay : place->relays)
            relays.push_back(relay.host + ":" + std::to_string(relay.port));
        EXPECT_EQ(relays, c.relays) << c.text;
        EXPECT_EQ(place->code, "K7QXM2PAHR") << c.text;
        EXPECT_EQ(place->watch, c.watch) << c.text;
    }
    for (const char* wrong :
         {"K7QXM2PAHR", "192.168.1.5/K7QX", "192.168.1.5/K7QXM2PAH1", "host:0/K7QXM2PAHR",
          "host:65536/K7QXM2PAHR", "ho st/K7QXM2PAHR", "/K7QXM2PAHR", "http://host/?x=K7QXM2PAHR",
          "http://host/?salle=K7QXM2PAHR&autre", "user@host/K7QXM2PAHR", "a,/K7QXM2PAHR", ",a/K7QXM2PAHR",
          "a,,b/K7QXM2PAHR", "a,b:0/K7QXM2PAHR"})
        EXPECT_FALSE(ReadRoomPlace(wrong)) << wrong;
}

} // namespace

} // namespace kovrel
