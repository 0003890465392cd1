#include "hosts/record/recordings_folder.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace kovrel {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t DateLength = 19; // 2025-12-22_11-32-48

// A name DatedRecordingPath gives: the date, perhaps "-N", the extension.
bool IsDatedName(const std::string& name) {
    const std::string_view extension = RecordingExtension;
    if (name.size() < DateLength + extension.size() || !name.ends_with(extension)) return false;
    constexpr std::string_view Shape = "dddd-dd-dd_dd-dd-dd";
    for (std::size_t i = 0; i < DateLength; ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if ((Shape[i] == 'd') != digit || (!digit && name[i] != Shape[i])) return false;
    }
    return true;
}

} // namespace

fs::path RecordingsFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && fs::path(data).is_absolute()) return fs::path(data) / "kovrel" / "recordings";
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return {};
    return fs::path(home) / ".local" / "share" / "kovrel" / "recordings";
}

fs::path DatedRecordingPath(const fs::path& folder, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char date[DateLength + 1];
    std::strftime(date, sizeof date, "%Y-%m-%d_%H-%M-%S", &local);
    fs::path path = folder / (std::string(date) + RecordingExtension);
    std::error_code ec;
    for (int n = 2; fs::exists(path, ec); ++n)
        path = folder / (std::string(date) + "-" + std::to_string(n) + RecordingExtension);
    return path;
}

void KeepLatestRecordings(const fs::path& folder, int keep) {
    std::vector<fs::path> dated;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && IsDatedName(entry.path().filename().string()))
            dated.push_back(entry.path());
    std::sort(dated.begin(), dated.end());
    for (std::size_t i = 0; i + static_cast<std::size_t>(keep) < dated.size(); ++i) fs::remove(dated[i], ec);
}

} // namespace kovrel
