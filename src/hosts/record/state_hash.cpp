// The hash of the state at a wait point, which the recorder, the player and network play take at every
// wait point: most of them show a screen already hashed (a caret blinks between two), so what was seen
// lately is kept rather than digested whole again.
#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "hosts/record/recording.h"
#include "platform/graph.h"
#include "platform/video.h"

namespace kovrel {

namespace {

RecordsDigest recordsDigest;

// The digests of the screen's rows as the last hash saw them, and the screen's part of the hashes
// met lately, by the digest of those rows, the palette and the mode.
struct KeptScreen {
    std::array<std::uint64_t, ScreenHeight> rows{};
    bool rowsKnown = false;
    InputMark input{};
    RecentDigests<4> seen;
};
KeptScreen kept;

bool SameInput(const InputMark& a, const InputMark& b) {
    return a.keysTaken == b.keysTaken && a.x == b.x && a.y == b.y && a.buttons == b.buttons;
}

void DigestRows(int first, int last) {
    for (int y = std::max(first, 0); y <= std::min(last, ScreenHeight - 1); ++y)
        kept.rows[static_cast<std::size_t>(y)] =
            Digest(Video.graphics.data() + static_cast<std::ptrdiff_t>(y) * ScreenWidth, ScreenWidth);
}

std::uint64_t WholeScreen(std::uint64_t h) {
    h = Digest(Video.graphics.data(), Video.graphics.size(), h);
    return Digest(Video.graphicsPalette.data(), sizeof Video.graphicsPalette, h);
}

// After a pass in which no input reached the game (the caret's blink, which the clock alone brings),
// only the rows drawn on since the last hash are digested again and a screen seen lately gives its
// part of the hash at once. After any other the whole screen is digested, whatever drew on it; its
// rows' digests wait for the next pass without input, as most screens never have one.
std::uint64_t GraphicsScreen(std::uint64_t h, bool quiet) {
    if (!quiet) {
        kept.rowsKnown = false;
        return WholeScreen(h);
    }
    const RowRange drawn =
        kept.rowsKnown ? GraphicsRowsDrawn(RowKeeper::StateHash) : RowRange{0, ScreenHeight - 1};
    ForgetGraphicsRowsDrawn(RowKeeper::StateHash);
    DigestRows(drawn.first, drawn.last);
    kept.rowsKnown = true;
    std::uint64_t key = Digest(kept.rows.data(), sizeof kept.rows, h);
    key = Digest(Video.graphicsPalette.data(), sizeof Video.graphicsPalette, key);
    if (const std::optional<std::uint64_t> seen = kept.seen.Find(key)) return *seen;
    const std::uint64_t screen = WholeScreen(h);
    kept.seen.Keep(key, screen);
    return screen;
}

} // namespace

void SetRecordsDigest(RecordsDigest digest) {
    recordsDigest = std::move(digest);
}

std::uint32_t StateHash(std::string_view waitLabel) {
    const InputMark input = MarkInput();
    const bool quiet = SameInput(input, kept.input);
    kept.input = input;
    std::uint64_t h = Digest(&Video.mode, sizeof Video.mode);
    switch (Video.mode) {
    case VideoMode::Graphics: h = GraphicsScreen(h, quiet); break;
    case VideoMode::Picture:
        h = Digest(Video.picture.data(), Video.picture.size(), h);
        h = Digest(Video.picturePalette.data(), sizeof Video.picturePalette, h);
        break;
    case VideoMode::Text: h = Digest(Video.text.data(), sizeof Video.text, h); break;
    }
    if (Video.mode != VideoMode::Graphics) kept.rowsKnown = false;
    h = recordsDigest ? recordsDigest(waitLabel, h) : Digest(waitLabel.data(), waitLabel.size(), h);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

} // namespace kovrel
