#include "titles/place_titles.h"

#include <array>
#include <charconv>

#include "platform/cp437.h"
#include "records/records.h"

namespace kovrel {

namespace {

// What the title names before the keys.
enum class Place {
    None,   // the keys alone
    Rest,   // what follows the rule's label: a dialog's title
    Player, // the player whose number follows the rule's label
    Fixed,  // the rule's own text
};

struct TitleRule {
    std::string_view label; // the label, or how it starts when it ends in ':'
    Place place;
    std::string_view placeText;
    std::string_view keys;
    unsigned controls;
};

constexpr std::string_view AnyKey = "une touche ou un clic pour continuer";

constexpr unsigned MenuKeys = ControlUpDown | ControlEnter;
constexpr unsigned FullMenuKeys = MenuKeys | ControlHelp | ControlEscape;
constexpr unsigned ButtonKeys = ControlLeftRight | ControlEnter;
constexpr unsigned TurnKeys = ControlLeftRight | ControlUpDown | ControlFire | ControlWeapon | ControlEscape |
                              ControlHelp | ControlMove;
constexpr unsigned KeyOnly = ControlTapKey | ControlEnter;

// The first rule that fits is taken: the particular places before the kinds of dialog.
constexpr auto Rules = std::to_array<TitleRule>({
    {"title", Place::None, "", "une touche pour commencer", KeyOnly},
    {"menu:Menu principal", Place::Fixed, "Menu principal",
     "↑ ↓ choix, Entrée valider, F1 aide, Échap quitter", FullMenuKeys},
    {"menu:Options de d\x82part", Place::Fixed, "Options de départ",
     "↑ ↓ choix, Entrée valider, F1 aide, Échap retour", FullMenuKeys},
    {"menu:", Place::Rest, "", "↑ ↓ choix, Entrée valider", MenuKeys},
    {"list:Armes disponibles :", Place::Fixed, "Boutique", "↑ ↓ arme, Entrée acheter", MenuKeys},
    {"list:Faites un choix", Place::Fixed, "Boutique", "↑ ↓ quantité, Entrée valider", MenuKeys},
    {"message:Et avec ceci ?", Place::Fixed, "Boutique", "← → Oui ou Non, Entrée valider", ButtonKeys},
    {"list:Changer le nom de :", Place::Fixed, "Noms des joueurs", "↑ ↓ joueur, Entrée valider", MenuKeys},
    {"list:", Place::Fixed, "Choix", "↑ ↓ valeur, Entrée valider", MenuKeys},
    {"message:", Place::Rest, "", "← → bouton, Entrée valider", ButtonKeys},
    {"input:", Place::Rest, "", "tapez le texte, Entrée valider, Échap annuler",
     ControlTyping | ControlEnter | ControlEscape},
    {"turn:", Place::Player, "", "← → angle, ↑ ↓ force, PgPréc/PgSuiv arme, Entrée tir, F1 aide", TurnKeys},
    {"place:", Place::Player, "", "cliquez où poser le tank", 0},
    {"walk", Place::Fixed, "Bombe humaine", "← → marcher, ; : sauter, Entrée exploser",
     ControlLeftRight | ControlMove | ControlEnter},
    {"key:terrain", Place::Fixed, "Nouveau terrain", AnyKey, ControlEnter},
    {"key:statistics", Place::Fixed, "Statistiques", AnyKey, ControlEnter},
    {"key:missiles", Place::Fixed, "Informations sur les missiles", AnyKey, ControlEnter},
    {"key:help", Place::Fixed, "Aide", "une touche pour revenir", KeyOnly},
    {"key:picture", Place::None, "", "une touche pour revenir", KeyOnly},
    {"key:", Place::None, "", "une touche pour continuer", KeyOnly},
    {EndedLabel, Place::Fixed, "Démarrage impossible", "une touche pour fermer", KeyOnly},
});

bool Fits(const TitleRule& rule, std::string_view label) {
    return rule.label.ends_with(':') ? label.starts_with(rule.label) : label == rule.label;
}

// The player's name from the number after the rule's label; the number itself if it names none.
std::string PlayerName(std::string_view number) {
    int n = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (error != std::errc{} || end != number.data() + number.size() || n < 1 || n > MaxPlayers)
        return "Joueur " + std::string(number);
    return Utf8FromCp437(Players[n - 1].name);
}

std::string PlaceName(const TitleRule& rule, std::string_view label) {
    const std::string_view rest = label.substr(rule.label.size());
    switch (rule.place) {
    case Place::None: return "";
    case Place::Rest: return Utf8FromCp437(rest);
    case Place::Player: return PlayerName(rest);
    case Place::Fixed: return std::string(rule.placeText);
    }
    return "";
}

} // namespace

PlaceGuide GuideOf(std::string_view label) {
    for (const TitleRule& rule : Rules)
        if (Fits(rule, label)) return {PlaceName(rule, label), std::string(rule.keys), rule.controls};
    return {};
}

std::string KeysLine(std::string_view label) {
    const PlaceGuide guide = GuideOf(label);
    return guide.where.empty() ? guide.keys : guide.where + " : " + guide.keys;
}

std::string WindowTitle(std::string_view label) {
    const std::string line = KeysLine(label);
    return line.empty() ? "Kovrel" : "Kovrel — " + line;
}

} // namespace kovrel
