// For the harnesses of the game's file readers: the input becomes a file of the program's current
// directory, a private folder under the system's temporary directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/dos.h"

namespace kovrel {

inline void WriteFuzzFile(const char* name, const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = [] {
        auto dir = std::filesystem::temp_directory_path() / ("kovrel-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        SetDosCurrentDirectory(dir);
        return dir;
    }();
    std::ofstream(folder / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace kovrel
