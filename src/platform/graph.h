// The graphics library the game draws with: 640 x 480 in 16 colours, indexed pixels in a byte
// framebuffer, the built-in 8 x 8 font at sizes 1 and 2. Coordinates are clipped to the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace kovrel {

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;

// Colours of the standard palette.
enum Colour : int {
    Black = 0,
    Blue = 1,
    Green = 2,
    Cyan = 3,
    Red = 4,
    Magenta = 5,
    Brown = 6,
    LightGray = 7,
    DarkGray = 8,
    LightBlue = 9,
    LightGreen = 10,
    LightCyan = 11,
    LightRed = 12,
    LightMagenta = 13,
    Yellow = 14,
    White = 15
};

constexpr int SolidLn = 0;
constexpr int NormWidth = 1;
constexpr int ThickWidth = 3;
constexpr int SolidFill = 1;
constexpr int DefaultFont = 0;
constexpr int HorizDir = 0;
constexpr int NormalPut = 0;
constexpr int VgaHiMode = 2; // 640 x 480, 16 colours

// Mode changes.
void InitGraph(std::string_view driverDirectory);
void CloseGraph();     // back to text mode
void RestoreCrtMode(); // text mode, graphics state kept for SetGraphMode
void SetGraphMode(int mode);
bool GraphicsActive();

// Drawing state.
void SetColor(int colour);
int GetColor();
void SetLineStyle(int style, unsigned pattern, int thickness);
void SetFillStyle(int pattern, int colour);
void SetTextStyle(int font, int direction, int size);
void SetRGBPalette(int index, int red, int green, int blue);

// Drawing. Any of these outside graphics mode ends the program with the library's error.
void ClearViewPort();
void PutPixel(int x, int y, int colour);
int GetPixel(int x, int y); // 0 off screen
void Line(int x1, int y1, int x2, int y2);
void Rectangle(int x1, int y1, int x2, int y2);
void Circle(int x, int y, int radius);
void Bar(int x1, int y1, int x2, int y2);
void PieSlice(int x, int y, int startAngle, int endAngle, int radius);
void FloodFill(int x, int y, int border);
void OutTextXY(int x, int y, std::string_view cp437);
int TextWidth(std::string_view cp437);
int TextHeight(std::string_view cp437);

// Saved screen rectangles. The buffer carries its own size, like the library's heap blocks.
using ImageBuffer = std::vector<std::uint8_t>;
unsigned ImageSize(int x1, int y1, int x2, int y2);
void GetImage(int x1, int y1, int x2, int y2, ImageBuffer& image);
void PutImage(int x, int y, const ImageBuffer& image, int mode);

// What OutTextXY is about to write: where, the rectangle its characters take, the font's size, the text.
struct TextDrawn {
    int x = 0, y = 0, width = 0, height = 0, size = 1;
    std::string_view cp437;
};
// Told of every text before it is written, so that tests can see each keep to its box; empty for none.
void SetTextWatcher(std::function<void(const TextDrawn&)> watcher);

// Put every drawing setting back to its start-up value (tests start clean).
void ResetGraphics();

} // namespace kovrel
