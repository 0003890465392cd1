// Which language the program plays in: a setting made before the game starts, like the sound at
// start. French needs no catalogue; any other language is the catalogue lang/CODE/kovrel.mo of the
// game's folder (the DOS current directory), which msgfmt makes from po/CODE.po.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovrel {

inline constexpr std::string_view French = "fr";

// A code names a folder of the game's: letters and _ alone (en, pt_BR), nothing that could climb out.
bool IsLanguageCode(std::string_view code);

// Plays in the language of code from now on, its catalogue read from the game's folder. False, with
// the reason in error, when it has none that can be read: the language is then French.
bool SetLanguage(std::string_view code, std::string& error);
const std::string& CurrentLanguage();

// French, or a language whose catalogue the game's folder holds.
bool LanguageAvailable(std::string_view code);
// Every available language: French, then the others in the order of their codes.
std::vector<std::string> AvailableLanguages();

// The DOS path of a file of the language's own folder.
std::string LanguageFile(std::string_view code, std::string_view name);

// The languages a desktop asks for, the most wanted first, as gettext reads its environment: the
// locale is LC_ALL, else LC_MESSAGES, else LANG (the first that is set and not empty); unless it is
// C or POSIX (C.UTF-8 included), the list of LANGUAGE (colon-separated) takes its place when there is
// one. Each locale name (en_GB.UTF-8@euro) gives its language with its country (en_GB), then its
// language alone (en).
using Environment = std::function<std::optional<std::string>(const char* name)>;
std::vector<std::string> WantedLanguages(const Environment& environment);

// The first wanted language that is available; French when none is.
std::string ChooseLanguage(const std::vector<std::string>& wanted,
                           const std::function<bool(std::string_view)>& available = LanguageAvailable);

} // namespace kovrel
