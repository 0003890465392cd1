/*
 * Turns the drawn rows of palette digits into opaque window pixels: GameIconPixels decodes the
 * digits into indexes, then IconColours enlarges them and looks up their colours.
 */
#include "program/game_icon.h"

#include "platform/at.h"
#include "platform/video.h"

namespace kovrel {

std::vector<std::uint32_t> IconColours(std::span<const std::uint8_t> indexes, int base, int scale) {
    const int size = base * scale;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size * size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Dividing by scale repeats each source pixel: at base 32 and scale 2, x 5 and y 3
            // read index 1 * 32 + 2 = 34. The mask keeps the colour within 0 to 15.
            const Rgb c = At(StandardPalette, At(indexes, (y / scale) * base + x / scale) & 15);
            At(pixels, y * size + x) = 0xFF000000u | static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b);
        }
    return pixels;
}

std::vector<std::uint32_t> GameIconPixels(int scale) {
    std::vector<std::uint8_t> indexes;
    for (std::string_view row : GameIconRows)
        for (char digit : row)
            indexes.push_back(static_cast<std::uint8_t>(digit <= '9' ? digit - '0' : digit - 'a' + 10));
    return IconColours(indexes, GameIconBase, scale);
}

} // namespace kovrel
