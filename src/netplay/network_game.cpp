#include "netplay/network_game.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>

#include "game/startup.h"
#include "hosts/record/recorder.h"
#include "hosts/record/session.h"
#include "lang/lang.h"
#include "net/kept_log.h"
#include "platform/machine.h"
#include "platform/random.h"
#include "program/launch.h"
#include "program/settings_file.h"
#include "records/records.h"
#include "titles/place_titles.h"
#include "ui/mouse.h"

namespace kovrel {

namespace {

constexpr unsigned ConnectTimeout = 5000;
constexpr auto WelcomeTimeout = std::chrono::seconds(10);
constexpr auto ReconnectEvery = std::chrono::seconds(2);
// A machine whose game leaves the room's this often is another program: it stops.
constexpr int MostRestarts = 2;

std::string FirstMessage(const NetworkEntry& entry) {
    const std::string version = std::to_string(ProtocolVersion);
    switch (entry.way) {
    case NetworkEntry::Way::Open:
        return "open " + version + " desktop " + entry.name + "\n" + HeaderText(entry.header);
    case NetworkEntry::Way::Join: return "join " + version + " " + entry.code + " desktop " + entry.name;
    case NetworkEntry::Way::Watch: return "watch " + version + " " + entry.code + " desktop " + entry.name;
    }
    return {};
}

} // namespace

// The link is asked whether it is up before its queue is: what the relay said before it hung up (a
// refusal's reason) has come by then, and is taken before the connection's end is told.
std::optional<RoomWelcome> AwaitWelcome(Link& link, std::string& reason) {
    const auto until = std::chrono::steady_clock::now() + WelcomeTimeout;
    for (;;) {
        const bool up = link.Connected();
        if (const std::optional<std::string> message = link.Take()) return ReadWelcome(*message, reason);
        if (!up || std::chrono::steady_clock::now() >= until) {
            reason = up ? TrUtf8("le relais ne répond pas") : TrUtf8("la connexion au relais s'est coupée");
            return std::nullopt;
        }
        link.Wait(100);
    }
}

namespace {

// The game begins again from nothing, as the program starts it.
void ResetForRoomGame(const RecordingHeader& header) {
    ResetAllRecords();
    ResetMachine();
    ResetMouseWords();
    StartAsRecorded(header, "kovrel");
    SetFixedSeed(true, header.seed);
}

// A player's seat token, kept where only the user reads it so that the program, started again after it
// stopped (it was killed, the machine went down), takes the same seat.
std::filesystem::path SeatTokenFile(const std::string& code) {
    const std::filesystem::path settings = SettingsFile();
    return settings.empty() ? std::filesystem::path() : settings.parent_path() / "salles" / code;
}

std::optional<std::string> SavedToken(const std::string& code) {
    const std::filesystem::path file = SeatTokenFile(code);
    std::ifstream in(file);
    std::string token;
    if (file.empty() || !std::getline(in, token) || token.size() != 32) return std::nullopt;
    return token;
}

void SaveToken(const std::string& code, const std::string& token) {
    const std::filesystem::path file = SeatTokenFile(code);
    if (file.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    const std::string line = token + "\n";
    if (::fchmod(fd, 0600) != 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        std::fprintf(
            stderr, "%s\n",
            TrUtf8("%s : le jeton de la place ne peut pas être gardé : %s", "kovrel", file.string()).c_str());
    ::close(fd);
}

void ForgetToken(const std::string& code) {
    const std::filesystem::path file = SeatTokenFile(code);
    std::error_code ec;
    if (!file.empty()) std::filesystem::remove(file, ec);
}

// The machine's game in its room: the core, its title, its own recording, its comings back.
class RoomGame {
  public:
    RoomGame(WindowHost& window, const NetworkEntry& entry, RoomWelcome welcome, WebSocketLink& link)
        : window_(window), entry_(entry), welcome_(std::move(welcome)), link_(link), kept_(link) {}

    int Play();

  private:
    std::string Title(std::string_view label);
    void Changed();
    void Reconnect();
    LogWriter OpenRecording();

    WindowHost& window_;
    const NetworkEntry& entry_;
    RoomWelcome welcome_;
    WebSocketLink& link_;
    KeptLog kept_;
    LockstepHost* core_ = nullptr;
    RecordingFile file_;
    std::chrono::steady_clock::time_point lastAttempt_;
    bool noticeShown_ = false;
    bool noticeOver_ = false;
};

std::string RoomGame::Title(std::string_view label) {
    if (label.starts_with("turn:") || label.starts_with("place:")) noticeOver_ = true; // the game has begun
    std::string room = "Kovrel — " + TrUtf8("salle %s", welcome_.code);
    if (!link_.Connected()) return room + " — " + TrUtf8("connexion perdue, nouvelle tentative…");
    if (core_ == nullptr) return room;
    if (core_->Speaking()) return room + WindowTitle(label).substr(std::string_view("Kovrel").size());
    const int speaker = core_->Speaker();
    if (speaker <= 0 || speaker > MaxMachines) return room;
    const RoomMachine& machine = core_->Machines()[static_cast<std::size_t>(speaker)];
    if (!machine.known) return room;
    if (machine.state != RoomMachine::State::Here)
        return room + " — " + TrUtf8("en attente de %s", machine.name);
    return room + " — " +
           TrUtf8("%s joue (%s)", machine.name, machine.browser ? TrUtf8("navigateur") : TrUtf8("bureau"));
}

// Who speaks, or who is in the room, changed: the title says it; the opener's notice of how to join
// stays until someone else has come in or the game has begun.
void RoomGame::Changed() {
    window_.RefreshTitle();
    if (core_ != nullptr) window_.FollowDesktopPointer(core_->Speaking());
    if (!entry_.notice || core_ == nullptr) return;
    int others = 0;
    for (std::size_t m = 1; m < core_->Machines().size(); ++m)
        if (core_->Machines()[m].known && static_cast<int>(m) != welcome_.machine) ++others;
    const bool show = others == 0 && !noticeOver_;
    if (show == noticeShown_) return;
    noticeShown_ = show;
    window_.SetNotice(show ? entry_.notice(welcome_.code) : std::vector<std::string>{});
}

void RoomGame::Reconnect() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastAttempt_ < ReconnectEvery) return;
    lastAttempt_ = now;
    const std::string version = std::to_string(ProtocolVersion);
    const std::string items = std::to_string(core_ != nullptr ? core_->LogItems() : 0);
    NetworkEntry again = entry_;
    again.way = NetworkEntry::Way::Watch;
    again.code = welcome_.code;
    link_.Reconnect(welcome_.token == "-"
                        ? FirstMessage(again)
                        : "back " + version + " " + welcome_.code + " " + welcome_.token + " " + items);
    window_.RefreshTitle();
}

// The machine's own recording: a new one for each game it plays from the log (the one before it ends
// where that game left the room's), written as the desktop's own are.
LogWriter RoomGame::OpenRecording() {
    file_ = kovrel::OpenRecording({});
    return file_.fd >= 0 ? FileLogWriter(file_.fd) : LogWriter{};
}

int RoomGame::Play() {
    window_.SetTitles([this](std::string_view label) { return Title(label); });
    int status = 0;
    for (int restarts = 0;; ++restarts) {
        ResetForRoomGame(welcome_.header.header);
        PacedLog recording(OpenRecording(), HeaderText(welcome_.header.header));
        LockstepHooks hooks;
        hooks.showWaitPoint = [this](std::string_view label) { window_.ShowWaitPoint(label); };
        hooks.confirmLeave = [this] {
            return window_.Confirm(TrUtf8("Quitter la partie en réseau ?"),
                                   TrUtf8("La partie continue pour les autres."));
        };
        hooks.recordingFile = &recording;
        hooks.changed = [this] { Changed(); };
        hooks.reconnect = [this] { Reconnect(); };
        LockstepHost core(window_, kept_, LockstepHost::Role::Machine, welcome_.machine, hooks);
        core_ = &core;
        try {
            status = RunOnHost(core, KovrelMain);
            core.Finish(status);
            core_ = nullptr;
            if (!core.Left()) link_.Send("bye\n");
            ForgetToken(welcome_.code);
            return status;
        } catch (const NetRestart&) {
            core_ = nullptr;
            if (restarts >= MostRestarts) {
                std::fprintf(stderr, "kovrel: %s\n",
                             TrUtf8("ce jeu diffère de celui de la salle : il s'arrête").c_str());
                link_.Send("bye\n");
                return 1;
            }
            std::fprintf(stderr, "kovrel: %s\n",
                         TrUtf8("ce jeu a différé de celui de la salle : il rejoue le journal").c_str());
            kept_.Rewind();
            link_.Send("again\n");
        } catch (const NetClosed& closed) {
            core_ = nullptr;
            std::fprintf(stderr, "kovrel: %s\n",
                         TrUtf8("le relais a fermé la partie : %s", closed.reason).c_str());
            return 1;
        }
    }
}

} // namespace

std::string RelayListText(const std::vector<RelayAddress>& relays) {
    std::string text;
    for (const RelayAddress& relay : relays) {
        const bool bracket = relay.host.find(':') != std::string::npos;
        text += (text.empty() ? "" : ",") + (bracket ? "[" + relay.host + "]" : relay.host) + ":" +
                std::to_string(relay.port);
    }
    return text;
}

std::string DefaultPlayerName() {
    const char* user = std::getenv("USER");
    if (user != nullptr && ValidName(user)) return user;
    return TrUtf8("Joueur");
}

int PlayNetworkGame(WindowHost& window, const NetworkEntry& entry, const std::filesystem::path& dataFolder) {
    // The connection lost or back ends even the wait of a player the game stands waiting for: the
    // machine comes back to the room at once (the others do not wait for that player's next key), and
    // its title says so.
    const WebSocketLink* woken = nullptr;
    WebSocketLink link(
        entry.relays,
        [&woken, connected = false]() mutable {
            const bool now = woken != nullptr && woken->Connected();
            if (now == connected) return WindowHost::Wake();
            connected = now;
            WindowHost::EndWait();
        },
        [&window](unsigned ms) { window.Idle(ms); });
    woken = &link;
    window.SetTitles([](std::string_view) { return "Kovrel — " + TrUtf8("connexion au relais…"); });
    window.RefreshTitle();
    std::string reason;
    const std::string where = RelayListText(entry.relays);
    // A player that held a seat in this room before it stopped takes it again.
    const std::optional<std::string> token =
        entry.way == NetworkEntry::Way::Join ? SavedToken(entry.code) : std::nullopt;
    const std::string back =
        token ? "back " + std::to_string(ProtocolVersion) + " " + entry.code + " " + *token + " 0"
              : std::string();
    if (!link.Connect(token ? back : FirstMessage(entry), ConnectTimeout, reason)) {
        std::fprintf(stderr, "kovrel: %s\n",
                     TrUtf8("impossible de joindre le relais %s : %s", where, reason).c_str());
        return 1;
    }
    std::optional<RoomWelcome> welcome = AwaitWelcome(link, reason);
    if (!welcome && token && link.Connect(FirstMessage(entry), ConnectTimeout, reason)) {
        ForgetToken(entry.code);
        welcome = AwaitWelcome(link, reason);
    }
    if (!welcome) {
        std::fprintf(stderr, "kovrel: %s\n", TrUtf8("le relais %s refuse : %s", where, reason).c_str());
        return 1;
    }
    const std::string refused = RefusalReason(welcome->header.header, ThisBuild(dataFolder), false);
    if (!refused.empty()) {
        std::fprintf(stderr, "kovrel: %s\n",
                     TrUtf8("cette salle joue une autre version de Kovrel (%s)", refused).c_str());
        link.Send("bye\n");
        return 1;
    }
    if (welcome->token != "-") SaveToken(welcome->code, welcome->token);
    if (entry.entered) entry.entered(welcome->code);
    RoomGame game(window, entry, std::move(*welcome), link);
    return game.Play();
}

} // namespace kovrel
