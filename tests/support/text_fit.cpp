/*
 * Judges each text the game reports by the pixels on the screen at that moment. TextFitWatch
 * registers a callback that records the text and passes it to TextFault, which gathers the colours
 * found between the strokes. A non-empty answer becomes a misfit tagged with the current place.
 */
#include "support/text_fit.h"

#include <set>

#include "platform/at.h"
#include "platform/cp437.h"
#include "platform/font.h"
#include "platform/video.h"

namespace kovrel {

namespace {

// Whether the text's own strokes cover the screen pixel (px, py) of its rectangle.
bool Stroke(const TextDrawn& text, int px, int py) {
    // At size 2 a cell is 16 pixels wide: an offset of 21 falls in character 1, column 5 / 2 = 2,
    // mask 0x20.
    const int cell = 8 * text.size;
    const auto c = static_cast<unsigned char>(text.cp437[static_cast<std::size_t>((px - text.x) / cell)]);
    const int column = (px - text.x) % cell / text.size, row = (py - text.y) / text.size;
    return (At(Font8x8[c], row) & (0x80 >> column)) != 0;
}

} // namespace

std::string TextFault(const TextDrawn& text) {
    // Must come before the pixel loop, where a column past the right edge would index into the
    // next row.
    if (text.x < 0 || text.y < 0 || text.x + text.width > ScreenWidth || text.y + text.height > ScreenHeight)
        return "runs off the screen";
    if (text.size > 1) return "";
    std::set<int> background;
    for (int py = text.y; py < text.y + text.height; ++py)
        for (int px = text.x; px < text.x + text.width; ++px)
            if (!Stroke(text, px, py)) background.insert(At(Video.graphics, py * ScreenWidth + px));
    if (background.size() <= 1) return "";
    std::string colours;
    for (const int colour : background) colours += (colours.empty() ? "" : ", ") + std::to_string(colour);
    return "its cells hold more than its strokes on one background (colours " + colours + ")";
}

TextFitWatch::TextFitWatch() {
    SetTextWatcher([this](const TextDrawn& text) {
        texts.push_back(Utf8FromCp437(text.cp437));
        if (std::string fault = TextFault(text); !fault.empty())
            misfits.push_back({texts.back(), text.x, text.y, text.width, place, std::move(fault)});
    });
}

TextFitWatch::~TextFitWatch() {
    // The callback captures this, so it must not outlive the watch.
    SetTextWatcher({});
}

} // namespace kovrel
