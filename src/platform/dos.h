// DOS services: directory search, file test, the end of the process.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace kovrel {

constexpr int FaArchive = 0x20;

// True when a directory entry matches the pattern (DOS error code 0). A leading backslash is the root
// of the drive, backslashes separate, the name pattern matches case-insensitively with * and ?.
bool FindFirst(std::string_view pattern, int attributes);
bool FileExists(std::string_view name);

// The host file that a DOS path names (the same mapping as FindFirst, without wildcards).
std::filesystem::path HostPath(std::string_view dosPath);
// The whole of a file of the host, or its first most bytes; nothing when it cannot be read. The C
// library's files, not the streams', whose locales the web page would carry for nothing.
std::optional<std::string> ReadHostFile(const std::filesystem::path& path,
                                        std::size_t most = std::numeric_limits<std::size_t>::max());

// Where "\" and the current directory are on the host (the scripted host's --root and --dir).
void SetDosRoot(const std::filesystem::path& root);
void SetDosCurrentDirectory(const std::filesystem::path& dir);

// Ending the process unwinds to main, so that the host shuts down cleanly.
struct ProgramExit {
    int code;
};
[[noreturn]] void Halt(int code);

} // namespace kovrel
