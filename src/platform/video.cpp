/*
 * Holds the machine's video state, changes its mode and palettes, and turns it into RGB pixels.
 * The mode selects one of three renderers, which size the caller's buffer and look colours up for
 * the cells or pixels. Each mode has memory of its own, so switching leaves the contents of the
 * others in place. Separately, drawing widens one range of touched rows per keeper until that
 * keeper forgets it.
 */
#include "platform/video.h"
#include "platform/at.h"

#include <algorithm>

#include "platform/font.h"
#include "platform/graph.h"
#include "platform/host.h"

namespace kovrel {

// Made of constants alone, so it is ready before the start-up code of Video copies it.
const std::array<Rgb, 16> StandardPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

namespace {

constexpr TextCell BlankCell{' ', 0x07};

// What the colour registers hold after the picture mode is set: the 16 standard colours, then a ramp
// of greys, all in the DAC's 6-bit components.
std::array<Rgb, 256> DefaultPicturePalette() {
    // Dropping two bits loses nothing for these colours: 0xAA becomes 42 and 0x55 becomes 21,
    // which Dac8 turns back into 170 and 85.
    std::array<Rgb, 256> palette{};
    for (std::size_t i = 0; i < StandardPalette.size(); ++i) {
        const Rgb c = StandardPalette[i];
        palette[i] = {static_cast<std::uint8_t>(c.r >> 2), static_cast<std::uint8_t>(c.g >> 2),
                      static_cast<std::uint8_t>(c.b >> 2)};
    }
    for (std::size_t i = 16; i < palette.size(); ++i) {
        // Spreads the 240 remaining entries over 0 to 63: entry 16 gives 0, entry 135 gives 119 *
        // 63 / 239 = 31, and entry 255 gives 63.
        const auto grey = static_cast<std::uint8_t>((i - 16) * 63 / 239);
        palette[i] = {grey, grey, grey};
    }
    return palette;
}

// The two palettes differ in scale: 8-bit components for graphics, 6-bit for the picture.
void ResetVideoState(VideoState& video) {
    video.mode = VideoMode::Text;
    video.graphics.fill(0);
    video.graphicsPalette = StandardPalette;
    video.text.fill(BlankCell);
    video.picture.fill(0);
    video.picturePalette = DefaultPicturePalette();
}

VideoState StartVideo() {
    VideoState video;
    ResetVideoState(video);
    return video;
}

std::uint32_t Packed(Rgb c) {
    return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

// Scaling by 255 / 63 takes 63 to full 255, where a shift by two would stop at 252. The mask keeps
// the result within a byte.
std::uint8_t Dac8(std::uint8_t six) {
    return static_cast<std::uint8_t>((six & 63) * 255 / 63);
}

void RenderGraphics(RenderedScreen& out) {
    out.width = 640;
    out.height = 480;
    out.pixels.resize(640 * 480);
    std::array<std::uint32_t, 16> colours{};
    // Colours are packed once here and not for each pixel; the mask on the index below keeps a
    // stray high bit from reading past the 16 entries.
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = Packed(Video.graphicsPalette[i]);
    std::transform(Video.graphics.begin(), Video.graphics.end(), out.pixels.begin(),
                   [&](std::uint8_t index) { return colours[index & 15]; });
}

void RenderPicture(RenderedScreen& out) {
    out.width = PictureWidth;
    out.height = PictureHeight;
    out.pixels.resize(PictureWidth * PictureHeight);
    std::array<std::uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rgb c = Video.picturePalette[i];
        colours[i] = Packed({Dac8(c.r), Dac8(c.g), Dac8(c.b)});
    }
    std::transform(Video.picture.begin(), Video.picture.end(), out.pixels.begin(),
                   [&](std::uint8_t index) { return colours[index]; });
}

// Text cells are 8 x 16; the attribute's high bit would blink on a PC and is shown as plain.
void RenderText(RenderedScreen& out) {
    constexpr int cellWidth = 8, cellHeight = 16;
    out.width = TextColumns * cellWidth;
    out.height = TextRows * cellHeight;
    out.pixels.resize(static_cast<std::size_t>(out.width * out.height));
    for (int row = 0; row < TextRows; ++row) {
        for (int column = 0; column < TextColumns; ++column) {
            const TextCell cell = At(Video.text, row * TextColumns + column);
            // Attribute 0x1E gives yellow (14) on blue (1), and 0x9E the same. Text takes the
            // standard colours, so changes to the graphics palette do not reach it.
            const std::uint32_t foreground = Packed(StandardPalette[cell.attribute & 15]);
            const std::uint32_t background = Packed(StandardPalette[(cell.attribute >> 4) & 7]);
            const auto& glyph = Font8x16[cell.character];
            for (int y = 0; y < cellHeight; ++y) {
                std::uint32_t* line =
                    &At(out.pixels, (row * cellHeight + y) * out.width + column * cellWidth);
                // Bit 7 is the leftmost pixel: a glyph row of 0xC0 lights columns 0 and 1.
                for (int x = 0; x < cellWidth; ++x)
                    line[x] = (At(glyph, y) & (0x80 >> x)) ? foreground : background;
            }
        }
    }
}

} // namespace

// Filled by a function call at start-up, so initialisers of globals in other source files must not
// count on it being ready.
VideoState Video = StartVideo();

void BiosSetPictureMode() {
    Video.mode = VideoMode::Picture;
    Video.picture.fill(0);
    Video.picturePalette = DefaultPicturePalette();
    // The host is told last, when the memory and palette are already those of the new mode.
    CurrentHost().VideoModeChanged();
}

void BiosSetColourRegisters(int first, int count, const std::uint8_t* rgb6) {
    for (int i = 0; i < count && first + i < 256; ++i) {
        // Skipped registers still use up their three bytes: with first = -2, the third triple goes
        // to register 0.
        if (first + i < 0) continue;
        const std::uint8_t* c = rgb6 + 3 * i;
        At(Video.picturePalette, first + i) = {static_cast<std::uint8_t>(c[0] & 63),
                                               static_cast<std::uint8_t>(c[1] & 63),
                                               static_cast<std::uint8_t>(c[2] & 63)};
    }
}

// The text screen keeps its characters across graphics and picture modes.
void BiosSetTextMode() {
    Video.mode = VideoMode::Text;
    CurrentHost().VideoModeChanged();
}

void RenderScreen(RenderedScreen& out) {
    switch (Video.mode) {
    case VideoMode::Graphics: RenderGraphics(out); break;
    case VideoMode::Picture: RenderPicture(out); break;
    case VideoMode::Text: RenderText(out); break;
    }
}

void ResetVideo() {
    // The reset clears the framebuffer without the drawing calls, so every row is marked for both
    // keepers.
    MarkGraphicsRows(0, ScreenHeight - 1);
    ResetVideoState(Video);
}

namespace {

constexpr RowRange AllRows{0, ScreenHeight - 1};
std::array<RowRange, 2> rowsDrawn{AllRows, AllRows}; // by RowKeeper

RowRange& RowsDrawn(RowKeeper keeper) {
    return rowsDrawn[static_cast<std::size_t>(keeper)];
}

} // namespace

// One range per keeper covers all marks: 10 to 20 and then 300 to 310 give 10 to 310. Untouched
// rows may be looked at again, but no marked one is missed.
void MarkGraphicsRows(int first, int last) {
    for (RowRange& range : rowsDrawn) range = {std::min(range.first, first), std::max(range.last, last)};
}

RowRange GraphicsRowsDrawn(RowKeeper keeper) {
    return RowsDrawn(keeper);
}

// Call it once the rows have been dealt with: marks made since the range was read are dropped too.
// The empty range is chosen so that min and max take the next mark as it is: 5 to 9 gives exactly
// 5 to 9.
void ForgetGraphicsRowsDrawn(RowKeeper keeper) {
    RowsDrawn(keeper) = {ScreenHeight, -1};
}

} // namespace kovrel
