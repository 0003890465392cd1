#include "program/game_folder.h"

#include <array>
#include <system_error>

namespace kovrel {

namespace fs = std::filesystem;

namespace {

// The graphics driver's folder marks the game's files; the game itself looks for more inside.
bool HoldsGameFiles(const fs::path& folder) {
    std::error_code error;
    return fs::is_directory(folder / "bgi", error);
}

} // namespace

fs::path ProgramFile(const char* argv0) {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) return self;
    // Without /proc: the name it was started by, when that holds a folder.
    const fs::path named = argv0 != nullptr ? argv0 : "";
    if (!named.has_parent_path()) return {};
    return fs::weakly_canonical(named, error);
}

fs::path FindGameFolder(const fs::path& programFolder, const fs::path& installedData) {
    if (programFolder.empty()) return {};
    const std::array<fs::path, 2> candidates = {programFolder, programFolder / installedData};
    for (const fs::path& folder : candidates) {
        if (!HoldsGameFiles(folder)) continue;
        std::error_code error;
        const fs::path clean = fs::weakly_canonical(folder, error);
        return error ? folder : clean;
    }
    return {};
}

fs::path FindInstalledGameFolder(const fs::path& programFile) {
    return FindGameFolder(programFile.parent_path(), KOVREL_DATA_FROM_PROGRAM);
}

} // namespace kovrel
