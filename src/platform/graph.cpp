#include "platform/graph.h"
#include "platform/at.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/font.h"
#include "platform/host.h"
#include "platform/video.h"

namespace kovrel {

namespace {

struct GraphState {
    bool active = false;
    int colour = White;
    int fillPattern = SolidFill;
    int fillColour = White;
    int lineThickness = NormWidth;
    int textSize = 1;
};

GraphState graph;
std::function<void(const TextDrawn&)> textWatcher;

// ---- Pixels and spans, clipped to the screen ----

const std::uint8_t* Row(int y) {
    return &Video.graphics[static_cast<std::size_t>(y) * ScreenWidth];
}

// A row about to be drawn on, marked so that the hosts look at it again.
std::uint8_t* DrawRow(int y) {
    MarkGraphicsRows(y, y);
    return &Video.graphics[static_cast<std::size_t>(y) * ScreenWidth];
}

bool OnScreen(int x, int y) {
    return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight;
}

void Plot(int x, int y, int colour) {
    if (OnScreen(x, y)) DrawRow(y)[x] = static_cast<std::uint8_t>(colour & 15);
}

void Span(int y, int x1, int x2, int colour) {
    if (y < 0 || y >= ScreenHeight) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, ScreenWidth - 1);
    if (x1 <= x2) std::memset(DrawRow(y) + x1, colour & 15, static_cast<std::size_t>(x2 - x1 + 1));
}

void FilledRectangle(int x1, int y1, int x2, int y2, int colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    for (int y = std::max(y1, 0); y <= std::min(y2, ScreenHeight - 1); ++y) Span(y, x1, x2, colour);
}

int FillColour() {
    return graph.fillPattern == 0 ? Black : graph.fillColour; // the empty pattern fills with the background
}

void RequireGraphics() {
    if (GraphicsActive()) return;
    WriteLn("BGI Error: Graphics not initialized (use InitGraph)");
    Halt(1);
}

void EnterGraphics() {
    graph.active = true;
    Video.mode = VideoMode::Graphics;
    Video.graphics.fill(0);
    MarkGraphicsRows(0, ScreenHeight - 1);
    Video.graphicsPalette = StandardPalette;
    CurrentHost().VideoModeChanged();
}

// ---- Lines ----

// Pixel i of a line steps once along its main axis and moves along the other by the rounded share
// of the way, which is Bresenham's choice with ties going forward. Only the steps whose main coordinate
// lies on the screen are visited, so far-away endpoints cost nothing; thickness 3 widens each pixel
// by one on both sides across the main axis.
void DrawLine(int x1, int y1, int x2, int y2, int colour, int thickness) {
    const long long dx = std::llabs(static_cast<long long>(x2) - x1);
    const long long dy = std::llabs(static_cast<long long>(y2) - y1);
    const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    const bool alongX = dx >= dy;
    const long long major = alongX ? dx : dy, minor = alongX ? dy : dx;
    const int start = alongX ? x1 : y1, step = alongX ? sx : sy;
    const int limit = alongX ? ScreenWidth : ScreenHeight;
    // Steps i with 0 <= start + step * i < limit.
    long long first = step > 0 ? -static_cast<long long>(start) : static_cast<long long>(start) - (limit - 1);
    long long last = step > 0 ? static_cast<long long>(limit - 1) - start : start;
    first = std::max(first, 0LL);
    last = std::min(last, major);
    const int half = thickness >= ThickWidth ? 1 : 0;
    for (long long i = first; i <= last; ++i) {
        const long long offset = major == 0 ? 0 : (2 * i * minor + major) / (2 * major);
        const int along = start + step * static_cast<int>(i);
        if (alongX) {
            const int y = y1 + sy * static_cast<int>(offset);
            for (int w = -half; w <= half; ++w) Plot(along, y + w, colour);
        } else {
            const int x = x1 + sx * static_cast<int>(offset);
            for (int w = -half; w <= half; ++w) Plot(x + w, along, colour);
        }
    }
}

// ---- Discs ----

// A pixel belongs to a disc of radius r when dx² + dy² <= r² + r, that is when its centre lies within
// about r + 1/2 of the disc's centre: the disc is the same seen from all eight directions, and spans
// rows -r to r. On the row dy it covers the columns within the half-width below.
int HalfWidth(int radius, int dy) {
    const long long v = static_cast<long long>(radius) * radius + radius - static_cast<long long>(dy) * dy;
    if (v < 0 || radius < 0) return -1;
    auto h = static_cast<long long>(std::sqrt(static_cast<double>(v)));
    while (h * h > v) --h;
    while ((h + 1) * (h + 1) <= v) ++h;
    return static_cast<int>(h);
}

// Which pixels of a pie lie in its sector, by the signs of cross products with the edge directions
// (y grows upward here); directions are in 1/65536 so that right angles are exact.
struct Sector {
    bool full = true;
    bool empty = false;
    bool wide = false; // more than half a turn
    long long sx = 0, sy = 0, ex = 0, ey = 0;

    bool Contains(int dx, int dyDown) const {
        if (full) return true;
        if (dx == 0 && dyDown == 0) return true;
        if (empty) return false;
        const long long px = dx, py = -dyDown;
        const long long fromStart = sx * py - sy * px, toEnd = px * ey - py * ex;
        if (wide) return !(fromStart < 0 && toEnd < 0);
        return fromStart >= 0 && toEnd >= 0;
    }
};

Sector MakeSector(int startAngle, int endAngle) {
    Sector s;
    int start = ((startAngle % 360) + 360) % 360;
    int end = ((endAngle % 360) + 360) % 360;
    if (end <= start && endAngle != startAngle) end += 360;
    const int sweep = end - start;
    s.full = sweep >= 360;
    s.empty = sweep == 0;
    s.wide = sweep > 180;
    const double pi = 3.14159265358979323846;
    s.sx = std::llround(std::cos(start * pi / 180) * 65536);
    s.sy = std::llround(std::sin(start * pi / 180) * 65536);
    s.ex = std::llround(std::cos(end * pi / 180) * 65536);
    s.ey = std::llround(std::sin(end * pi / 180) * 65536);
    return s;
}

// Calls plot(x) for the columns x1..x2 of the screen.
template <typename Plotter> void ForColumns(int x1, int x2, Plotter plot) {
    for (int x = std::max(x1, 0); x <= std::min(x2, ScreenWidth - 1); ++x) plot(x);
}

void FillDisc(int cx, int cy, int radius, const Sector& sector, int colour) {
    const int top = std::max(cy - radius, 0), bottom = std::min(cy + radius, ScreenHeight - 1);
    for (int y = top; y <= bottom; ++y) {
        const int h = HalfWidth(radius, y - cy);
        if (sector.full) {
            Span(y, cx - h, cx + h, colour);
            continue;
        }
        std::uint8_t* row = DrawRow(y);
        ForColumns(cx - h, cx + h, [&](int x) {
            if (sector.Contains(x - cx, y - cy)) row[x] = static_cast<std::uint8_t>(colour & 15);
        });
    }
}

// The outline of a disc: its pixels with a neighbour (left, right, up or down) outside it, so that it
// is exactly the edge of the filled disc and closes it for a flood fill.
void DiscOutline(int cx, int cy, int radius, const Sector& sector, int colour) {
    if (radius < 0) return;
    const int top = std::max(cy - radius, 0), bottom = std::min(cy + radius, ScreenHeight - 1);
    for (int y = top; y <= bottom; ++y) {
        const int dy = y - cy;
        const int h = HalfWidth(radius, dy);
        const int inner = std::min(HalfWidth(radius, dy - 1), HalfWidth(radius, dy + 1));
        const int edge = std::min(inner + 1, h); // nearest column to the centre that is on the edge
        auto plot = [&](int x) {
            if (sector.Contains(x - cx, dy)) Plot(x, y, colour);
        };
        ForColumns(cx - h, cx - edge, plot);
        ForColumns(cx + edge, cx + h, plot);
    }
}

void DrawArc(int cx, int cy, int radius, const Sector& sector) {
    const int half = graph.lineThickness >= ThickWidth ? 1 : 0;
    for (int r = radius - half; r <= radius + half; ++r) DiscOutline(cx, cy, r, sector, graph.colour);
}

// ---- Flood fill ----

struct Seed {
    int x, y;
};

// Scanline fill: each seed grows into its whole run of the row, which is painted at once; the rows
// above and below are scanned for runs to seed. The fill colour is no boundary, so painted pixels are
// marked visited to end the fill.
struct FloodFiller {
    std::vector<std::uint8_t> visited = std::vector<std::uint8_t>(ScreenWidth * ScreenHeight);
    std::vector<Seed> seeds;
    std::uint8_t border = 0;

    bool Open(int x, int y) const {
        const auto i = static_cast<std::size_t>(y * ScreenWidth + x);
        return !visited[i] && Video.graphics[i] != border;
    }

    void SeedRuns(int y, int left, int right) {
        if (y < 0 || y >= ScreenHeight) return;
        bool inRun = false;
        for (int x = left; x <= right; ++x) {
            const bool open = Open(x, y);
            if (open && !inRun) seeds.push_back({x, y});
            inRun = open;
        }
    }

    void Fill(int x0, int y0, int colour) {
        std::fill(visited.begin(), visited.end(), 0);
        seeds.clear();
        seeds.push_back({x0, y0});
        while (!seeds.empty()) {
            const Seed s = seeds.back();
            seeds.pop_back();
            if (!Open(s.x, s.y)) continue;
            int left = s.x, right = s.x;
            while (left > 0 && Open(left - 1, s.y)) --left;
            while (right < ScreenWidth - 1 && Open(right + 1, s.y)) ++right;
            const auto runStart = static_cast<std::size_t>(s.y * ScreenWidth + left);
            const auto runLength = static_cast<std::size_t>(right - left + 1);
            std::memset(&visited[runStart], 1, runLength);
            MarkGraphicsRows(s.y, s.y);
            std::memset(&Video.graphics[runStart], colour & 15, runLength);
            SeedRuns(s.y - 1, left, right);
            SeedRuns(s.y + 1, left, right);
        }
    }
};

FloodFiller& Filler() {
    static FloodFiller filler;
    return filler;
}

// ---- Images: a header of width - 1 and height - 1 (16 bits each, low byte first), then one byte per
// pixel, rows top first. A pixel that lay off the screen is saved as OutsidePixel and not put back.

constexpr std::uint8_t OutsidePixel = 0x80;
constexpr std::size_t ImageHeader = 4;

void PutWord(ImageBuffer& image, std::size_t at, int value) {
    image[at] = static_cast<std::uint8_t>(value & 0xFF);
    image[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

int GetWord(const ImageBuffer& image, std::size_t at) {
    return image[at] | image[at + 1] << 8;
}

} // namespace

// ---- Mode changes ----

void InitGraph(std::string_view /*driverDirectory*/) {
    graph = GraphState{};
    EnterGraphics();
}

void CloseGraph() {
    graph.active = false;
    BiosSetTextMode();
}

void RestoreCrtMode() {
    graph.active = false;
    BiosSetTextMode();
}

// Setting the mode again starts it afresh, as the library does: a clear screen, the standard palette
// and the default drawing settings.
void SetGraphMode(int /*mode: only the 640 x 480 mode exists*/) {
    graph = GraphState{};
    EnterGraphics();
}

bool GraphicsActive() {
    return graph.active && Video.mode == VideoMode::Graphics;
}

// ---- Drawing state ----

void SetColor(int colour) {
    graph.colour = colour & 15;
}

int GetColor() {
    return graph.colour;
}

void SetLineStyle(int /*style*/, unsigned /*pattern*/, int thickness) {
    graph.lineThickness = thickness >= ThickWidth ? ThickWidth : NormWidth;
}

void SetFillStyle(int pattern, int colour) {
    graph.fillPattern = pattern;
    graph.fillColour = colour & 15;
}

void SetTextStyle(int /*font*/, int /*direction*/, int size) {
    graph.textSize = std::clamp(size, 1, 10);
}

void SetRGBPalette(int index, int red, int green, int blue) {
    if (index < 0 || index >= 16) return;
    auto component = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
    At(Video.graphicsPalette, index) = {component(red), component(green), component(blue)};
}

// ---- Drawing ----

void ClearViewPort() {
    RequireGraphics();
    Video.graphics.fill(0);
    MarkGraphicsRows(0, ScreenHeight - 1);
}

void PutPixel(int x, int y, int colour) {
    RequireGraphics();
    Plot(x, y, colour);
}

int GetPixel(int x, int y) {
    RequireGraphics();
    return OnScreen(x, y) ? Row(y)[x] : 0;
}

void Line(int x1, int y1, int x2, int y2) {
    RequireGraphics();
    DrawLine(x1, y1, x2, y2, graph.colour, graph.lineThickness);
}

void Rectangle(int x1, int y1, int x2, int y2) {
    RequireGraphics();
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int half = graph.lineThickness >= ThickWidth ? 1 : 0;
    FilledRectangle(x1 - half, y1 - half, x2 + half, y1 + half, graph.colour);
    FilledRectangle(x1 - half, y2 - half, x2 + half, y2 + half, graph.colour);
    FilledRectangle(x1 - half, y1 - half, x1 + half, y2 + half, graph.colour);
    FilledRectangle(x2 - half, y1 - half, x2 + half, y2 + half, graph.colour);
}

void Circle(int x, int y, int radius) {
    RequireGraphics();
    DrawArc(x, y, radius, Sector{});
}

void Bar(int x1, int y1, int x2, int y2) {
    RequireGraphics();
    FilledRectangle(x1, y1, x2, y2, FillColour());
}

void PieSlice(int x, int y, int startAngle, int endAngle, int radius) {
    RequireGraphics();
    if (radius < 0) return;
    const Sector sector = MakeSector(startAngle, endAngle);
    FillDisc(x, y, radius, sector, FillColour());
    DrawArc(x, y, radius, sector);
    if (sector.full) return;
    const double pi = 3.14159265358979323846;
    for (int angle : {startAngle, endAngle}) {
        const int ex = x + static_cast<int>(std::lround(radius * std::cos(angle * pi / 180)));
        const int ey = y - static_cast<int>(std::lround(radius * std::sin(angle * pi / 180)));
        DrawLine(x, y, ex, ey, graph.colour, graph.lineThickness);
    }
}

void FloodFill(int x, int y, int border) {
    RequireGraphics();
    if (!OnScreen(x, y) || Row(y)[x] == (border & 15)) return;
    FloodFiller& filler = Filler();
    filler.border = static_cast<std::uint8_t>(border & 15);
    filler.Fill(x, y, FillColour());
}

void SetTextWatcher(std::function<void(const TextDrawn&)> watcher) {
    textWatcher = std::move(watcher);
}

void OutTextXY(int x, int y, std::string_view cp437) {
    RequireGraphics();
    const int size = graph.textSize;
    if (textWatcher) textWatcher({x, y, TextWidth(cp437), TextHeight(cp437), size, cp437});
    for (std::size_t i = 0; i < cp437.size(); ++i) {
        const auto& glyph = Font8x8[static_cast<unsigned char>(cp437[i])];
        const int left = x + static_cast<int>(i) * 8 * size;
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                if (!(At(glyph, row) & (0x80 >> column))) continue;
                const int px = left + column * size, py = y + row * size;
                FilledRectangle(px, py, px + size - 1, py + size - 1, graph.colour);
            }
        }
    }
}

int TextWidth(std::string_view cp437) {
    return 8 * graph.textSize * static_cast<int>(cp437.size());
}

int TextHeight(std::string_view /*cp437*/) {
    return 8 * graph.textSize;
}

// ---- Saved screen rectangles ----

unsigned ImageSize(int x1, int y1, int x2, int y2) {
    const unsigned width = static_cast<unsigned>(std::abs(x2 - x1)) + 1;
    const unsigned height = static_cast<unsigned>(std::abs(y2 - y1)) + 1;
    return static_cast<unsigned>(ImageHeader) + width * height;
}

void GetImage(int x1, int y1, int x2, int y2, ImageBuffer& image) {
    RequireGraphics();
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int width = x2 - x1 + 1, height = y2 - y1 + 1;
    image.resize(ImageSize(x1, y1, x2, y2));
    PutWord(image, 0, width - 1);
    PutWord(image, 2, height - 1);
    std::size_t at = ImageHeader;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) image[at++] = OnScreen(x, y) ? Row(y)[x] : OutsidePixel;
    }
}

// Only the copy mode exists: the rectangle comes back exactly as it was saved.
void PutImage(int x, int y, const ImageBuffer& image, int /*mode*/) {
    RequireGraphics();
    if (image.size() < ImageHeader) return;
    const int width = GetWord(image, 0) + 1, height = GetWord(image, 2) + 1;
    if (image.size() < ImageHeader + static_cast<std::size_t>(width * height)) return;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* source = &image[ImageHeader + static_cast<std::size_t>(row * width)];
        for (int column = 0; column < width; ++column) {
            if (source[column] != OutsidePixel) Plot(x + column, y + row, source[column]);
        }
    }
}

void ResetGraphics() {
    graph = GraphState{};
}

} // namespace kovrel
