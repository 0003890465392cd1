// The video memory of the machine, which the hosts show: the text screen, the 16-colour
// graphics framebuffer and the 320 x 200 x 256 picture mode, with their palettes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kovrel {

enum class VideoMode { Text, Graphics, Picture };

constexpr int TextColumns = 80;
constexpr int TextRows = 25;
constexpr int PictureWidth = 320;
constexpr int PictureHeight = 200;

struct Rgb {
    std::uint8_t r, g, b;
};

struct TextCell {
    std::uint8_t character; // code page 437
    std::uint8_t attribute; // background << 4 | foreground
};

struct VideoState {
    VideoMode mode = VideoMode::Text;
    std::array<std::uint8_t, 640 * 480> graphics{}; // palette indexes, rows top first
    std::array<Rgb, 16> graphicsPalette{};          // 8-bit components
    std::array<TextCell, TextColumns * TextRows> text{};
    std::array<std::uint8_t, PictureWidth * PictureHeight> picture{};
    std::array<Rgb, 256> picturePalette{}; // 6-bit components, as the DAC holds them
};

extern VideoState Video;

// The standard 16-colour palette.
extern const std::array<Rgb, 16> StandardPalette;

// Video BIOS services used for pictures.
void BiosSetPictureMode();
void BiosSetColourRegisters(int first, int count, const std::uint8_t* rgb6);
void BiosSetTextMode();

// The screen as the player sees it, in 0xRRGGBB: 640 x 480 graphics, 320 x 200 picture, or the
// text screen at 640 x 400 (8 x 16 cells).
struct RenderedScreen {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};
void RenderScreen(RenderedScreen& out);

void ResetVideo();

// The rows of the 16-colour screen that drawing may have changed since a keeper last forgot them (all of
// them at first): one that keeps digests of the rows it last looked at need look again at those alone.
// The graphics library marks the rows it draws on. Each keeper has its marks of its own: the host's
// display, and the state hash of the wait points.
struct RowRange {
    int first, last; // none when first > last
};
enum class RowKeeper { Display, StateHash };
void MarkGraphicsRows(int first, int last);
RowRange GraphicsRowsDrawn(RowKeeper keeper = RowKeeper::Display);
void ForgetGraphicsRowsDrawn(RowKeeper keeper = RowKeeper::Display);

} // namespace kovrel
