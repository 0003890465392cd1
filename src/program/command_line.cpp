#include "program/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <vector>

namespace kovrel {

namespace {

using Reason = std::optional<std::string>;
// Sets what the option asks for from its value (empty for a flag); the reason when the value is wrong.
using OptionEffect = Reason (*)(ProgramOptions&, std::string_view value);

struct OptionEntry {
    std::string_view name;
    std::string_view value; // what the option takes, as the usage names it; empty: a flag
    std::string_view help;
    OptionEffect effect;
};

std::optional<std::uint64_t> WholeNumber(std::string_view text, std::uint64_t low, std::uint64_t high) {
    std::uint64_t n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty() || n < low || n > high)
        return std::nullopt;
    return n;
}

std::string Quoted(std::string_view text) {
    return "« " + std::string(text) + " »";
}

Reason NotANumber(std::string_view option, std::string_view value, std::uint64_t low, std::uint64_t high) {
    return std::string(option) + " : " + Quoted(value) + " n'est pas un nombre de " + std::to_string(low) +
           " à " + std::to_string(high);
}

// A flag's effect: it sets its field.
template <bool ProgramOptions::*Flag> Reason SetFlag(ProgramOptions& options, std::string_view) {
    options.*Flag = true;
    return std::nullopt;
}

// A file's name, taken as it is (what opening it finds is said when it is opened); an empty one names
// no file.
Reason SetFileName(std::string_view option, std::string_view value, std::string& name) {
    if (value.empty()) return std::string(option) + " : il faut un nom de fichier";
    name = value;
    return std::nullopt;
}

constexpr auto Options = std::to_array<OptionEntry>({
    {"--fullscreen", "", "démarrer en plein écran", SetFlag<&ProgramOptions::fullscreen>},
    {"--scale", "N", "agrandir la fenêtre N fois (1 à 8)",
     [](ProgramOptions& o, std::string_view value) -> Reason {
         const auto n = WholeNumber(value, 1, LargestScale);
         if (!n) return NotANumber("--scale", value, 1, LargestScale);
         o.scale = static_cast<int>(*n);
         return std::nullopt;
     }},
    {"--mute", "", "démarrer sans le son", SetFlag<&ProgramOptions::mute>},
    {"--fresh", "", "démarrer avec les réglages d'origine, sans ceux de la dernière partie",
     SetFlag<&ProgramOptions::fresh>},
    {"--seed", "N", "fixer la graine du hasard, pour rejouer la même partie",
     [](ProgramOptions& o, std::string_view value) -> Reason {
         const auto n = WholeNumber(value, 0, UINT32_MAX);
         if (!n) return NotANumber("--seed", value, 0, UINT32_MAX);
         o.seed = static_cast<std::uint32_t>(*n);
         return std::nullopt;
     }},
    {"--dir", "DOSSIER", "prendre DOSSIER pour dossier du jeu",
     [](ProgramOptions& o, std::string_view value) -> Reason {
         std::error_code error;
         if (value.empty() || !std::filesystem::is_directory(value, error))
             return "--dir : " + Quoted(value) + " n'est pas un dossier";
         o.dir = value;
         return std::nullopt;
     }},
    {"--record", "FICHIER", "enregistrer la partie dans FICHIER",
     [](ProgramOptions& o, std::string_view value) { return SetFileName("--record", value, o.record); }},
    {"--replay", "FICHIER", "rejouer la partie enregistrée dans FICHIER",
     [](ProgramOptions& o, std::string_view value) { return SetFileName("--replay", value, o.replay); }},
    {"--help", "", "afficher cette aide", SetFlag<&ProgramOptions::help>},
    {"--version", "", "afficher la version", SetFlag<&ProgramOptions::version>},
});

// A replay plays the recorded game as it was: its own seed and settings, and no new recording of it.
constexpr std::array<std::array<std::string_view, 2>, 3> Exclusive = {
    {{"--record", "--replay"}, {"--seed", "--replay"}, {"--fresh", "--replay"}}};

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
        return argument.starts_with("-") ? "option inconnue : " + std::string(name)
                                         : "argument inattendu : " + std::string(argument);
    given.push_back(entry->name);
    if (entry->value.empty()) {
        if (equals != std::string_view::npos) return std::string(name) + " ne prend pas de valeur";
        return entry->effect(options, {});
    }
    if (equals != std::string_view::npos) return entry->effect(options, argument.substr(equals + 1));
    if (i + 1 == arguments.size())
        return std::string(name) + " attend une valeur (" + std::string(entry->value) + ")";
    return entry->effect(options, arguments[++i]);
}

std::string OptionWithValue(const OptionEntry& entry) {
    return entry.value.empty() ? std::string(entry.name)
                               : std::string(entry.name) + " " + std::string(entry.value);
}

} // namespace

std::optional<std::string> ReadCommandLine(std::span<const std::string_view> arguments,
                                           ProgramOptions& options) {
    std::vector<std::string_view> given;
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (Reason reason = ReadOption(arguments, i, options, given)) return reason;
    const auto was = [&](std::string_view name) { return std::ranges::find(given, name) != given.end(); };
    for (const auto& [a, b] : Exclusive)
        if (was(a) && was(b)) return std::string(a) + " et " + std::string(b) + " ne vont pas ensemble";
    return std::nullopt;
}

std::string UsageText() {
    std::string usage = "usage : kovrel";
    for (const OptionEntry& entry : Options) usage += " [" + OptionWithValue(entry) + "]";
    return usage + "\n";
}

std::string HelpText() {
    std::string text =
        "Kovrel, artillerie au tour par tour de 2 à 8 joueurs sur un même PC.\n\n" + UsageText() + "\n";
    std::size_t width = 0; // the longest option with its value, and two blanks after it
    for (const OptionEntry& entry : Options) width = std::max(width, OptionWithValue(entry).size() + 2);
    for (const OptionEntry& entry : Options) {
        std::string line = "  " + OptionWithValue(entry);
        line.resize(2 + width, ' ');
        text += line + std::string(entry.help) + "\n";
    }
    return text + "\n"
                  "Touches :\n"
                  "  menus, listes   ↑ ↓ ou la souris pour choisir, Entrée ou un clic pour valider,\n"
                  "                  F1 aide, Échap au menu principal pour quitter\n"
                  "  votre tour      ← → angle, ↑ ↓ force, PgPréc/PgSuiv arme, Entrée tir,\n"
                  "                  ; et : déplacer le tank, Échap options, S son, F1 aide\n"
                  "  bombe humaine   ← → marcher, ; et : sauter, Entrée la faire exploser\n"
                  "  fenêtre         Alt+Entrée plein écran, F12 maintenue accélère le jeu,\n"
                  "                  fermer la fenêtre quitte le jeu\n";
}

std::string VersionText() {
    return "kovrel " KOVREL_VERSION "\n";
}

} // namespace kovrel
