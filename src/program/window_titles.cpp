#include "program/window_titles.h"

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
};

constexpr std::string_view AnyKey = "une touche ou un clic pour continuer";

// The first rule that fits is taken: the particular places before the kinds of dialog.
constexpr auto Rules = std::to_array<TitleRule>({
    {"title", Place::None, "", "une touche pour commencer"},
    {"menu:Menu principal", Place::Fixed, "Menu principal",
     "↑ ↓ choix, Entrée valider, F1 aide, Échap quitter"},
    {"menu:Options de d\x82part", Place::Fixed, "Options de départ",
     "↑ ↓ choix, Entrée valider, F1 aide, Échap retour"},
    {"menu:", Place::Rest, "", "↑ ↓ choix, Entrée valider"},
    {"list:Armes disponibles :", Place::Fixed, "Boutique", "↑ ↓ arme, Entrée acheter"},
    {"list:Faites un choix", Place::Fixed, "Boutique", "↑ ↓ quantité, Entrée valider"},
    {"message:Et avec ceci ?", Place::Fixed, "Boutique", "← → Oui ou Non, Entrée valider"},
    {"list:Changer le nom de :", Place::Fixed, "Noms des joueurs", "↑ ↓ joueur, Entrée valider"},
    {"list:", Place::Fixed, "Choix", "↑ ↓ valeur, Entrée valider"},
    {"message:", Place::Rest, "", "← → bouton, Entrée valider"},
    {"input:", Place::Rest, "", "tapez le texte, Entrée valider, Échap annuler"},
    {"turn:", Place::Player, "", "← → angle, ↑ ↓ force, PgPréc/PgSuiv arme, Entrée tir, F1 aide"},
    {"place:", Place::Player, "", "cliquez où poser le tank"},
    {"walk", Place::Fixed, "Bombe humaine", "← → marcher, ; : sauter, Entrée exploser"},
    {"key:terrain", Place::Fixed, "Nouveau terrain", AnyKey},
    {"key:statistics", Place::Fixed, "Statistiques", AnyKey},
    {"key:missiles", Place::Fixed, "Informations sur les missiles", AnyKey},
    {"key:help", Place::Fixed, "Aide", "une touche pour revenir"},
    {"key:picture", Place::None, "", "une touche pour revenir"},
    {"key:", Place::None, "", "une touche pour continuer"},
    {EndedLabel, Place::Fixed, "Démarrage impossible", "une touche pour fermer"},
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

std::string WindowTitle(std::string_view label) {
    for (const TitleRule& rule : Rules) {
        if (!Fits(rule, label)) continue;
        const std::string place = PlaceName(rule, label);
        return "Kovrel — " + (place.empty() ? "" : place + " : ") + std::string(rule.keys);
    }
    return "Kovrel";
}

} // namespace kovrel
