/*
 * Packs pixel values into bytes of red, green and blue and writes them as a PNG through libpng's
 * simplified API.
 */
#include "hosts/script/png_writer.h"

#include <png.h>

namespace kovrel {

bool WritePng(const std::filesystem::path& path, int width, int height,
              const std::vector<std::uint32_t>& pixels) {
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width * height)) return false;
    std::vector<std::uint8_t> rgb;
    rgb.reserve(pixels.size() * 3);
    for (const std::uint32_t pixel : pixels) {
        // 0x112233 becomes the bytes 0x11, 0x22, 0x33: each cast drops what lies above the low
        // eight bits.
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<std::uint8_t>(pixel));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // The stride 0 tells libpng that rows follow one another without padding, width * 3 bytes
    // each, as rgb holds them.
    const bool written =
        png_image_write_to_file(&image, path.string().c_str(), 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}

} // namespace kovrel
