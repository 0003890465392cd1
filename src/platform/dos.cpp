/*
 * Maps DOS paths to host paths and answers the game's file look-ups. Split walks a path from the
 * root or the current directory, finding each component through Child; HostPath and FindFirst
 * build on it, and FileExists on HostPath. The root and the current directory are shared state, to
 * be set before the paths that depend on them are resolved. ReadHostFile takes a host path as it
 * is.
 */
#include "platform/dos.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <system_error>

namespace kovrel {

namespace fs = std::filesystem;

namespace {

struct DosDrive {
    fs::path root = "/";
    fs::path current; // empty: the process's own current directory
};

DosDrive drive;

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return name.empty();
    if (pattern[0] == '*') {
        // The star takes nothing first, then one character more each time: *.DAT meets a.dat once
        // it has taken the a.
        for (std::size_t skip = 0; skip <= name.size(); ++skip)
            if (WildcardMatch(pattern.substr(1), name.substr(skip))) return true;
        return false;
    }
    if (name.empty()) return false;
    const bool same = pattern[0] == '?' || std::toupper(static_cast<unsigned char>(pattern[0])) ==
                                               std::toupper(static_cast<unsigned char>(name[0]));
    return same && WildcardMatch(pattern.substr(1), name.substr(1));
}

// A DOS path split at its last backslash: the directory on the host and the name part.
struct SplitPath {
    fs::path directory;
    std::string name;
};

fs::path StartDirectory(std::string_view& dosPath) {
    // The backslash is taken off the caller's view, so that Split goes on with what follows the
    // root.
    if (!dosPath.empty() && dosPath[0] == '\\') {
        dosPath.remove_prefix(1);
        return drive.root;
    }
    return drive.current.empty() ? fs::current_path() : drive.current;
}

// DOS names are case-insensitive: a component that does not exist as written is looked up by name.
fs::path Child(const fs::path& parent, const std::string& name) {
    fs::path exact = parent / name;
    std::error_code ec;
    if (name == "." || name == ".." || fs::exists(exact, ec)) return exact;
    for (const auto& entry : fs::directory_iterator(parent, ec))
        if (WildcardMatch(name, entry.path().filename().string())) return entry.path();
    // Nothing matches: the path as written still serves for a file that is yet to be created.
    return exact;
}

SplitPath Split(std::string_view dosPath) {
    fs::path directory = StartDirectory(dosPath);
    std::size_t start = 0;
    for (std::size_t i = 0; i < dosPath.size(); ++i) {
        if (dosPath[i] != '\\' && dosPath[i] != '/') continue;
        // Empty components are passed over: \A\\B.DAT goes from the root through A and leaves
        // B.DAT as the name.
        if (i > start) directory = Child(directory, std::string(dosPath.substr(start, i - start)));
        start = i + 1;
    }
    return {directory, std::string(dosPath.substr(start))};
}

bool IsOrdinaryFile(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.is_regular_file(ec);
}

} // namespace

fs::path HostPath(std::string_view dosPath) {
    SplitPath split = Split(dosPath);
    // A path that ends in a separator has no name part and gives the directory itself.
    return split.name.empty() ? split.directory : Child(split.directory, split.name);
}

bool FindFirst(std::string_view pattern, int attributes) {
    const SplitPath split = Split(pattern);
    std::error_code ec;
    fs::directory_iterator it(split.directory, ec);
    if (ec) return false;
    (void)attributes; // ordinary files match whatever attributes are asked for
    for (const auto& entry : it) {
        if (IsOrdinaryFile(entry) && WildcardMatch(split.name, entry.path().filename().string())) return true;
    }
    return false;
}

bool FileExists(std::string_view name) {
    const fs::path path = HostPath(name);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    // Opened for a moment, as a file may exist and still refuse to be read.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file != nullptr) std::fclose(file);
    return file != nullptr;
}

std::optional<std::string> ReadHostFile(const fs::path& path, std::size_t most) {
    std::error_code ec;
    // On POSIX systems fopen can open a directory for reading, so one is ruled out first.
    if (fs::is_directory(path, ec)) return std::nullopt;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::string bytes;
    std::array<char, 4096> block{};
    // got starts at 1 only to enter the loop. With most at 5000 a long file is read as 4096 bytes,
    // then 904; a read of 0 ends it early, at the end of the file or on an error, which ferror
    // tells apart.
    for (std::size_t got = 1; got > 0 && bytes.size() < most;) {
        got = std::fread(block.data(), 1, std::min(block.size(), most - bytes.size()), file);
        bytes.append(block.data(), got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return bytes;
}

void SetDosRoot(const fs::path& root) {
    drive.root = root;
}

void SetDosCurrentDirectory(const fs::path& dir) {
    drive.current = dir;
}

void Halt(int code) {
    // An exception, so that the destructors of the frames it passes run on the way to whoever
    // catches it.
    throw ProgramExit{code};
}

} // namespace kovrel
