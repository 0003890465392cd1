// The screen in the forms the hosts hand it out: the picture the player sees, the raw video memory
// and the text screen as text.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/video.h"

namespace kovrel {

constexpr int FrameWidth = 640;
constexpr int FrameHeight = 480;

// The picture on a 640 x 480 display, in 0xRRGGBB, rows top first: the screen centred (text and
// pictures are 400 rows high, pictures doubled), with the mouse pointer over it while the driver
// shows it. rendered is the caller's, kept between frames to save allocations.
void ComposeFrame(RenderedScreen& rendered, std::span<std::uint32_t, FrameWidth * FrameHeight> frame);

// The screen as a host last presented it, to tell when the picture has changed: the video memory, its
// palettes, or the pointer.
struct PresentedScreen {
    std::unique_ptr<VideoState> video = std::make_unique<VideoState>();
    bool pointerVisible = false;
    int pointerX = 0, pointerY = 0;
    bool stale = true; // nothing shown yet, or the host's display lost its picture
};
bool ScreenChangedSince(const PresentedScreen& shown);
void RememberPresented(PresentedScreen& shown);

// The size of the pointer's picture, its tip at the top left.
constexpr int PointerWidth = 11;
constexpr int PointerHeight = 19;
// Row row of the pointer's picture over a 640-pixel line of the picture, its tip at column x.
void DrawPointerLine(std::uint32_t* line, int row, int x);

// The text screen as 25 lines of UTF-8, each ending in a newline, trailing blanks cut.
std::string TextScreenUtf8();
// The raw video memory of the current mode: one byte per pixel, or character and attribute pairs.
std::vector<std::uint8_t> VideoMemoryDump();

} // namespace kovrel
