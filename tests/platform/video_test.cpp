/*
 * Writes characters, pixels and palette entries straight into the global Video, renders it, and
 * compares the resulting colours with values worked out by hand or from the font. RenderScreen
 * gives a picture in the mode's own size, and ComposeFrame places that picture on the fixed-size
 * display frame. A separate test looks at the font bitmaps themselves and needs no video state.
 */
#include <gtest/gtest.h>

#include "platform/at.h"
#include "platform/font.h"
#include "platform/screen_output.h"
#include "platform/video.h"

namespace kovrel {

namespace {

class VideoMemory : public ::testing::Test {
  protected:
    // Video is global, so it is reset before a test for a known start and again afterwards, so
    // that a changed mode or palette does not leak into the next one.
    void SetUp() override { ResetVideo(); }
    void TearDown() override { ResetVideo(); }
};

TEST_F(VideoMemory, TextScreenShowsCellsWithTheFont) {
    Video.text[0] = {'A', 0x9E}; // yellow on blue; the blink bit shows as a plain background
    // Index 80 * 24 + 79 = 1999 is the last cell, in the bottom right corner.
    Video.text[TextColumns * 24 + 79] = {'x', 0x07};
    RenderedScreen screen;
    RenderScreen(screen);
    ASSERT_EQ(screen.width, 640);
    ASSERT_EQ(screen.height, 400);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The high bit of a font row is its leftmost pixel, hence 0x80 shifted right by x.
            const std::uint32_t expected = (At(Font8x16['A'], y) & (0x80 >> x)) ? 0xFFFF55u : 0x0000AAu;
            ASSERT_EQ(At(screen.pixels, y * 640 + x), expected) << x << "," << y;
        }
    }
    // The last cell covers x 632 to 639 and y 384 to 399. Some light grey there is enough to show
    // that the cell lands in the right place.
    int lit = 0;
    for (int y = 384; y < 400; ++y) {
        for (int x = 632; x < 640; ++x) lit += At(screen.pixels, y * 640 + x) == 0xAAAAAAu;
    }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(screen.pixels[8], 0x000000u) << "the blank cells are black";
}

TEST_F(VideoMemory, PictureModeUsesTheSixBitColourRegisters) {
    // Written before the mode is set, so that the clearing has something to clear.
    Video.picture[5] = 200;
    BiosSetPictureMode();
    EXPECT_EQ(Video.mode, VideoMode::Picture);
    EXPECT_EQ(Video.picture[5], 0) << "setting the mode clears the picture";
    // Six-bit levels are scaled by 255/63 and rounded down: 63 gives 255, 32 gives 129 (0x81), and
    // 1, 2, 3 give 4, 8, 12. Shifting bits instead would turn 32 into 0x82.
    const std::uint8_t rgb[] = {63, 0, 32, 1, 2, 3};
    BiosSetColourRegisters(200, 2, rgb);
    Video.picture[321] = 200;
    Video.picture[322] = 201;
    Video.picture[323] = 15;
    RenderedScreen screen;
    RenderScreen(screen);
    ASSERT_EQ(screen.width, PictureWidth);
    ASSERT_EQ(screen.height, PictureHeight);
    EXPECT_EQ(screen.pixels[321], 0xFF0081u);
    EXPECT_EQ(screen.pixels[322], 0x04080Cu);
    EXPECT_EQ(screen.pixels[323], 0xFFFFFFu) << "the first registers start as the standard colours";
    EXPECT_EQ(Video.picturePalette[202].r, Video.picturePalette[202].g);
}

TEST_F(VideoMemory, ResetPutsTheMachineBackToItsStart) {
    Video.mode = VideoMode::Graphics;
    Video.graphics[7] = 9;
    Video.graphicsPalette[5] = {1, 2, 3};
    Video.text[3] = {'Z', 0x4F};
    ResetVideo();
    EXPECT_EQ(Video.mode, VideoMode::Text);
    EXPECT_EQ(Video.graphics[7], 0);
    for (std::size_t i = 0; i < StandardPalette.size(); ++i) {
        EXPECT_EQ(Video.graphicsPalette[i].r, StandardPalette[i].r) << i;
        EXPECT_EQ(Video.graphicsPalette[i].g, StandardPalette[i].g) << i;
        EXPECT_EQ(Video.graphicsPalette[i].b, StandardPalette[i].b) << i;
    }
    EXPECT_EQ(Video.text[3].character, ' ');
    EXPECT_EQ(Video.text[3].attribute, 0x07);
    BiosSetTextMode();
    EXPECT_EQ(Video.mode, VideoMode::Text);
}

// On the 640 x 480 display each mode stands centred at its largest whole scale, black around it: the
// text screen as it is (40 rows above and below), pictures doubled both ways, graphics filling it.
TEST_F(VideoMemory, TheFrameCentresEachModeAtItsWholeScale) {
    struct Case {
        VideoMode mode;
        int scale, top;
    };
    for (const Case& c :
         {Case{VideoMode::Text, 1, 40}, Case{VideoMode::Picture, 2, 40}, Case{VideoMode::Graphics, 1, 0}}) {
        ResetVideo();
        // The three memories get different patterns. The i / 320 and i / 640 terms shift the
        // pattern from row to row; without them 640 * 5 = 3200 is 128 modulo 256, and graphics
        // rows would repeat every second line and hide a vertical error.
        for (std::size_t i = 0; i < Video.text.size(); ++i)
            Video.text[i] = {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i)};
        for (std::size_t i = 0; i < Video.picture.size(); ++i)
            Video.picture[i] = static_cast<std::uint8_t>(i * 13 + i / 320);
        for (std::size_t i = 0; i < Video.graphics.size(); ++i)
            Video.graphics[i] = static_cast<std::uint8_t>(i * 5 + i / 640);
        // Set directly, because BiosSetPictureMode would clear the pattern just written.
        Video.mode = c.mode;
        RenderedScreen rendered, screen;
        // The odd fill colour shows up wherever ComposeFrame leaves a pixel unwritten, the black
        // border included.
        std::vector<std::uint32_t> frame(FrameWidth * FrameHeight, 0x123456);
        ComposeFrame(rendered,
                     std::span<std::uint32_t, FrameWidth * FrameHeight>(frame.data(), frame.size()));
        RenderScreen(screen);
        for (int y = 0; y < FrameHeight; ++y) {
            for (int x = 0; x < FrameWidth; ++x) {
                // Division rounds towards zero, so at scale 2 the line y = 39 gives (39 - 40) / 2
                // = 0, a valid row. That is why inside also tests y against the top.
                const int row = (y - c.top) / c.scale;
                const bool inside = y >= c.top && row < screen.height;
                const std::uint32_t expected =
                    inside ? At(screen.pixels, row * screen.width + x / c.scale) : 0;
                ASSERT_EQ(At(frame, y * FrameWidth + x), expected)
                    << static_cast<int>(c.mode) << " at " << x << "," << y;
            }
        }
    }
}

} // namespace

// The title screen's frames are double lines: each double box character must differ from its single
// counterpart and show two lines across the cell's middle, in both fonts.
TEST(Fonts, DoubleLineBoxCharactersAreDouble) {
    struct Pair {
        std::size_t doubled, single;
    };
    // In order: the horizontal line, the vertical line, the four corners and the cross.
    const Pair pairs[] = {{205, 196}, {186, 179}, {201, 218}, {187, 191}, {200, 192}, {188, 217}, {206, 197}};
    for (const Pair& p : pairs) {
        EXPECT_NE(Font8x8[p.doubled], Font8x8[p.single]) << p.doubled;
        EXPECT_NE(Font8x16[p.doubled], Font8x16[p.single]) << p.doubled;
    }
    // ═ : two full rows around the middle; ║ : two columns in every row.
    int fullRows = 0;
    // A row of 0xFF spans the whole cell, so neighbouring cells join without a gap.
    for (std::uint8_t row : Font8x16[205]) fullRows += row == 0xFF;
    EXPECT_EQ(fullRows, 2);
    for (std::uint8_t row : Font8x16[186]) EXPECT_EQ(__builtin_popcount(row), 2);
}

} // namespace kovrel
