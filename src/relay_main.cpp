// kovrel-relay: the relay alone, for a server (HACKING.md, Network play). Rooms live in its memory; each
// room's referee is this program again, with --referee.
#include <csignal>
#include <cstdio>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdlib>
#include <string>
#include <string_view>

#include "hosts/record/recording.h"
#include "hosts/record/recordings_folder.h"
#include "net/frames.h"
#include "netplay/referee_process.h"
#include "platform/dos.h"
#include "program/game_folder.h"
#include "redis/redis_client.h"
#include "relay/relay_server.h"

namespace kovrel {

namespace {

// Goes to standard output for --help and to standard error after a refusal. --referee and
// --recording are read too but not listed, as the relay's own referee processes are started with
// --referee.
constexpr const char* Usage =
    "usage: kovrel-relay [--port N] [--address ADDRESS] [--site FOLDER] [--recordings FOLDER] [--dir "
    "FOLDER]\n"
    "  --port N            listen on port N (default 8470; 0: any free port, said on standard output)\n"
    "  --address ADDRESS   listen on this address only (default 0.0.0.0, every one)\n"
    "  --site FOLDER       the page's files to serve (default: the game folder's site/)\n"
    "  --recordings FOLDER keep each room's game there as a recording (default: the recordings folder)\n"
    "  --dir FOLDER        the game's folder (default: found from where the program lies)\n"
    "  --redis HOST:PORT   share the rooms with the other nodes of this Redis (its password, if any:\n"
    "                      the file --redis-password-file names, else KOVREL_REDIS_PASSWORD)\n"
    "  --redis-password-file FILE\n"
    "  --proxy ADDRESS     a TLS proxy in front of the relay: its connections are the machines' that\n"
    "                      its X-Forwarded-For names (for each one's limits); may be given again\n"
    "  --delay MS          for tests: every message to a machine waits MS milliseconds\n"
    "  --help              show this help\n";

// What the command line gave. An empty string means the option was not given, and Run then puts
// the default in its place where there is one.
struct RelayArguments {
    RelayServerSettings server;
    std::string dir;
    bool referee = false;
    bool help = false;
    std::string recording;
    std::string redis, redisPasswordFile;
};

// Exit code 2 tells a wrong command line from a failure while starting or running, which gives 1.
int Refuse(const std::string& reason) {
    std::fprintf(stderr, "kovrel-relay: %s\n%s", reason.c_str(), Usage);
    return 2;
}

// Each option takes a value; false, with the reason, when one is wrong.
bool ReadArguments(int argc, char** argv, RelayArguments& arguments, std::string& reason) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // The two options without a value come before the check for one, so that either may stand
        // last on the line.
        if (option == "--help") {
            arguments.help = true;
            continue;
        }
        if (option == "--referee") {
            arguments.referee = true;
            continue;
        }
        // The comma sets the reason first and then returns false; the same form serves the other
        // refusals here.
        if (i + 1 >= argc) return reason = std::string(option) + " needs a value", false;
        const std::string_view value = argv[++i];
        if (option == "--port" || option == "--delay") {
            // The limit is checked before the value is stored, so the cast of a port to unsigned
            // short below loses nothing: 65535 fits, and 65536 is refused.
            const std::uint64_t most = option == "--port" ? 65535 : 60000;
            const auto n = ReadWhole(value, 0, most);
            if (!n)
                return reason = std::string(option) + ": '" + std::string(value) +
                                "' is not a number from 0 to " + std::to_string(most),
                       false;
            if (option == "--port") arguments.server.port = static_cast<unsigned short>(*n);
            if (option == "--delay") arguments.server.relay.delay = std::chrono::milliseconds(*n);
        } else if (option == "--address") {
            arguments.server.address = value;
        } else if (option == "--site") {
            arguments.server.site = value;
        } else if (option == "--recordings") {
            arguments.server.recordings = value;
        } else if (option == "--dir") {
            arguments.dir = value;
        } else if (option == "--proxy") {
            boost::system::error_code ec;
            const auto address = boost::asio::ip::make_address(std::string(value), ec);
            if (ec) return reason = "--proxy: '" + std::string(value) + "' is not an address", false;
            // Keeps the address as the library writes it, not as it was typed: "0:0:0:0:0:0:0:1"
            // is stored as "::1", so different spellings of one address end up the same.
            arguments.server.proxies.push_back(address.to_string());
        } else if (option == "--redis") {
            arguments.redis = value;
        } else if (option == "--redis-password-file") {
            arguments.redisPasswordFile = value;
        } else if (option == "--recording") {
            arguments.recording = value;
        } else {
            return reason = "unknown option " + std::string(option), false;
        }
    }
    return true;
}

} // namespace

} // namespace kovrel

using namespace kovrel;

namespace {

// The order matters: help is answered before the game's folder is looked for, so it works without
// one, and a referee branches off before any server setting is filled in or any port opened. What
// remains is the relay itself, which stays in here until its server ends.
int Run(int argc, char** argv) {
    RelayArguments arguments;
    std::string reason;
    if (!ReadArguments(argc, argv, arguments, reason)) return Refuse(reason);
    if (arguments.help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    const std::filesystem::path program = ProgramFile(argv[0]);
    const std::filesystem::path data =
        arguments.dir.empty() ? FindInstalledGameFolder(program) : std::filesystem::path(arguments.dir);
    if (data.empty()) return Refuse("the game's folder cannot be found: give it with --dir");
    if (arguments.referee) return RunRefereeProcess(data, arguments.recording);
    RelayServerSettings& server = arguments.server;
    server.program = program;
    server.dataFolder = data;
    if (server.site.empty()) server.site = data / "site";
    if (server.recordings.empty()) server.recordings = RecordingsFolder();
    server.relay.build = ThisBuild(data);
    if (!arguments.redis.empty()) {
        RedisSettings redis;
        // The password is read only once the address has parsed; whichever of the two fails leaves
        // its reason for the message.
        if (!ParseRedisAddress(arguments.redis, redis, reason) ||
            !LoadRedisPassword(arguments.redisPasswordFile, redis, reason))
            return Refuse("--redis: " + reason);
        server.redis = redis;
    } else if (!arguments.redisPasswordFile.empty()) {
        // A password file alone is refused rather than ignored, since the node would otherwise run
        // unshared without a word.
        return Refuse("--redis-password-file goes with --redis");
    }
    RelayServer relay(server);
    // Gives the port really in use, or 0 on failure. With --port 0 the two differ: server.port
    // stays 0 while port holds the one to announce.
    const unsigned short port = relay.Listen(reason);
    if (port == 0) {
        std::fprintf(stderr, "kovrel-relay: cannot listen on %s:%u: %s\n", server.address.c_str(),
                     server.port, reason.c_str());
        return 1;
    }
    std::printf("kovrel-relay: listening on %s:%u\n", server.address.c_str(), port);
    // Standard output is usually buffered whole when it goes to a pipe or a file; without the
    // flush, a program waiting there for the port might not see it while the relay runs.
    std::fflush(stdout);
    // SIGTERM and SIGINT stop the node the way that loses no room, from a thread of their own.
    boost::asio::io_context signalLoop;
    // The wait is set up before the thread starts: an io_context with nothing pending returns from
    // run at once, and no signal would then be handled.
    boost::asio::signal_set signals(signalLoop, SIGTERM, SIGINT);
    // The handler holds the relay by reference and runs on the waiter thread, so the relay must
    // outlive that thread; the join below sees to it on the normal way out.
    signals.async_wait([&relay](const boost::system::error_code& ec, int) {
        if (!ec) relay.Stop();
    });
    std::thread waiter([&signalLoop] { signalLoop.run(); });
    // Holds the main thread until the server ends, for instance after the handler's Stop.
    relay.Run();
    // If the server ended without a signal, the waiter is still inside run; without this stop the
    // join would wait for a signal that may not come.
    signalLoop.stop();
    waiter.join();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) { // a system call that failed where the relay cannot go on
        std::fprintf(stderr, "kovrel-relay: %s\n", error.what());
        return 1;
    }
}
