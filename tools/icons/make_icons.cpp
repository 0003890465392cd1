// kovrel-icons: the program's icon, drawn by the game itself: a tank on its ground under the moon, at
// every size a desktop asks for. Writes ICON_DIR/kovrel-N.png for each size and the window's icon
// as a source file (the picture's palette indexes).
// Usage: kovrel-icons ICON_DIR ICON_SOURCE   (tools/make_icons.sh runs it on the committed files)
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "battlefield/scene.h"
#include "battlefield/tanks.h"
#include "hosts/script/png_writer.h"
#include "platform/at.h"
#include "platform/graph.h"
#include "platform/video.h"
#include "program/game_icon.h"
#include "records/records.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

// Where on the battlefield the icon's square is drawn: clear of the top bar.
constexpr int Left = 200, Top = 200;
constexpr int TankColour = LightCyan;

// The palette indexes of a square drawn at base pixels.
using IconPicture = std::vector<std::uint8_t>;

// Ground low on the left and rising gently to the right, a half moon high on the right, a few stars.
void SetScene(int base) {
    for (int x = 0; x < FieldWidth; ++x) {
        const int along = std::clamp(x - Left, 0, base);
        Terrain[x] = static_cast<std::int16_t>(Top + base * 13 / 16 - along / 8);
    }
    Sky.moonRadius = static_cast<std::int16_t>(base * 10 / 32);
    Sky.moonX = static_cast<std::int16_t>(Left + base - Sky.moonRadius - 2);
    Sky.moonY = static_cast<std::int16_t>(Top + Sky.moonRadius + 1);
    Sky.moonPhase = 4; // shown as 5, a half moon: DrawScene moves the phase on first
    for (Star& s : Sky.stars) s = {-1, 0, 0, 0};
    const std::array<std::array<int, 2>, 4> stars = {
        {{3, 3}, {base / 3, 2}, {base / 2, base / 4}, {2, base / 3}}};
    for (int i = 0; i < static_cast<int>(stars.size()); ++i)
        Sky.stars[i] = {static_cast<std::int16_t>(Left + At(stars, i)[0]),
                        static_cast<std::int16_t>(Top + At(stars, i)[1]), 0,
                        static_cast<std::uint8_t>(White)};
}

IconPicture DrawIcon(int base) {
    InitGraph("");
    SetScene(base);
    DrawScene(0, 639);
    // The tank stands on the left, its barrel raised toward the moon where there is room for it.
    const int x = Left + 9;
    DrawTank(x, TankRestRow(x), base > 16 ? 60 : 135, TankColour);
    IconPicture picture(static_cast<std::size_t>(base * base));
    for (int y = 0; y < base; ++y)
        for (int column = 0; column < base; ++column)
            At(picture, y * base + column) = At(Video.graphics, (Top + y) * ScreenWidth + Left + column);
    return picture;
}

// Each size is drawn afresh up to 32 pixels; the larger ones double a drawing of 24 or 32 so that
// the game's pixels stay sharp.
struct IconSize {
    int size, base;
};
// 192 and 512 are what a web page's manifest offers for a home screen.
constexpr std::array<IconSize, 10> Sizes = {
    {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 24}, {64, 32}, {128, 32}, {256, 32}, {192, 32}, {512, 32}}};

bool WriteWindowIconSource(const fs::path& path, const IconPicture& picture) {
    std::ofstream out(path);
    out << "// The window's icon: made by tools/make_icons.sh from the game's own drawing; do not edit.\n"
           "#include \"program/game_icon.h\"\n\n"
           "namespace kovrel {\n\n"
           "// One row of the picture per line.\n"
           "// clang-format off\n"
           "const std::array<std::string_view, GameIconBase> GameIconRows = {\n";
    constexpr char Digits[] = "0123456789abcdef";
    for (int y = 0; y < GameIconBase; ++y) {
        out << "    \"";
        for (int x = 0; x < GameIconBase; ++x) out << At(Digits, At(picture, y * GameIconBase + x) & 15);
        out << "\",\n";
    }
    out << "};\n// clang-format on\n\n} // namespace kovrel\n";
    return static_cast<bool>(out);
}

} // namespace

} // namespace kovrel

using namespace kovrel;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kovrel-icons ICON_DIR ICON_SOURCE\n");
        return 2;
    }
    const fs::path iconDir = argv[1];
    fs::create_directories(iconDir);
    for (const IconSize& s : Sizes) {
        const fs::path file = iconDir / ("kovrel-" + std::to_string(s.size) + ".png");
        if (!WritePng(file, s.size, s.size, IconColours(DrawIcon(s.base), s.base, s.size / s.base))) {
            std::fprintf(stderr, "kovrel-icons: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    if (!WriteWindowIconSource(argv[2], DrawIcon(GameIconBase))) {
        std::fprintf(stderr, "kovrel-icons: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
