#include "program/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <vector>

#include "lang/lang.h"
#include "lang/language.h"

namespace kovrel {

namespace {

using Reason = std::optional<std::string>;
// Sets what the option asks for from its value (empty for a flag); the reason when the value is wrong.
using OptionEffect = Reason (*)(ProgramOptions&, std::string_view value);

struct OptionEntry {
    std::string_view name;
    std::string_view value; // what the option takes, as the usage names it; empty: a flag
    std::string_view help;  // empty: an option for the program's own use, left out of the usage
    OptionEffect effect;
};

std::optional<std::uint64_t> WholeNumber(std::string_view text, std::uint64_t low, std::uint64_t high) {
    std::uint64_t n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty() || n < low || n > high)
        return std::nullopt;
    return n;
}

Reason NotANumber(std::string_view option, std::string_view value, std::uint64_t low, std::uint64_t high) {
    return TrUtf8("%s : « %s » n'est pas un nombre de %s à %s", option, value, low, high);
}

// A flag's effect: it sets its field.
template <bool ProgramOptions::*Flag> Reason SetFlag(ProgramOptions& options, std::string_view) {
    options.*Flag = true;
    return std::nullopt;
}

// A text taken as it is (an address, a name: what they name is looked at where they are used).
Reason SetText(std::string_view option, std::string_view value, std::string& text) {
    if (value.empty()) return TrUtf8("%s attend une valeur", option);
    text = value;
    return std::nullopt;
}

// A file's name, taken as it is (what opening it finds is said when it is opened); an empty one names
// no file.
Reason SetFileName(std::string_view option, std::string_view value, std::string& name) {
    if (value.empty()) return TrUtf8("%s : il faut un nom de fichier", option);
    name = value;
    return std::nullopt;
}

constexpr auto Options = std::to_array<OptionEntry>({
    {"--fullscreen", "", TrLater("démarrer en plein écran"), SetFlag<&ProgramOptions::fullscreen>},
    {"--scale", TrLater("N"), TrLater("agrandir la fenêtre N fois (1 à 8)"),
     [](ProgramOptions& o, std::string_view value) -> Reason {
         const auto n = WholeNumber(value, 1, LargestScale);
         if (!n) return NotANumber("--scale", value, 1, LargestScale);
         o.scale = static_cast<int>(*n);
         return std::nullopt;
     }},
    {"--mute", "", TrLater("démarrer sans le son"), SetFlag<&ProgramOptions::mute>},
    {"--fresh", "", TrLater("démarrer avec les réglages d'origine, sans ceux de la dernière partie"),
     SetFlag<&ProgramOptions::fresh>},
    {"--seed", TrLater("N"), TrLater("fixer la graine du hasard, pour rejouer la même partie"),
     [](ProgramOptions& o, std::string_view value) -> Reason {
         const auto n = WholeNumber(value, 0, UINT32_MAX);
         if (!n) return NotANumber("--seed", value, 0, UINT32_MAX);
         o.seed = static_cast<std::uint32_t>(*n);
         return std::nullopt;
     }},
    {"--dir", TrLater("DOSSIER"), TrLater("prendre DOSSIER pour dossier du jeu"),
     [](ProgramOptions& o, std::string_view value) -> Reason {
         std::error_code error;
         if (value.empty() || !std::filesystem::is_directory(value, error))
             return TrUtf8("%s : « %s » n'est pas un dossier", "--dir", value);
         o.dir = value;
         return std::nullopt;
     }},
    {"--lang", TrLater("LANGUE"), TrLater("jouer dans la LANGUE dite (fr, en…) plutôt que celle du bureau"),
     [](ProgramOptions& o, std::string_view value) -> Reason {
         if (!IsLanguageCode(value)) return TrUtf8("%s : « %s » n'est pas un nom de langue", "--lang", value);
         o.language = value;
         return std::nullopt;
     }},
    {"--record", TrLater("FICHIER"), TrLater("enregistrer la partie dans FICHIER"),
     [](ProgramOptions& o, std::string_view value) { return SetFileName("--record", value, o.record); }},
    {"--replay", TrLater("FICHIER"), TrLater("rejouer la partie enregistrée dans FICHIER"),
     [](ProgramOptions& o, std::string_view value) { return SetFileName("--replay", value, o.replay); }},
    {"--host", "", TrLater("ouvrir une partie en réseau, que d'autres rejoignent"),
     SetFlag<&ProgramOptions::host>},
    {"--relay", TrLater("ADRESSE[:PORT][,…]"),
     TrLater("avec --host, l'ouvrir sur ces relais, l'un après l'autre, plutôt que dans le programme"),
     [](ProgramOptions& o, std::string_view value) { return SetText("--relay", value, o.relay); }},
    {"--listen", TrLater("ADRESSE[:PORT]"),
     TrLater("avec --host, écouter là (0.0.0.0:8470 sans cette option)"),
     [](ProgramOptions& o, std::string_view value) { return SetText("--listen", value, o.listen); }},
    {"--join", TrLater("[ADRESSE[:PORT][,…]/SALLE]"),
     TrLater("rejoindre la partie en réseau de cette salle (la demander sans elle)"),
     [](ProgramOptions& o, std::string_view value) -> Reason {
         o.join = std::string(value); // what it names is looked at once the program knows its language
         return std::nullopt;
     }},
    {"--watch", "", TrLater("avec --join, regarder la partie sans y jouer"), SetFlag<&ProgramOptions::watch>},
    {"--name", TrLater("NOM"), TrLater("le nom sous lequel les autres vous voient"),
     [](ProgramOptions& o, std::string_view value) { return SetText("--name", value, o.name); }},
    {"--resume", TrLater("[FICHIER]"),
     TrLater("reprendre une partie enregistrée inachevée (la dernière sans FICHIER)"),
     [](ProgramOptions& o, std::string_view value) -> Reason {
         o.resume = std::string(value);
         return std::nullopt;
     }},
    {"--referee", "", "", SetFlag<&ProgramOptions::referee>},
    {"--recording", TrLater("FICHIER"), "",
     [](ProgramOptions& o,
        std::string_view value) { return SetFileName("--recording", value, o.refereeRecording); }},
    {"--help", "", TrLater("afficher cette aide"), SetFlag<&ProgramOptions::help>},
    {"--version", "", TrLater("afficher la version"), SetFlag<&ProgramOptions::version>},
});

// A replay plays the recorded game as it was: its own seed, settings and language, and no new
// recording of it. A room's game is the opener's: who joins takes its seed; a resumed game is its
// recording's.
constexpr auto Exclusive = std::to_array<std::array<std::string_view, 2>>({{"--record", "--replay"},
                                                                           {"--seed", "--replay"},
                                                                           {"--fresh", "--replay"},
                                                                           {"--lang", "--replay"},
                                                                           {"--host", "--join"},
                                                                           {"--host", "--replay"},
                                                                           {"--join", "--replay"},
                                                                           {"--seed", "--join"},
                                                                           {"--resume", "--replay"},
                                                                           {"--resume", "--host"},
                                                                           {"--resume", "--join"},
                                                                           {"--resume", "--seed"},
                                                                           {"--resume", "--record"},
                                                                           {"--relay", "--listen"}});

// Options that mean something only beside another.
constexpr auto Needs = std::to_array<std::array<std::string_view, 2>>(
    {{"--watch", "--join"}, {"--relay", "--host"}, {"--listen", "--host"}});

const OptionEntry* FindOption(std::string_view name) {
    for (const OptionEntry& entry : Options)
        if (entry.name == name) return &entry;
    return nullptr;
}

// One argument, with its value taken from "--name=value" or from the next argument; its name is added
// to those given.
Reason ReadOption(std::span<const std::string_view> arguments, std::size_t& i, ProgramOptions& options,
                  std::vector<std::string_view>& given) {
    const std::string_view argument = arguments[i];
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const OptionEntry* entry = argument.starts_with("--") ? FindOption(name) : nullptr;
    if (entry == nullptr)
        return argument.starts_with("-") ? TrUtf8("option inconnue : %s", name)
                                         : TrUtf8("argument inattendu : %s", argument);
    given.push_back(entry->name);
    if (entry->value.empty()) {
        if (equals != std::string_view::npos) return TrUtf8("%s ne prend pas de valeur", name);
        return entry->effect(options, {});
    }
    if (equals != std::string_view::npos) return entry->effect(options, argument.substr(equals + 1));
    // A value in brackets may be left out: the next argument is it unless it is an option.
    const bool optional = entry->value.starts_with('[');
    if (optional && (i + 1 == arguments.size() || arguments[i + 1].starts_with("-")))
        return entry->effect(options, {});
    if (i + 1 == arguments.size()) return TrUtf8("%s attend une valeur (%s)", name, TrUtf8(entry->value));
    return entry->effect(options, arguments[++i]);
}

// The columns a UTF-8 text takes in a terminal: one a character.
std::size_t Columns(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::ranges::count_if(utf8, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string OptionWithValue(const OptionEntry& entry) {
    return entry.value.empty() ? std::string(entry.name)
                               : std::string(entry.name) + " " + TrUtf8(entry.value);
}

} // namespace

std::optional<std::string> ReadCommandLine(std::span<const std::string_view> arguments,
                                           ProgramOptions& options) {
    std::vector<std::string_view> given;
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (Reason reason = ReadOption(arguments, i, options, given)) return reason;
    const auto was = [&](std::string_view name) { return std::ranges::find(given, name) != given.end(); };
    for (const auto& [a, b] : Exclusive)
        if (was(a) && was(b)) return TrUtf8("%s et %s ne vont pas ensemble", a, b);
    for (const auto& [a, b] : Needs)
        if (was(a) && !was(b)) return TrUtf8("%s ne va qu'avec %s", a, b);
    if (was("--name") && !was("--host") && !was("--join"))
        return TrUtf8("%s ne va qu'avec %s", "--name", "--host, --join");
    return std::nullopt;
}

std::string UsageText() {
    std::string usage = TrUtf8("usage : %s", "kovrel");
    for (const OptionEntry& entry : Options)
        if (!entry.help.empty()) usage += " [" + OptionWithValue(entry) + "]";
    return usage + "\n";
}

std::string HelpText() {
    std::string text =
        TrUtf8("Kovrel, artillerie au tour par tour de 2 à 8 joueurs, sur un même PC ou en réseau.") +
        "\n\n" + UsageText() + "\n";
    std::size_t width = 0; // the longest option with its value, and two blanks after it
    for (const OptionEntry& entry : Options)
        if (!entry.help.empty()) width = std::max(width, Columns(OptionWithValue(entry)) + 2);
    for (const OptionEntry& entry : Options) {
        if (entry.help.empty()) continue; // for the relay's own use
        const std::string option = OptionWithValue(entry);
        text += "  " + option + std::string(width - Columns(option), ' ') + TrUtf8(entry.help) + "\n";
    }
    // TRANSLATORS: the columns line up in a terminal: keep the second column where it starts.
    const std::string keys =
        TrUtf8("Touches :\n"
               "  menus, listes   ↑ ↓ ou la souris pour choisir, Entrée ou un clic pour valider,\n"
               "                  F1 aide, Échap au menu principal pour quitter\n"
               "  votre tour      ← → angle, ↑ ↓ force, PgPréc/PgSuiv arme, Entrée tir,\n"
               "                  ; et : déplacer le tank, Échap options, S son, F1 aide\n"
               "  bombe humaine   ← → marcher, ; et : sauter, Entrée la faire exploser\n"
               "  fenêtre         Alt+Entrée plein écran, F12 maintenue accélère le jeu,\n"
               "                  fermer la fenêtre quitte le jeu\n");
    return text + "\n" + keys;
}

std::string VersionText() {
    return "kovrel " KOVREL_VERSION "\n";
}

} // namespace kovrel
