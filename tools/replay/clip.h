// A replayed stretch of a game as moving pictures: the screen as the player saw it, sampled at a fixed
// frame rate on the replay's virtual clock (flights at their displayed frames, delays and the time
// people stood at wait points as long as they lasted), written as an animated GIF or as PNG frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video.h"

namespace kovrel {

constexpr int ClipWidth = 640;
constexpr int ClipHeight = 480;

// One picture, 640 x 480 in 0xRRGGBB, shown for so many frame slots.
using ClipPicture = std::vector<std::uint32_t>;

// Where the pictures go: each one after the next, with how many slots it lasts.
class ClipSink {
  public:
    virtual ~ClipSink() = default;
    virtual void Picture(const ClipPicture& picture, int slots) = 0;
    virtual bool Close() = 0; // false when the output could not be written
};

std::unique_ptr<ClipSink> OpenGifSink(const std::filesystem::path& path, int fps);
// At most ten seconds of frames for each picture, said on standard error when one is cut.
std::unique_ptr<ClipSink> OpenFramesSink(const std::filesystem::path& folder, int fps);

struct ClipOptions {
    int fps = 60;     // the window's flight frame rate
    std::string from; // wait-point label prefix the clip starts at; empty: the program's start
    std::string to;   // prefix of the wait point it ends at, once the one it started at was left
};

struct Clip {
    ClipOptions options;
    std::vector<ClipSink*> sinks;
    bool active = false;
    bool done = false;
    bool leftStart = false;
    std::string startLabel;
    std::uint64_t origin = 0;            // the virtual tick the clip starts at
    std::uint64_t nextSlot = 0;          // the first slot not yet filled
    std::unique_ptr<VideoState> sampled; // the video memory of the picture pending
    ClipPicture pending;
    int pendingSlots = 0;
    std::uint64_t frames = 0; // pictures handed to the sinks
    std::uint64_t slots = 0;
};

void StartClip(Clip& clip, const ClipOptions& options, std::vector<ClipSink*> sinks);
// The virtual clock moved on to the tick given, with the screen as it is now.
void ClipClockMoved(Clip& clip, std::uint64_t to);
void ClipWaitPoint(Clip& clip, std::string_view label, std::uint64_t now);
void FinishClip(Clip& clip);

// The screen as the window shows it, without the pointer: 640 x 480, the text screen and pictures
// centred, pictures doubled.
void ComposeScreen(ClipPicture& out);

} // namespace kovrel
