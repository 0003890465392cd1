// PNG files of rendered screens, for the replay tool's shots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kovrel {

// pixels: width * height values 0xRRGGBB, rows top first. False when the file cannot be written.
bool WritePng(const std::filesystem::path& path, int width, int height,
              const std::vector<std::uint32_t>& pixels);

} // namespace kovrel
