/*
 * Applies what is decided before the game runs, by the command line or by a recording's header:
 * folder, sound, language and settings. It also reads the text screen back as lines, from which
 * the driver search report is cut.
 */
#include "program/launch.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "game/startup.h"
#include "lang/lang.h"
#include "platform/at.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "program/game_folder.h"
#include "settings/settings.h"

namespace kovrel {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> TextScreenLines() {
    std::vector<std::string> lines;
    for (int row = 0; row < TextRows; ++row) {
        std::string line;
        for (int column = 0; column < TextColumns; ++column)
            line += static_cast<char>(At(Video.text, row * TextColumns + column).character);
        // The explicit length 2 makes NUL count as a blank beside the space. On a blank row
        // find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is erased.
        line.erase(line.find_last_not_of(std::string_view(" \0", 2)) + 1);
        lines.push_back(Utf8FromCp437(line));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

} // namespace

fs::path ChosenGameFolder(const ProgramOptions& options, const fs::path& programFile) {
    // --dir is taken as given, without looking for the game's files in it.
    if (!options.dir.empty()) return options.dir;
    return FindInstalledGameFolder(programFile);
}

void PrepareGame(const ProgramOptions& options, const fs::path& gameFolder) {
    SetSoundAtStart(!options.mute);
    SetDosCurrentDirectory(gameFolder);
}

// Each step takes effect at once: a refused language leaves the recorded sound set, and an
// unreadable settings line leaves the recorded language set too.
bool StartAsRecorded(const RecordingHeader& header, const char* who) {
    SetSoundAtStart(!header.soundOff);
    std::string error;
    if (!SetLanguage(header.language, error)) {
        std::fprintf(stderr, "%s\n", TrUtf8("%s : %s", who, error).c_str());
        return false;
    }
    if (StartWithSettingsText(header.settings, error)) return true;
    std::fprintf(
        stderr, "%s\n",
        TrUtf8("%s : la ligne des réglages de l'enregistrement est illisible : %s", who, error).c_str());
    return false;
}

std::optional<std::string> ChooseProgramLanguage(const ProgramOptions& options,
                                                 const Environment& environment) {
    // Worked out even when --lang is given, since it is the fallback if that language is
    // unavailable.
    const std::string desktop = ChooseLanguage(WantedLanguages(environment));
    const std::string code = options.language.empty() ? desktop : options.language;
    // A language the game lacks is refused in the one the desktop speaks.
    const bool available = LanguageAvailable(code);
    std::string error;
    // A failure here is only printed; the returned reason concerns an unavailable language alone.
    if (!SetLanguage(available ? code : desktop, error))
        std::fprintf(stderr, "%s\n", TrUtf8("%s : %s ; le jeu est en français", "kovrel", error).c_str());
    if (available) return std::nullopt;
    std::string known;
    for (const std::string& language : AvailableLanguages()) known += (known.empty() ? "" : ", ") + language;
    return TrUtf8("%s : « %s » n'est pas une langue du jeu (%s)", "--lang", code, known);
}

std::string DriverSearchReport() {
    const std::vector<std::string> lines = TextScreenLines();
    std::size_t first = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == TrUtf8(DriverSearchHeading)) first = i;
    std::string report;
    for (std::size_t i = first; i < lines.size(); ++i) report += lines[i] + "\n";
    return report;
}

} // namespace kovrel
