/*
 * Chooses the language and loads its catalogue. WantedLanguages turns the environment into a list
 * of codes, best first, from which ChooseLanguage takes the first available one, and SetLanguage
 * puts a code into effect. The current code here and the catalogue held by lang.cpp must change
 * together, which SetLanguage sees to. French needs no file and is the fallback throughout.
 */
#include "lang/language.h"

#include <algorithm>
#include <filesystem>

#include "lang/catalogue.h"
#include "lang/lang.h"
#include "lang/translation.h"
#include "platform/dos.h"

namespace kovrel {

namespace {

std::string current = std::string(French);

// Each item of a list, the separator given; empty items are left out.
std::vector<std::string_view> Split(std::string_view list, char separator) {
    std::vector<std::string_view> items;
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(separator, start);
        if (end == std::string_view::npos) end = list.size();
        // "de::es" gives de and es; an empty list gives nothing.
        if (end > start) items.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// Adds the locale's codes, the more precise first: pt_BR.UTF-8 gives pt_BR then pt, and de@euro
// gives de alone. A code may be added twice, which does no harm since ChooseLanguage stops at the
// first match.
void AddLocale(std::string_view locale, std::vector<std::string>& wanted) {
    const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    const std::string_view language = name.substr(0, name.find('_'));
    if (name != language) wanted.emplace_back(name);
    if (!language.empty()) wanted.emplace_back(language);
}

} // namespace

bool IsLanguageCode(std::string_view code) {
    // The code becomes a folder name in LanguageFile's path, so dots, slashes and backslashes must
    // not pass.
    return !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    });
}

bool SetLanguage(std::string_view code, std::string& error) {
    // French is restored before anything can fail, so a false return leaves the program in French,
    // and the errors below are written in French too.
    current = std::string(French);
    ClearTranslations();
    if (code == French) return true;
    if (!IsLanguageCode(code)) {
        error = TrUtf8("« %s » n'est pas le nom d'une langue", std::string(code));
        return false;
    }
    const std::string path = LanguageFile(code, "kovrel.mo");
    const std::optional<std::string> bytes = ReadHostFile(HostPath(path));
    if (!bytes) {
        error = TrUtf8("aucun catalogue pour la langue %s (%s)", std::string(code), path);
        return false;
    }
    // Filled apart from the catalogue in use, which is replaced only once the whole file has been
    // read.
    Catalogue catalogue;
    if (!ReadCatalogue(*bytes, catalogue, error)) {
        // The old reason is copied into the arguments before error is overwritten, giving for
        // instance "lang\de\kovrel.mo : trop court pour un catalogue".
        error = TrUtf8("%s : %s", path, error);
        return false;
    }
    UseTranslations(std::move(catalogue));
    current = std::string(code);
    return true;
}

const std::string& CurrentLanguage() {
    return current;
}

std::string LanguageFile(std::string_view code, std::string_view name) {
    return "lang\\" + std::string(code) + "\\" + std::string(name);
}

bool LanguageAvailable(std::string_view code) {
    // Tells only that the catalogue exists; SetLanguage may still find it unreadable.
    return code == French || (IsLanguageCode(code) && FileExists(LanguageFile(code, "kovrel.mo")));
}

std::vector<std::string> AvailableLanguages() {
    std::vector<std::string> codes;
    std::error_code ec;
    // With ec given, a missing folder raises no exception: the loop does not run and French alone
    // is returned. An error on the way ends the list early.
    for (std::filesystem::directory_iterator entry(HostPath("lang"), ec), end; !ec && entry != end;
         entry.increment(ec)) {
        const std::string code = entry->path().filename().string();
        if (code != French && LanguageAvailable(code)) codes.push_back(code);
    }
    // Directories are listed in no set order. French is left out above so that it can go first,
    // outside the sorting.
    std::sort(codes.begin(), codes.end());
    codes.insert(codes.begin(), std::string(French));
    return codes;
}

std::vector<std::string> WantedLanguages(const Environment& environment) {
    auto value = [&](const char* name) -> std::string {
        const std::optional<std::string> v = environment(name);
        // An unset variable and an empty one count the same, so either lets the next one decide.
        return v ? *v : std::string();
    };
    std::string locale = value("LC_ALL");
    if (locale.empty()) locale = value("LC_MESSAGES");
    if (locale.empty()) locale = value("LANG");
    std::vector<std::string> wanted;
    // C.UTF-8 is the C locale with a character set.
    const std::string_view name = std::string_view(locale).substr(0, locale.find_first_of(".@"));
    // This comes before LANGUAGE is read: in the C locale, LANGUAGE has no effect.
    if (name.empty() || name == "C" || name == "POSIX") return wanted;
    const std::string list = value("LANGUAGE");
    if (list.empty()) {
        AddLocale(locale, wanted);
        return wanted;
    }
    // LANGUAGE replaces the locale's own language rather than adding to it: with LANG=pt_BR.UTF-8
    // and LANGUAGE=de_AT:es, the result is de_AT, de, es.
    for (const std::string_view item : Split(list, ':')) AddLocale(item, wanted);
    return wanted;
}

std::string ChooseLanguage(const std::vector<std::string>& wanted,
                           const std::function<bool(std::string_view)>& available) {
    // If de_AT, de and es are wanted and only de and es are available, de is chosen.
    for (const std::string& code : wanted)
        if (available(code)) return code;
    return std::string(French);
}

} // namespace kovrel
