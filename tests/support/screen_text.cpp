/*
 * Turns pixels of Video.graphics back into UTF-8 text. Each 8 x 8 cell becomes a bit pattern for
 * one colour, which is looked up in Font8x8 and translated from code page 437; ScreenText and
 * ScreenLine step 8 pixels per character. The lookup reads the global screen, so TextOn swaps a
 * saved one in for the reading.
 */
#include "support/screen_text.h"

#include <algorithm>
#include <cstdint>

#include "platform/at.h"
#include "platform/cp437.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/video.h"

namespace kovrel {

namespace {

std::array<std::uint8_t, 8> CellPattern(int x, int y, int colour) {
    std::array<std::uint8_t, 8> rows{};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const int px = x + c, py = y + r;
            const bool lit = px >= 0 && px < ScreenWidth && py >= 0 && py < ScreenHeight &&
                             At(Video.graphics, py * ScreenWidth + px) == colour;
            // Bit 7 is the leftmost pixel: c = 0 sets 0x80, c = 7 sets 0x01.
            if (lit) At(rows, r) |= static_cast<std::uint8_t>(0x80 >> c);
        }
    return rows;
}

char32_t CellCharacter(int x, int y, int colour) {
    const auto pattern = CellPattern(x, y, colour);
    if (pattern == Font8x8[' ']) return U' ';
    // Codes 0 to 31 are not tried; when two glyphs are alike, the lower code wins.
    for (int code = 33; code < 256; ++code)
        if (At(Font8x8, code) == pattern) return UnicodeFromCp437(static_cast<std::uint8_t>(code));
    return U'?';
}

} // namespace

std::string ScreenText(int x, int y, int count, int colour) {
    std::string text;
    for (int i = 0; i < count; ++i) AppendUtf8(text, CellCharacter(x + 8 * i, y, colour));
    return text;
}

std::string ScreenLine(int x, int y, int colour) {
    std::string text;
    int blanks = 0;
    for (int cx = x; cx + 8 <= ScreenWidth && blanks < 2; cx += 8) {
        const char32_t c = CellCharacter(cx, y, colour);
        // A lone blank is kept as a word space, since the next character resets the count.
        blanks = c == U' ' ? blanks + 1 : 0;
        AppendUtf8(text, c);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string TextOn(std::span<const std::uint8_t> screen, int x, int y, int colour) {
    if (screen.size() != Video.graphics.size()) return "(no screen)";
    // The size check above keeps the copy within bounds; the shown screen is put back after the
    // reading.
    const auto shown = Video.graphics;
    std::copy(screen.begin(), screen.end(), Video.graphics.begin());
    std::string text = ScreenLine(x, y, colour);
    Video.graphics = shown;
    return text;
}

} // namespace kovrel
