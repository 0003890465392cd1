/*
 * Turns the command line's network options into a game played in a room. NetworkOptionsProblem
 * tells which option's text cannot be read; PlayNetworkFromCommandLine reads them into a
 * NetworkEntry, asking in the window when --join is empty, and hands it to PlayNetworkGame. To
 * open a room without --relay, it first starts a relay on a second thread, and it closes the
 * window before waiting for that relay to end. The links PageLink writes for the other players are
 * read back by ReadRoomPlace.
 */
#include "netplay/network_launch.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <future>
#include <thread>

#include "hosts/record/recorder.h"
#include "hosts/record/recordings_folder.h"
#include "lang/lang.h"
#include "netplay/network_game.h"
#include "relay/relay_server.h"

namespace kovrel {

namespace fs = std::filesystem;

std::optional<std::vector<RelayAddress>> ReadRelayList(std::string_view text) {
    std::vector<RelayAddress> relays;
    // The <= gives the text after a last comma its own turn, so an empty text or "a," yields an
    // empty address, which ReadRelayAddress refuses. For "a,b:9", pos goes 0, 2, 6, and 6 is past
    // the size of 5.
    for (std::size_t pos = 0; pos <= text.size();) {
        const std::size_t end = std::min(text.find(',', pos), text.size());
        const auto address = ReadRelayAddress(text.substr(pos, end - pos), DefaultRelayPort);
        if (!address) return std::nullopt;
        relays.push_back(*address);
        pos = end + 1;
    }
    return relays;
}

namespace {

// %XX as its byte; nullopt when a % is not followed by two hexadecimal digits.
std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%41" passes with 2 < 3, "%4" is refused with 2 >=
        // 2. The check also keeps std::stoi below from throwing.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        decoded += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
        // Passes the two digits; the loop's own step passes the %. "a%2Cb" becomes "a,b".
        i += 2;
    }
    return decoded;
}

// The page's link: http://RELAY/?salle=CODE, then &regarder and &relais=A,B (the relays the room is
// reached by, tried in turn, in place of the one that serves the page) in any order.
bool ReadPageLink(std::string_view link, std::string_view& relay, std::string_view& code, std::string& relays,
                  bool& watch) {
    // On success relay and code are views into link, so they last only as long as the caller's
    // text; relays is a copy, because decoding makes new text.
    constexpr std::string_view Query = "/?";
    const std::size_t query = link.find(Query);
    if (query == std::string_view::npos) return false;
    relay = link.substr(0, query);
    std::string_view rest = link.substr(query + Query.size());
    bool haveCode = false;
    // Without a code the loop goes on even when nothing is left: the empty field then matches no
    // case and the link is refused. A second salle= or relais= ends in the same refusal.
    while (!rest.empty() || !haveCode) {
        const std::size_t end = std::min(rest.find('&'), rest.size());
        const std::string_view field = rest.substr(0, end);
        // The last field has no & after it, so end + 1 would be one past what is left; the min
        // keeps remove_prefix in range.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (field.starts_with("salle=") && !haveCode) {
            code = field.substr(6);
            haveCode = true;
        } else if (field == "regarder") {
            watch = true;
        } else if (field.starts_with("relais=") && relays.empty()) {
            const auto decoded = PercentDecoded(field.substr(7));
            // An empty list is refused, which lets relays.empty() above mean that no relais= has
            // been read yet.
            if (!decoded || decoded->empty()) return false;
            relays = *decoded;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<RoomPlace> ReadRoomPlace(std::string_view text) {
    constexpr std::string_view Link = "http://";
    RoomPlace place;
    std::string_view relay, code;
    // Declared out here because relay may become a view into it, and must still be valid when
    // ReadRelayList reads it.
    std::string linkRelays;
    if (text.starts_with(Link)) { // the page's link, as the opener gives it
        if (!ReadPageLink(text.substr(Link.size()), relay, code, linkRelays, place.watch))
            return std::nullopt;
        if (!linkRelays.empty()) relay = linkRelays;
    } else {
        // The last slash parts the relays from the code: "a:1,b:2/XY" gives "a:1,b:2" and "XY". A
        // slash left in the relays makes ReadRelayAddress refuse them.
        const std::size_t slash = text.rfind('/');
        if (slash == std::string_view::npos) return std::nullopt;
        relay = text.substr(0, slash);
        code = text.substr(slash + 1);
    }
    auto relays = ReadRelayList(relay);
    place.code = std::string(code);
    // Done before ValidRoomCode, so a code typed in small letters is checked and kept in capitals.
    // The unsigned char keeps negative values out of std::toupper.
    std::transform(place.code.begin(), place.code.end(), place.code.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (!relays || !ValidRoomCode(place.code)) return std::nullopt;
    place.relays = std::move(*relays);
    return place;
}

// Needs at least one relay. The first serves the page; with more than one, relais= carries the
// whole list, the first included, because the reader puts it in place of the page's own relay.
std::string PageLink(const std::vector<RelayAddress>& relays, const std::string& code) {
    return "http://" + RelayListText({relays.front()}) + "/?salle=" + code +
           (relays.size() > 1 ? "&relais=" + RelayListText(relays) : "");
}

namespace {

// How to join a room at the relays that others reach it by: the page's link, the desktop's command.
std::vector<std::string> JoinLines(const std::vector<RelayAddress>& relays, const std::string& code) {
    return {TrUtf8("Salle %s : pour la rejoindre", code),
            TrUtf8("dans un navigateur : %s", PageLink(relays, code)),
            TrUtf8("sur un bureau : %s", "kovrel --join " + RelayListText(relays) + "/" + code)};
}

// The relay inside the program, on a thread of its own, for as long as the game lasts.
class RelayInside {
  public:
    RelayInside(RelayServerSettings settings) : server_(std::move(settings)) {}
    // The room lives on for the machines still in it: the program goes on without its window until
    // their game is over too.
    ~RelayInside() {
        // Nothing to wait for when Start was not called or could not listen.
        if (!thread_.joinable()) return;
        server_.StopWhenRoomsEnd();
        // A join cannot be given a time limit, so the future tells whether Run ended within a
        // second; only a longer wait is explained to the user.
        if (ended_.wait_for(std::chrono::seconds(1)) != std::future_status::ready)
            std::printf(
                "%s\n",
                TrUtf8("La partie continue pour les autres : la salle fermera quand elle finira.").c_str());
        thread_.join();
    }
    // The thread holds this, so the object must stay where it was made.
    RelayInside(const RelayInside&) = delete;
    RelayInside& operator=(const RelayInside&) = delete;

    unsigned short Start(std::string& error) {
        // Listens on the caller's thread, so that the port and any error are known before the
        // relay's thread exists. Returns 0 on failure.
        const unsigned short port = server_.Listen(error);
        if (port == 0) return 0;
        ended_ = ran_.get_future();
        thread_ = std::thread([this] {
            server_.Run();
            ran_.set_value();
        });
        return port;
    }

  private:
    RelayServer server_;
    std::thread thread_;
    std::promise<void> ran_;
    std::future<void> ended_;
};

// kovrel --join alone (the menu entry's "Rejoindre une partie"): the room is asked for in the window,
// as the command's ADDRESS[:PORT]/CODE or as the page's link; nothing when the player gives up.
std::optional<RoomPlace> AskRoomPlace(WindowHost& window) {
    window.SetTitles([](std::string_view) { return "Kovrel — " + TrUtf8("Rejoindre une partie"); });
    window.RefreshTitle();
    std::string question = TrUtf8("Adresse et salle, ou le lien reçu :");
    // A text that cannot be read is quoted in the next question, until one can be or the player
    // gives up.
    for (;;) {
        const std::optional<std::string> typed = window.Ask(TrUtf8("Rejoindre une partie"), question);
        if (!typed) return std::nullopt;
        if (auto place = ReadRoomPlace(*typed)) return place;
        question = TrUtf8("« %s » n'est pas ADRESSE[:PORT]/SALLE :", *typed);
    }
}

// The opener's own start settings go into the header that its first message carries to the relay.
RecordingHeader OpenedHeader(const GameStart& start, const fs::path& dataFolder) {
    RecordingHeader header = NewRecordingHeader(dataFolder, start.seed);
    header.soundOff = start.soundOff;
    header.settings = start.settings;
    header.language = start.language;
    return header;
}

} // namespace

// An empty --join counts too: it has the room asked for in the window.
bool WantsNetworkGame(const ProgramOptions& options) {
    return options.host || options.join.has_value();
}

// Must have returned nothing before PlayNetworkFromCommandLine runs, which uses the parsed --relay
// and --listen without testing them again. An empty --join is no problem here.
std::optional<std::string> NetworkOptionsProblem(const ProgramOptions& options) {
    if (options.join && !options.join->empty() && !ReadRoomPlace(*options.join))
        return TrUtf8("%s : « %s » n'est pas ADRESSE[:PORT]/SALLE", "--join", *options.join);
    if (!options.relay.empty() && !ReadRelayList(options.relay))
        return TrUtf8("%s : « %s » n'est pas ADRESSE[:PORT]", "--relay", options.relay);
    // The true admits port 0, which is refused in an address to connect to.
    if (!options.listen.empty() && !ReadRelayAddress(options.listen, DefaultRelayPort, true))
        return TrUtf8("%s : « %s » n'est pas ADRESSE[:PORT]", "--listen", options.listen);
    if (!options.name.empty() && !ValidName(options.name))
        return TrUtf8("%s : « %s » n'est pas un nom de 1 à 24 caractères", "--name", options.name);
    return std::nullopt;
}

// Gives the first IPv4 address of an interface that is up and not loopback, else the host name,
// else the loopback address.
std::string ThisMachinesAddress() {
    std::string found;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) == 0) {
        for (const ifaddrs* at = interfaces; at != nullptr && found.empty(); at = at->ifa_next) {
            // An interface can be listed without an address, so the null test comes before the
            // family is read.
            if (at->ifa_addr == nullptr || at->ifa_addr->sa_family != AF_INET) continue;
            if ((at->ifa_flags & IFF_UP) == 0 || (at->ifa_flags & IFF_LOOPBACK) != 0) continue;
            char text[INET_ADDRSTRLEN];
            const auto* address = reinterpret_cast<const sockaddr_in*>(at->ifa_addr);
            if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) found = text;
        }
        ::freeifaddrs(interfaces);
    }
    if (!found.empty()) return found;
    // Zeroed, and one byte is held back from gethostname, so the name ends in a null even if it
    // was cut short.
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0' ? std::string(name) : "127.0.0.1";
}

int PlayNetworkFromCommandLine(WindowHost& window, const ProgramOptions& options, const GameStart& start,
                               const fs::path& dataFolder, const fs::path& programFile) {
    NetworkEntry entry;
    entry.name = options.name.empty() ? DefaultPlayerName() : options.name;
    // Lives until this function returns, so its destructor waits for the rooms only after the
    // window is closed.
    std::optional<RelayInside> inside;
    std::vector<RelayAddress> shown; // where the others reach the relay
    if (options.join) {
        const std::optional<RoomPlace> asked =
            options.join->empty() ? AskRoomPlace(window) : ReadRoomPlace(*options.join);
        // Giving up at the question is no failure: the exit status is 0.
        if (!asked) return 0;
        const RoomPlace& place = *asked;
        entry.way = options.watch || place.watch ? NetworkEntry::Way::Watch : NetworkEntry::Way::Join;
        entry.relays = place.relays;
        entry.code = place.code;
    } else {
        entry.way = NetworkEntry::Way::Open;
        entry.header = OpenedHeader(start, dataFolder);
        if (!options.relay.empty()) {
            entry.relays = *ReadRelayList(options.relay);
            shown = entry.relays;
        } else {
            const RelayAddress listen = options.listen.empty()
                                            ? RelayAddress{"0.0.0.0", DefaultRelayPort}
                                            : *ReadRelayAddress(options.listen, DefaultRelayPort, true);
            RelayServerSettings settings;
            settings.address = listen.host;
            settings.port = listen.port;
            settings.site = dataFolder / "site";
            settings.program = programFile;
            settings.dataFolder = dataFolder;
            settings.recordings = RecordingsFolder();
            settings.relay.build = ThisBuild(dataFolder);
            // Built in place, since a RelayInside can be neither copied nor moved.
            inside.emplace(settings);
            std::string error;
            const unsigned short port = inside->Start(error);
            if (port == 0) {
                std::fprintf(
                    stderr, "kovrel: %s\n",
                    TrUtf8("le relais ne peut pas écouter sur %s : %s", RelayListText({listen}), error)
                        .c_str());
                return 1;
            }
            // The address that means every interface is not one to give out: this machine then
            // connects over loopback, and the others are shown ThisMachinesAddress. Both use the
            // port Start returned, not the one asked for.
            const bool anywhere = listen.host == "0.0.0.0" || listen.host == "::";
            entry.relays = {{anywhere ? "127.0.0.1" : listen.host, port}};
            shown = {{anywhere ? ThisMachinesAddress() : listen.host, port}};
        }
        entry.entered = [shown](const std::string& code) {
            for (const std::string& line : JoinLines(shown, code)) std::printf("%s\n", line.c_str());
            // Output to a pipe or file is buffered, and without the flush the lines on how to join
            // could stay unseen while the game runs.
            std::fflush(stdout);
        };
        entry.notice = [shown](const std::string& code) { return JoinLines(shown, code); };
    }
    const int status = PlayNetworkGame(window, entry, dataFolder);
    window.Close(); // before the relay inside, which may serve the others a while yet
    return status;
}

} // namespace kovrel
