#include "web/room_game.h"

#include <optional>
#include <string_view>

#include "game/startup.h"
#include "hosts/record/call_input.h"
#include "hosts/record/recorder.h"
#include "hosts/web/page.h"
#include "lang/lang.h"
#include "lang/language.h"
#include "net/frames.h"
#include "net/kept_log.h"
#include "net/lockstep.h"
#include "net/welcome.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/random.h"
#include "records/records.h"
#include "settings/settings.h"
#include "titles/place_titles.h"
#include "titles/room_titles.h"
#include "ui/mouse.h"
#include "web/page_link.h"

namespace kovrel {

namespace {

// Where the page's data folder is laid out in the file system (web_main.cpp).
constexpr const char* DataFolder = "/kovrel";
// How long one wait for the relay's welcome lasts before the page looks again.
constexpr unsigned WelcomeWait = 100;
// A connection that dropped is tried again at most this often.
constexpr double ReconnectEvery = 2000;
// A game that leaves the room's this often is another program's: it stops.
constexpr int MostRestarts = 2;
constexpr std::size_t LongestCode = 16;

std::string recording;

// The room's header: the game as this page would begin it, in the page's language.
std::string OpenedHeader(const RoomStart& start) {
    RecordingHeader header = NewRecordingHeader(DataFolder, start.seed);
    header.language = CurrentLanguage();
    header.settings = start.settings;
    return HeaderText(header);
}

std::string EnterMessage(std::string_view verb, std::string_view code, std::string_view name) {
    return std::string(verb) + " " + std::to_string(ProtocolVersion) + " " + std::string(code) + " browser " +
           std::string(name) + "\n";
}

std::string BackMessage(std::string_view code, std::string_view token, std::uint64_t have) {
    return "back " + std::to_string(ProtocolVersion) + " " + std::string(code) + " " + std::string(token) +
           " " + std::to_string(have) + "\n";
}

std::string FirstMessage(const RoomRequest& request, const RoomStart& start) {
    if (!request.token.empty()) return BackMessage(request.code, request.token, 0);
    switch (request.action) {
    case RoomRequest::Action::Open:
        return "open " + std::to_string(ProtocolVersion) + " browser " + request.name + "\n" +
               OpenedHeader(start);
    case RoomRequest::Action::Join: return EnterMessage("join", request.code, request.name);
    default: return EnterMessage("watch", request.code, request.name);
    }
}

// A code as the page may put it in its address: letters and digits.
bool PlainCode(std::string_view code) {
    if (code.empty() || code.size() > LongestCode) return false;
    for (const char c : code)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

// The welcome, whose room code the page puts in its address, so letters and digits only; the reason,
// for people, when the relay sent the page away or wrote something else.
std::optional<RoomWelcome> ReadPageWelcome(std::string_view message, std::string& reason) {
    std::optional<RoomWelcome> welcome = ReadWelcome(message, reason);
    if (welcome && !PlainCode(welcome->code)) {
        reason = TrUtf8("le relais répond autre chose que le protocole de Kovrel");
        return std::nullopt;
    }
    return welcome;
}

// Waits for the welcome, the canvas kept up; what the player types meanwhile goes nowhere. answered:
// the relay said something (a welcome or why not), rather than nothing at all.
std::optional<RoomWelcome> AwaitWelcome(PageLink& link, std::string& reason, bool& answered) {
    for (;;) {
        if (std::optional<std::string> message = link.Take()) {
            answered = true;
            return ReadPageWelcome(*message, reason);
        }
        if (link.Closed()) {
            reason = link.EndReason().empty() ? TrUtf8("le relais ne répond pas") : link.EndReason();
            return std::nullopt;
        }
        const InputMark before = MarkInput();
        link.Wait(WelcomeWait);
        TakeBackInput(before);
    }
}

// Enters the room through the first relay of the page's list that answers; one that answers no
// says why, and the page tries no other.
std::optional<RoomWelcome> Enter(PageLink& link, const std::string& first, std::string& reason) {
    for (std::size_t tried = 0; tried < link.Relays(); ++tried, link.NextRelay()) {
        bool answered = false;
        std::optional<RoomWelcome> welcome;
        if (link.Connect(first))
            welcome = AwaitWelcome(link, reason, answered);
        else
            reason = TrUtf8("le relais ne répond pas");
        if (welcome || answered) return welcome;
    }
    return std::nullopt;
}

// The game begins from nothing, as the room's header says: its seed, its sound, its language, its
// settings.
bool StartAsRoom(const RecordingHeader& header, std::string& reason) {
    ResetAllRecords();
    ResetMachine();
    ResetMouseWords();
    if (const std::string refused = RefusalReason(header, ThisBuild(DataFolder), false); !refused.empty()) {
        reason = TrUtf8("cette salle joue une autre version de Kovrel (%s)", refused);
        return false;
    }
    std::string error;
    if (!SetLanguage(header.language, error) || !StartWithSettingsText(header.settings, error)) {
        reason = error;
        return false;
    }
    SetSoundAtStart(!header.soundOff);
    SetFixedSeed(true, header.seed);
    return true;
}

// The page's game in its room: the core, the page's title and keys, the page's own recording, its
// comings back.
class RoomGame {
  public:
    RoomGame(WebHost& host, const RoomRequest& request, RoomWelcome welcome, PageLink& link)
        : host_(host), request_(request), welcome_(std::move(welcome)), link_(link), kept_(link) {}

    int Play(const std::function<int()>& program, std::string& end);

  private:
    void Place(std::string_view label);
    void Reconnect();

    WebHost& host_;
    const RoomRequest& request_;
    RoomWelcome welcome_;
    PageLink& link_;
    KeptLog kept_;
    LockstepHost* core_ = nullptr;
    double lastAttempt_ = -ReconnectEvery;
};

// Where this machine speaks, the place and its keys; elsewhere who plays, and Esc alone, which asks
// whether to leave the room.
void RoomGame::Place(std::string_view label) {
    RoomSpeaker speaker;
    if (core_ != nullptr) {
        speaker.self = core_->Speaking();
        const int machine = core_->Speaker();
        if (machine > 0 && machine <= MaxMachines) {
            const RoomMachine& room = core_->Machines()[static_cast<std::size_t>(machine)];
            speaker.known = room.known;
            speaker.away = room.state != RoomMachine::State::Here;
            speaker.browser = room.browser;
            speaker.name = room.name;
        }
    }
    const std::string title = RoomTitle(welcome_.code, label, speaker, link_.Open());
    if (speaker.self)
        PagePlace(title.c_str(), KeysLine(label).c_str(), GuideOf(label).controls);
    else
        PagePlace(title.c_str(), TrUtf8("Échap : quitter la partie en réseau").c_str(), ControlEscape);
}

void RoomGame::Reconnect() {
    const double now = PageNow();
    if (now - lastAttempt_ < ReconnectEvery) return;
    lastAttempt_ = now;
    link_.Reconnect(welcome_.token == "-" ? EnterMessage("watch", welcome_.code, request_.name)
                                          : BackMessage(welcome_.code, welcome_.token,
                                                        core_ != nullptr ? core_->LogItems() : 0));
    host_.RefreshPlace();
}

int RoomGame::Play(const std::function<int()>& program, std::string& end) {
    host_.SetPlaces([this](std::string_view label) { Place(label); });
    link_.OnConnection([this] { host_.RefreshPlace(); });
    LockstepHooks hooks;
    hooks.showWaitPoint = [this](std::string_view label) { host_.ShowWaitPoint(label); };
    hooks.confirmLeave = [] { return PageAskLeave(); };
    hooks.recording = [](std::string_view lines) { recording += lines; };
    hooks.changed = [this] { host_.RefreshPlace(); };
    hooks.reconnect = [this] { Reconnect(); };
    for (int restarts = 0;; ++restarts) {
        std::string reason;
        if (!StartAsRoom(welcome_.header.header, reason)) {
            end = TrUtf8("Impossible d'entrer dans la salle : %s.", reason);
            return 1;
        }
        recording = HeaderText(welcome_.header.header);
        LockstepHost core(host_, kept_, LockstepHost::Role::Machine, welcome_.machine, hooks);
        core_ = &core;
        try {
            const int status = RunOnHost(core, program);
            core.Finish(status);
            core_ = nullptr;
            if (core.Left()) {
                PageRoomLeft();
                end = TrUtf8("Vous avez quitté la partie en réseau.");
            } else {
                link_.Send("bye\n");
            }
            return status;
        } catch (const NetRestart&) {
            // This machine's game left the room's: it plays the room's log again from the start.
            core_ = nullptr;
            if (restarts >= MostRestarts) {
                link_.Send("bye\n");
                end = TrUtf8("La partie en réseau s'est arrêtée : %s.",
                             TrUtf8("ce jeu diffère de celui de la salle"));
                return 1;
            }
            kept_.Rewind();
            link_.Send("again\n");
        } catch (const NetClosed& closed) {
            core_ = nullptr;
            PageRoomLeft();
            end = TrUtf8("La partie en réseau s'est arrêtée : %s.", closed.reason);
            return 1;
        }
    }
}

} // namespace

RoomRequest ReadRoomRequest(int argc, char** argv) {
    RoomRequest request;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--open") request.action = RoomRequest::Action::Open;
        if (i + 1 == argc) continue;
        const std::string value = argv[i + 1];
        if (option == "--relay") request.relays.push_back(value);
        if (option == "--name") request.name = value;
        if (option == "--token") request.token = value;
        if (option == "--join" || option == "--watch") {
            request.action = option == "--join" ? RoomRequest::Action::Join : RoomRequest::Action::Watch;
            request.code = value;
        }
    }
    // A machine that comes back with its secret is known to the room by it: it needs no name.
    const bool named =
        ValidName(request.name) || (!request.token.empty() && request.action != RoomRequest::Action::Open);
    const bool coded = request.action == RoomRequest::Action::Open || PlainCode(request.code);
    if (request.relays.empty() || !named || !coded) request.action = RoomRequest::Action::None;
    return request;
}

int RunRoomGame(WebHost& host, const RoomRequest& request, const RoomStart& start,
                const std::function<int()>& program, std::string& end) {
    PageWaiting(TrUtf8("Connexion à la salle…").c_str());
    PageLink link(host, request.relays);
    std::string reason;
    std::optional<RoomWelcome> welcome = Enter(link, FirstMessage(request, start), reason);
    PageWaiting("");
    if (!welcome) {
        end = TrUtf8("Impossible d'entrer dans la salle : %s.", reason);
        return 1;
    }
    PageRoom(welcome->code.c_str(), welcome->token.c_str());
    // Loaded again, the page plays the room's game from its start: its hashes begin again at call 1.
    if (!request.token.empty()) link.Send("again\n");
    RoomGame game(host, request, std::move(*welcome), link);
    return game.Play(program, end);
}

const std::string& RoomRecording() {
    return recording;
}

} // namespace kovrel
