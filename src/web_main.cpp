// Kovrel on a web page. The page starts the program (web/page.js), alone or in a room of the relay
// that served it; what it may ask of it besides are the hooks below, which its tests use to compare
// the page with kovrel-replay.
#include <emscripten.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "game/startup.h"
#include "game/state_json.h"
#include "hosts/record/recording.h"
#include "hosts/web/page.h"
#include "hosts/web/web_host.h"
#include "lang/lang.h"
#include "lang/language.h"
#include "platform/cp437.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/mouse_driver.h"
#include "platform/random.h"
#include "platform/screen_output.h"
#include "settings/settings.h"
#include "titles/place_titles.h"
#include "web/room_game.h"

namespace kovrel {

namespace {

// Where the page's data folder (what stands beside kovrel) is laid out in the file system.
constexpr const char* DataFolder = "/kovrel";

WebHost host;
std::string hookText;
std::vector<std::uint8_t> hookBytes;

// The language the page chose, --lang CODE: before anything else, which is said in it.
void ReadLanguage(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) != "--lang") continue;
        std::string error;
        if (!SetLanguage(argv[i + 1], error))
            std::fprintf(stderr, "%s\n", TrUtf8("%s : %s ; le jeu est en français", "kovrel", error).c_str());
    }
}

// --seed N, as the page passes its ?seed=N; --settings LINE, the settings the page kept.
struct PageArguments {
    std::optional<std::uint32_t> seed;
    std::optional<Settings> settings;
};

PageArguments ReadArguments(int argc, char** argv) {
    PageArguments read;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view option = argv[i], value = argv[i + 1];
        std::uint32_t seed = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seed);
        if (option == "--seed" && ec == std::errc{} && end == value.data() + value.size()) read.seed = seed;
        if (option != "--settings") continue;
        std::string error;
        read.settings = ReadSettingsText(value, error);
        if (read.settings) continue;
        const std::string said = TrUtf8(
            "réglages gardés illisibles (%s) ; mis de côté, le jeu part de ses réglages d'origine", error);
        std::fprintf(stderr, "%s\n", TrUtf8("%s : %s", "kovrel", said).c_str());
        PageSetSettingsAside();
    }
    return read;
}

// At each new place: the page says where the game stands, and keeps the settings that changed.
void PlaceChanged(std::string_view label) {
    PagePlace(WindowTitle(label).c_str(), KeysLine(label).c_str(), GuideOf(label).controls);
    if (const auto changed = SettingsChanged()) PageKeepSettings(changed->c_str());
}

const char* Kept(std::string text) {
    hookText = std::move(text);
    return hookText.c_str();
}

} // namespace

extern "C" {

// The label of the wait point the program stands at, in UTF-8; empty when at none.
EMSCRIPTEN_KEEPALIVE const char* kovrel_wait_label() {
    return Kept(Utf8FromCp437(host.WaitLabel()));
}

EMSCRIPTEN_KEEPALIVE long kovrel_wait_passes() {
    return host.WaitPasses();
}

// The records as kovrel-replay's state command writes them.
EMSCRIPTEN_KEEPALIVE const char* kovrel_state_json() {
    return Kept(StateJson(host.WaitLabel()));
}

// The text screen as kovrel-replay's text command writes it.
EMSCRIPTEN_KEEPALIVE const char* kovrel_text_screen() {
    return Kept(TextScreenUtf8());
}

// The raw video memory as kovrel-replay's dump command writes it; then its length.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* kovrel_video_dump() {
    hookBytes = VideoMemoryDump();
    return hookBytes.data();
}

EMSCRIPTEN_KEEPALIVE int kovrel_video_dump_size() {
    return static_cast<int>(hookBytes.size());
}

// The pointer the driver shows: "visible x y".
EMSCRIPTEN_KEEPALIVE const char* kovrel_pointer() {
    return Kept(std::to_string(MouseDriverPointerVisible() ? 1 : 0) + " " + std::to_string(MouseDriverX()) +
                " " + std::to_string(MouseDriverY()));
}

EMSCRIPTEN_KEEPALIVE int kovrel_presented() {
    return host.Presented() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int kovrel_input_taken() {
    return host.InputTaken() ? 1 : 0;
}

// The program goes on until the first wait point whose label starts with prefix (UTF-8) once its
// input is taken, and stands there.
EMSCRIPTEN_KEEPALIVE void kovrel_go_on_until(const char* prefix) {
    host.GoOnUntil(Cp437FromUtf8(prefix));
}

EMSCRIPTEN_KEEPALIVE int kovrel_held() {
    return host.Held() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* kovrel_key_log() {
    return Kept(host.TakeKeyLog());
}

// In a network game, this machine's own recording of it so far.
EMSCRIPTEN_KEEPALIVE const char* kovrel_recording() {
    return RoomRecording().c_str();
}

// 640 x 480 RGBA: what the canvas should show now.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* kovrel_expected_frame() {
    return host.ExpectedFrame();
}

} // extern "C"

} // namespace kovrel

using namespace kovrel;

int main(int argc, char** argv) {
    SetDosCurrentDirectory(DataFolder);
    ReadLanguage(argc, argv);
    const PageArguments arguments = ReadArguments(argc, argv);
    const RoomRequest room = ReadRoomRequest(argc, argv);
    SetTextEcho(TextEcho::Off); // the start-up's lines are the canvas's, not the console's
    host.Start();
    std::string end;
    int code = 0;
    if (room.action == RoomRequest::Action::None) {
        if (arguments.seed) SetFixedSeed(true, *arguments.seed);
        StartWithSettings(arguments.settings);
        host.SetPlaces(PlaceChanged);
        code = RunOnHost(host, KovrelMain);
    } else {
        SetRecordsDigest(StateJsonDigest);
        const RoomStart start{arguments.seed.value_or(std::random_device{}()),
                              arguments.settings ? SettingsText(*arguments.settings) : std::string()};
        code = RunRoomGame(host, room, start, KovrelMain, end);
    }
    host.Finish();
    PageEnded(code, end.c_str());
    return code;
}
