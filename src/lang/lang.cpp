/*
 * Looks texts up in one catalogue shared by the whole program and fills values into them. Tr and
 * TrUtf8 both go through Translated, which returns the French itself when the catalogue has no
 * entry, so an empty catalogue means French. Compose runs after the lookup, on the translated
 * sentence, which is how a translation can reorder the values.
 */
#include "lang/lang.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "lang/language.h"
#include "lang/translation.h"
#include "platform/cp437.h"
#include "platform/dos.h"

namespace kovrel {

namespace {

Catalogue translations;

// The argument a directive at pattern[at] (just after its %) names, and where the directive ends:
// %s the next one, %N$s the Nth; nothing for anything else.
bool ReadDirective(std::string_view pattern, std::size_t& at, std::size_t& next, std::size_t& argument) {
    // at moves only on success, so that Compose can print a refused % and carry on with the
    // character after it. Only a plain %s advances next: with the values a and b, "%2$s %s" gives
    // "b a".
    if (at < pattern.size() && pattern[at] == 's') {
        argument = next++;
        ++at;
        return true;
    }
    std::size_t end = at, n = 0;
    while (end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9')
        n = 10 * n + static_cast<std::size_t>(pattern[end++] - '0');
    // Arguments count from 1, so %0$s is refused, as are digits without "$s" after them.
    if (end == at || n == 0 || pattern.substr(end, 2) != "$s") return false;
    argument = n - 1;
    at = end + 2;
    return true;
}

// The errors a player meets when a file is named wrong or cannot be written.
constexpr std::pair<int, const char*> SystemErrors[] = {
    {ENOENT, TrLater("aucun fichier ou dossier de ce nom")},
    {EACCES, TrLater("permission refusée")},
    {EPERM, TrLater("opération non permise")},
    {EISDIR, TrLater("c'est un dossier")},
    {ENOTDIR, TrLater("un élément du chemin n'est pas un dossier")},
    {ENOSPC, TrLater("plus de place sur le disque")},
    {EROFS, TrLater("disque en lecture seule")},
    {ELOOP, TrLater("trop de liens symboliques")},
    {ENAMETOOLONG, TrLater("nom trop long")},
    {EIO, TrLater("erreur d'entrée-sortie")},
};

} // namespace

std::string SystemErrorText(int error) {
    for (const auto& [number, french] : SystemErrors)
        if (number == error) return TrUtf8(french);
    return std::strerror(error);
}

void UseTranslations(Catalogue catalogue) {
    translations = std::move(catalogue);
}

void ClearTranslations() {
    translations.clear();
}

std::string_view Translated(std::string_view french) {
    // The result views either the catalogue's string or the caller's own text, so it must be used
    // before the catalogue is replaced or cleared and while french still lives.
    const auto found = translations.find(french);
    return found == translations.end() ? french : std::string_view(found->second);
}

std::string Tr(std::string_view french) {
    // The lookup comes first because the keys are UTF-8; only the result is converted.
    return Cp437FromUtf8(Translated(french));
}

// A call without values picks this overload over the template, so Compose does not run and a %%
// stays doubled.
std::string TrUtf8(std::string_view french) {
    return std::string(Translated(french));
}

std::string Compose(std::string_view pattern, std::span<const std::string> arguments) {
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i++];
        std::size_t argument = 0;
        // Tested before ReadDirective, which would refuse the second % and leave both in the text.
        if (c == '%' && i < pattern.size() && pattern[i] == '%') {
            text += '%';
            ++i;
        } else if (c == '%' && ReadDirective(pattern, i, next, argument)) {
            // A directive beyond the last argument adds nothing. Values are appended without being
            // scanned, so a % inside a file name stays as it is.
            if (argument < arguments.size()) text += arguments[argument];
        } else {
            // A character of the sentence, or a % that begins no directive.
            text += c;
        }
    }
    return text;
}

std::string TrFile(std::string_view name) {
    if (CurrentLanguage() == French) return std::string(name);
    // For the code de and the name X.TXT this is lang\de\X.TXT.
    const std::string own = LanguageFile(CurrentLanguage(), name);
    return FileExists(own) ? own : std::string(name);
}

} // namespace kovrel
