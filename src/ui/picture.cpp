#include "ui/picture.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/dos.h"
#include "platform/video.h"

namespace kovrel {

namespace {

constexpr std::size_t HeaderSize = 128;
constexpr std::uint32_t PixelCount = PictureWidth * PictureHeight;
constexpr std::uint8_t LargestLiteral = 192;

// The file's bytes read in order; reading past the end marks the file as cut short.
struct ByteCursor {
    std::vector<std::uint8_t> bytes;
    std::size_t position = HeaderSize;
    bool cutShort = false;

    std::uint8_t Next() {
        if (position >= bytes.size()) {
            cutShort = true;
            return 0;
        }
        return bytes[position++];
    }
};

std::vector<std::uint8_t> ReadWholeFile(const PString& fileName) {
    const std::string bytes = ReadHostFile(HostPath(fileName)).value_or("");
    return {bytes.begin(), bytes.end()};
}

void DecodePixels(ByteCursor& in, std::array<std::uint8_t, PixelCount>& pixels) {
    std::uint32_t count = 0;
    while (count < PixelCount && !in.cutShort) {
        std::uint8_t value = in.Next();
        std::uint32_t run = 1;
        if (value > LargestLiteral) {
            run = value - LargestLiteral;
            value = in.Next();
        }
        // A run that would carry past the last pixel is cut: the block holds one screen, and a damaged
        // file must not write beyond it.
        run = std::min(run, PixelCount - count);
        std::fill_n(pixels.begin() + count, run, value);
        count += run;
    }
}

void DecodePalette(ByteCursor& in, std::array<std::uint8_t, 768>& palette) {
    in.Next(); // the palette marker, whatever it holds
    for (std::uint8_t& component : palette) component = static_cast<std::uint8_t>(in.Next() >> 2);
}

} // namespace

void SetPictureMode() {
    BiosSetPictureMode();
}

void SetPicturePalette(const std::array<std::uint8_t, 768>& palette) {
    BiosSetColourRegisters(0, 256, palette.data());
}

void LoadPicture(const PString& fileName, PcxPicture& picture) {
    if (!FileExists(fileName)) return;
    picture.pixels = std::make_unique<std::array<std::uint8_t, PixelCount>>();
    picture.fileName = fileName;
    ByteCursor in{ReadWholeFile(fileName)};
    DecodePixels(in, *picture.pixels);
    DecodePalette(in, picture.palette);
    // A file cut short counts as unreadable: no picture rather than the end of the game.
    if (in.cutShort) picture.pixels.reset();
}

void ShowPicture(const PString& fileName) {
    if (!FileExists(fileName)) return;
    PcxPicture picture;
    LoadPicture(fileName, picture);
    if (!picture.pixels) return;
    SetPicturePalette(picture.palette);
    std::copy(picture.pixels->begin(), picture.pixels->end(), Video.picture.begin());
    picture.pixels.reset();
}

} // namespace kovrel
