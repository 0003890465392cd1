// Folders for what tests write, and reading back what was written.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "platform/dos.h"

namespace kovrel {

// A fresh folder under the system's temporary directory, removed with everything in it when the
// object goes: every file a test writes goes into one.
struct ScratchFolder {
    std::filesystem::path path;

    explicit ScratchFolder(std::string_view name)
        : path(std::filesystem::temp_directory_path() /
               ("kovrel-" + std::string(name) + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    void Write(const std::string& name, std::string_view bytes) const {
        std::ofstream(path / name, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
};

// A scratch folder that is the program's current directory while it lives, for tests that put files
// beside the program.
struct TempFolder : ScratchFolder {
    explicit TempFolder(std::string_view name) : ScratchFolder(name) { SetDosCurrentDirectory(path); }
    ~TempFolder() { SetDosCurrentDirectory({}); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

// A whole file's bytes; empty when it cannot be read.
inline std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A text's lines, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace kovrel
