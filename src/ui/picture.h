// Full-screen 320 x 200 pictures in 256 colours, read from run-length coded PCX files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "records/types.h"

namespace kovrel {

struct PcxPicture {
    PString fileName;
    std::array<std::uint8_t, 768> palette{};                 // 0..63 each, red, green, blue
    std::unique_ptr<std::array<std::uint8_t, 64000>> pixels; // 200 rows of 320
};

void SetPictureMode();
void SetPicturePalette(const std::array<std::uint8_t, 768>& palette);
void LoadPicture(const PString& fileName, PcxPicture& picture);
void ShowPicture(const PString& fileName);

} // namespace kovrel
