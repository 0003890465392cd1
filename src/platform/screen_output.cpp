/*
 * Composes the 640 x 480 picture from the video memory and the mouse driver's state, tells whether
 * a new one is due, and exports the screen as text or raw bytes. The change test compares the live
 * state with a copy the caller owns. ScreenChangedSince only reads that copy and RememberPresented
 * renews it, so a host has to call the second after presenting, or the screen goes on counting as
 * changed.
 */
#include "platform/screen_output.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/at.h"
#include "platform/cp437.h"
#include "platform/mouse_driver.h"

namespace kovrel {

namespace {

// The pointer: an arrow with its tip at the top left, white with a black outline.
constexpr std::array<const char*, PointerHeight> PointerShape = {
    "X          ", "XX         ", "X.X        ", "X..X       ", "X...X      ", "X....X     ", "X.....X    ",
    "X......X   ", "X.......X  ", "X........X ", "X.........X", "X......XXXX", "X...X..X   ", "X..XX..X   ",
    "X.X  X..X  ", "XX   X..X  ", "X     X..X ", "      X..X ", "       XX  ",
};

// Clipping is done at the bottom here and at the right in DrawPointerLine, but not at the top or
// left: x and y must not be negative.
void DrawPointer(std::span<std::uint32_t, FrameWidth * FrameHeight> frame, int x, int y) {
    for (int row = 0; row < PointerHeight && y + row < FrameHeight; ++row)
        DrawPointerLine(frame.data() + (y + row) * FrameWidth, row, x);
}

// Eight bytes at a time: the C library's memcmp may go byte by byte (it does in the browser), and the
// framebuffer is compared on every wait.
bool SameBytes(const auto& a, const auto& b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a.data());
    const auto* y = reinterpret_cast<const unsigned char*>(b.data());
    // The size in bytes of the whole object, which is right only for a std::array, whose elements
    // lie inside it; a vector would give the size of its handle.
    constexpr std::size_t size = sizeof(a);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        // Copied out with memcpy because arrays of bytes need not be aligned for 64-bit reads.
        std::uint64_t u, v;
        std::memcpy(&u, x + i, 8);
        std::memcpy(&v, y + i, 8);
        if (u != v) return false;
    }
    // The size % 8 bytes left over; for the 48-byte graphics palette there are none, and comparing
    // nothing gives true.
    return std::memcmp(x + i, y + i, size - i) == 0;
}

} // namespace

void DrawPointerLine(std::uint32_t* line, int row, int x) {
    const char* shape = At(PointerShape, row);
    for (int column = 0; column < PointerWidth && x + column < FrameWidth; ++column) {
        const char dot = shape[column];
        if (dot != ' ') line[x + column] = dot == 'X' ? 0x000000 : 0xFFFFFF;
    }
}

bool ScreenChangedSince(const PresentedScreen& shown) {
    const VideoState& old = *shown.video;
    // The cheap tests come first. Once the modes are known to be equal, only the memory of that
    // mode needs comparing: a change to memory that is not on show does not count.
    if (shown.stale || Video.mode != old.mode || shown.pointerVisible != MouseDriverPointerVisible() ||
        shown.pointerX != MouseDriverX() || shown.pointerY != MouseDriverY())
        return true;
    switch (Video.mode) {
    case VideoMode::Text: return !SameBytes(Video.text, old.text);
    case VideoMode::Graphics:
        return !SameBytes(Video.graphics, old.graphics) ||
               !SameBytes(Video.graphicsPalette, old.graphicsPalette);
    case VideoMode::Picture:
        return !SameBytes(Video.picture, old.picture) || !SameBytes(Video.picturePalette, old.picturePalette);
    }
    return true;
}

// Copies the state as it is now, not as it was composed, so a change made between ComposeFrame and
// this call would go unnoticed.
void RememberPresented(PresentedScreen& shown) {
    *shown.video = Video;
    shown.pointerVisible = MouseDriverPointerVisible();
    shown.pointerX = MouseDriverX();
    shown.pointerY = MouseDriverY();
    shown.stale = false;
}

void ComposeFrame(RenderedScreen& rendered, std::span<std::uint32_t, FrameWidth * FrameHeight> frame) {
    RenderScreen(rendered);
    // A 320-pixel picture gets scale 2 and so 400 rows, with top = (480 - 400) / 2 = 40; 640-pixel
    // screens get scale 1. The test on width avoids a division by zero.
    const int scale = rendered.width > 0 ? std::max(1, FrameWidth / rendered.width) : 1;
    const int width = rendered.width * scale;
    const int top = (FrameHeight - rendered.height * scale) / 2;
    const int left = (FrameWidth - width) / 2;
    // The borders must be blacked, as the frame may still hold an earlier picture; a screen that
    // fills it skips the cost.
    if (width < FrameWidth || rendered.height * scale < FrameHeight) std::fill(frame.begin(), frame.end(), 0);
    // Row by row, each picture row once and its copies from the row above: the frame is composed at
    // every present, where a division for every pixel showed.
    for (int y = std::max(top, 0); y < FrameHeight && (y - top) / scale < rendered.height; ++y) {
        std::uint32_t* line = frame.data() + y * FrameWidth + left;
        // With top 40 and scale 2, row 41 is copied from row 40, which this loop has just
        // finished.
        if ((y - top) % scale != 0 && y > 0) {
            std::copy_n(line - FrameWidth, width, line);
            continue;
        }
        const std::uint32_t* source = rendered.pixels.data() + (y - top) / scale * rendered.width;
        if (scale == 1)
            std::copy_n(source, width, line);
        else
            for (int x = 0; x < rendered.width; ++x) std::fill_n(line + x * scale, scale, source[x]);
    }
    // Drawn last, since the row copies above would otherwise repeat parts of the pointer.
    if (MouseDriverPointerVisible()) DrawPointer(frame, MouseDriverX(), MouseDriverY());
}

std::string TextScreenUtf8() {
    std::string out;
    for (int row = 0; row < TextRows; ++row) {
        std::string line;
        // A length in bytes, not columns, because one character may take several bytes in UTF-8.
        // It stays 0 for a blank row, which becomes an empty line.
        std::size_t kept = 0;
        for (int column = 0; column < TextColumns; ++column) {
            const std::uint8_t c = At(Video.text, row * TextColumns + column).character;
            AppendUtf8(line, c == 0 ? U' ' : UnicodeFromCp437(c));
            if (c != 0 && c != ' ') kept = line.size();
        }
        line.resize(kept);
        out += line;
        out += '\n';
    }
    return out;
}

std::vector<std::uint8_t> VideoMemoryDump() {
    switch (Video.mode) {
    case VideoMode::Graphics: return {Video.graphics.begin(), Video.graphics.end()};
    case VideoMode::Picture: return {Video.picture.begin(), Video.picture.end()};
    case VideoMode::Text: break;
    }
    std::vector<std::uint8_t> bytes;
    for (const TextCell& cell : Video.text) {
        bytes.push_back(cell.character);
        bytes.push_back(cell.attribute);
    }
    return bytes;
}

} // namespace kovrel
