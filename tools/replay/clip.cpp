/*
 * Samples the screen held in Video on a virtual clock divided into slots of equal length, and
 * gives the sinks each run of equal screens as one picture with a slot count. After StartClip,
 * wait points open and end the clip by label prefix while clock moves fill its slots; FinishClip
 * flushes the rest. The latest picture stays pending until a different screen or the clip's end
 * settles how long it lasted.
 */
#include "clip.h"

#include <algorithm>
#include <cstring>

#include "hosts/record/playback.h"

namespace kovrel {

namespace {

constexpr std::uint64_t TicksPerSecond = 1000 * TicksPerMs;

// Multiplied before dividing, so rounding never accumulates: at 60 fps slot 60 falls on exactly
// one second.
std::uint64_t SlotTick(const Clip& clip, std::uint64_t slot) {
    return slot * TicksPerSecond / static_cast<std::uint64_t>(clip.options.fps);
}

// The sizeof covers the contents only for fixed-size arrays; a vector's would be the size of its
// handle.
bool SameBytes(const auto& a, const auto& b) {
    return std::memcmp(a.data(), b.data(), sizeof(a)) == 0;
}

// What the screen shows depends on the mode's memory and palette only.
bool SameScreen(const VideoState& a, const VideoState& b) {
    if (a.mode != b.mode) return false;
    switch (a.mode) {
    case VideoMode::Graphics:
        return SameBytes(a.graphics, b.graphics) && SameBytes(a.graphicsPalette, b.graphicsPalette);
    case VideoMode::Picture:
        return SameBytes(a.picture, b.picture) && SameBytes(a.picturePalette, b.picturePalette);
    case VideoMode::Text: return SameBytes(a.text, b.text);
    }
    return false;
}

void HandOn(Clip& clip) {
    if (clip.pendingSlots == 0) return;
    for (ClipSink* sink : clip.sinks) sink->Picture(clip.pending, clip.pendingSlots);
    ++clip.frames;
    clip.slots += static_cast<std::uint64_t>(clip.pendingSlots);
    clip.pendingSlots = 0;
}

// The screen as it is now fills so many more slots.
void Sample(Clip& clip, int slots) {
    // Comparing video memory spares composing an unchanged screen: samples of 1, 1 and 3 slots
    // become one picture of 5.
    if (clip.pendingSlots > 0 && SameScreen(*clip.sampled, Video)) {
        clip.pendingSlots += slots;
        return;
    }
    // The old picture has to go out before pending is overwritten.
    HandOn(clip);
    *clip.sampled = Video;
    ComposeScreen(clip.pending);
    clip.pendingSlots = slots;
}

void Begin(Clip& clip, std::uint64_t now, std::string_view label) {
    clip.active = true;
    clip.origin = now;
    clip.startLabel = std::string(label);
    // With no starting label there is nothing to leave, so the first wait point may already end
    // the clip.
    clip.leftStart = clip.options.from.empty();
}

} // namespace

void StartClip(Clip& clip, const ClipOptions& options, std::vector<ClipSink*> sinks) {
    clip = Clip{};
    clip.options = options;
    clip.sinks = std::move(sinks);
    clip.sampled = std::make_unique<VideoState>();
    if (options.from.empty()) Begin(clip, 0, {});
}

void ClipClockMoved(Clip& clip, std::uint64_t to) {
    if (!clip.active || to <= clip.origin) return;
    const std::uint64_t end = to - clip.origin;
    int slots = 0;
    // A slot counts once its tick lies before the new time. At 50 fps, moving from 0 to 50 ms
    // takes the slots at 0, 20 and 40; a further move to 60 ms takes none.
    while (SlotTick(clip, clip.nextSlot) < end) {
        ++clip.nextSlot;
        ++slots;
    }
    if (slots > 0) Sample(clip, slots);
}

void ClipWaitPoint(Clip& clip, std::string_view label, std::uint64_t now) {
    if (clip.done) return;
    if (!clip.active) {
        if (label.starts_with(clip.options.from)) Begin(clip, now, label);
        return;
    }
    if (label != clip.startLabel) clip.leftStart = true;
    if (clip.options.to.empty() || !clip.leftStart || !label.starts_with(clip.options.to)) return;
    // The clip ends on the screen it arrived at, shown for one slot.
    ++clip.nextSlot;
    Sample(clip, 1);
    HandOn(clip);
    clip.active = false;
    clip.done = true;
}

void FinishClip(Clip& clip) {
    // A clip that began but filled no slot still yields one picture; one that never began yields
    // nothing.
    if (clip.active && clip.pendingSlots == 0 && clip.frames == 0) Sample(clip, 1);
    HandOn(clip);
    clip.active = false;
}

void ComposeScreen(ClipPicture& out) {
    RenderedScreen screen;
    RenderScreen(screen);
    out.assign(static_cast<std::size_t>(ClipWidth) * ClipHeight, 0);
    // Whole-number scaling: 320 x 200 is doubled to 640 x 400, leaving 40 lines above and below.
    // The scaled screen must fit the clip's size, or the offsets turn negative.
    const int scale = screen.width > 0 ? std::max(1, ClipWidth / screen.width) : 1;
    const int top = (ClipHeight - screen.height * scale) / 2;
    const int left = (ClipWidth - screen.width * scale) / 2;
    for (int y = 0; y < screen.height * scale; ++y) {
        const std::uint32_t* source = screen.pixels.data() + (y / scale) * screen.width;
        std::uint32_t* line = out.data() + (top + y) * ClipWidth + left;
        for (int x = 0; x < screen.width * scale; ++x) line[x] = source[x / scale];
    }
}

} // namespace kovrel
