#include "program/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "hosts/record/recordings_folder.h"
#include "lang/lang.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view FirstLine = "kovrel-settings 1";
// Far more than the settings line can take: a larger file is not ours, and is not read whole.
constexpr std::size_t LargestFile = 4096;

bool unwritableSaid = false;

// The settings line of a file's text; none, with the reason, when the text is not a settings file.
std::optional<std::string> SettingsLine(const std::string& text, std::string& error) {
    std::size_t pos = 0;
    const auto next = [&](std::string& line) {
        const std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) return false;
        line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = end + 1;
        return true;
    };
    std::string first, second;
    if (!next(first) || first != FirstLine) {
        error = TrUtf8("ce n'est pas un fichier de réglages de Kovrel");
        return std::nullopt;
    }
    if (!next(second) || pos != text.size()) {
        error = TrUtf8("il doit tenir en deux lignes");
        return std::nullopt;
    }
    return second;
}

void SetAside(const fs::path& file, const std::string& reason) {
    fs::path aside = file;
    aside += ".broken";
    std::error_code ec;
    fs::rename(file, aside, ec);
    const std::string said =
        ec ? TrUtf8("%s : %s ; le jeu part de ses réglages d'origine", file.string(), reason)
           : TrUtf8("%s : %s ; mis de côté dans %s, le jeu part de ses réglages d'origine", file.string(),
                    reason, aside.string());
    std::fprintf(stderr, "%s\n", TrUtf8("%s : %s", "kovrel", said).c_str());
}

// A new file beside file, created afresh under a name no other save takes, open for writing; -1 when
// it cannot be. Each save writes one and puts it in the settings' place at once: two games saving
// together never write into one file, and a reader never meets half a file.
int CreateFileBeside(const fs::path& file, fs::path& created) {
    static std::atomic<unsigned> saves = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = file;
        created += ".new-" + std::to_string(::getpid()) + "-" + std::to_string(saves++);
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

} // namespace

fs::path SettingsFile() {
    const fs::path folder = UserFolder("XDG_CONFIG_HOME", ".config");
    return folder.empty() ? folder : folder / "settings";
}

std::optional<Settings> LoadSettingsFile(const fs::path& file) {
    std::error_code ec;
    if (file.empty() || !fs::exists(fs::symlink_status(file, ec))) return std::nullopt;
    // A named pipe or a device is not opened: reading it could hold the program before its window.
    const fs::file_type type = fs::status(file, ec).type();
    if (type != fs::file_type::regular && type != fs::file_type::directory) {
        SetAside(file, TrUtf8("ce n'est pas un fichier de réglages de Kovrel"));
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text(LargestFile + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::string error;
    if (!in.is_open() || in.bad() || fs::is_directory(file, ec)) {
        error = TrUtf8("illisible");
    } else if (text.size() > LargestFile) {
        error = TrUtf8("trop long pour des réglages");
    } else if (const auto line = SettingsLine(text, error)) {
        if (auto settings = ReadSettingsText(*line, error)) return settings;
    }
    SetAside(file, error);
    return std::nullopt;
}

bool SaveSettingsFile(const fs::path& file, std::string_view text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fs::path written;
    const int fd = CreateFileBeside(file, written);
    if (fd < 0) return false;
    const std::string whole = std::string(FirstLine) + "\n" + std::string(text) + "\n";
    const bool complete = ::write(fd, whole.data(), whole.size()) == static_cast<ssize_t>(whole.size());
    if (::close(fd) != 0 || !complete) {
        fs::remove(written, ec);
        return false;
    }
    fs::rename(written, file, ec);
    if (ec) fs::remove(written, ec);
    return !ec;
}

std::string StartWithKeptSettings(const fs::path& file, bool fresh) {
    const std::optional<Settings> kept = fresh ? std::nullopt : LoadSettingsFile(file);
    StartWithSettings(kept);
    unwritableSaid = false;
    return kept ? SettingsText(*kept) : std::string();
}

void KeepChangedSettings(const fs::path& file) {
    const std::optional<std::string> changed = SettingsChanged();
    if (!changed || file.empty()) return;
    if (SaveSettingsFile(file, *changed) || unwritableSaid) return;
    unwritableSaid = true;
    std::fprintf(
        stderr, "%s\n",
        TrUtf8("%s : %s", "kovrel", TrUtf8("réglages non gardés : impossible d'écrire %s", file.string()))
            .c_str());
}

} // namespace kovrel
