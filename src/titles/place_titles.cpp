#include "titles/place_titles.h"

#include <array>
#include <charconv>

#include "lang/lang.h"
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
    // The label's kind ("menu:", "title"), and its title in French when the rule is for that one
    // dialog alone; an empty title takes any label of the kind (every label when the kind ends in ':').
    std::string_view kind;
    std::string_view title;
    Place place;
    std::string_view placeText;
    std::string_view keys;
    unsigned controls;
};

constexpr const char* AnyKey = TrLater("une touche ou un clic pour continuer");

constexpr unsigned MenuKeys = ControlUpDown | ControlEnter;
constexpr unsigned FullMenuKeys = MenuKeys | ControlHelp | ControlEscape;
constexpr unsigned ButtonKeys = ControlLeftRight | ControlEnter;
constexpr unsigned TurnKeys = ControlLeftRight | ControlUpDown | ControlFire | ControlWeapon | ControlEscape |
                              ControlHelp | ControlMove;
constexpr unsigned KeyOnly = ControlTapKey | ControlEnter;

// The first rule that fits is taken: the particular places before the kinds of dialog. The texts are
// French, as the catalogue keys them.
constexpr auto Rules = std::to_array<TitleRule>({
    {"title", "", Place::None, "", TrLater("une touche pour commencer"), KeyOnly},
    {"menu:", TrLater("Menu principal"), Place::Fixed, TrLater("Menu principal"),
     TrLater("↑ ↓ choix, Entrée valider, F1 aide, Échap quitter"), FullMenuKeys},
    {"menu:", TrLater("Options de départ"), Place::Fixed, TrLater("Options de départ"),
     TrLater("↑ ↓ choix, Entrée valider, F1 aide, Échap retour"), FullMenuKeys},
    {"menu:", "", Place::Rest, "", TrLater("↑ ↓ choix, Entrée valider"), MenuKeys},
    {"list:", TrLater("Armes disponibles :"), Place::Fixed, TrLater("Boutique"),
     TrLater("↑ ↓ arme, Entrée acheter"), MenuKeys},
    {"list:", TrLater("Faites un choix"), Place::Fixed, TrLater("Boutique"),
     TrLater("↑ ↓ quantité, Entrée valider"), MenuKeys},
    {"message:", TrLater("Et avec ceci ?"), Place::Fixed, TrLater("Boutique"),
     TrLater("← → Oui ou Non, Entrée valider"), ButtonKeys},
    {"list:", TrLater("Changer le nom de :"), Place::Fixed, TrLater("Noms des joueurs"),
     TrLater("↑ ↓ joueur, Entrée valider"), MenuKeys},
    {"list:", "", Place::Fixed, TrLater("Choix"), TrLater("↑ ↓ valeur, Entrée valider"), MenuKeys},
    {"message:", "", Place::Rest, "", TrLater("← → bouton, Entrée valider"), ButtonKeys},
    {"input:", "", Place::Rest, "", TrLater("tapez le texte, Entrée valider, Échap annuler"),
     ControlTyping | ControlEnter | ControlEscape},
    {"turn:", "", Place::Player, "", TrLater("← → angle, ↑ ↓ force, PgPréc/PgSuiv arme, Entrée tir, F1 aide"),
     TurnKeys},
    {"place:", "", Place::Player, "", TrLater("cliquez où poser le tank"), 0},
    {"walk", "", Place::Fixed, TrLater("Bombe humaine"), TrLater("← → marcher, ; : sauter, Entrée exploser"),
     ControlLeftRight | ControlMove | ControlEnter},
    {"key:terrain", "", Place::Fixed, TrLater("Nouveau terrain"), AnyKey, ControlEnter},
    {"key:statistics", "", Place::Fixed, TrLater("Statistiques"), AnyKey, ControlEnter},
    {"key:missiles", "", Place::Fixed, TrLater("Informations sur les missiles"), AnyKey, ControlEnter},
    {"key:help", "", Place::Fixed, TrLater("Aide"), TrLater("une touche pour revenir"), KeyOnly},
    {"key:picture", "", Place::None, "", TrLater("une touche pour revenir"), KeyOnly},
    {"key:", "", Place::None, "", TrLater("une touche pour continuer"), KeyOnly},
    {EndedLabel, "", Place::Fixed, TrLater("Démarrage impossible"), TrLater("une touche pour fermer"),
     KeyOnly},
});

// The labels are in code page 437 and name dialogs by their titles in the language shown.
bool Fits(const TitleRule& rule, std::string_view label) {
    if (!rule.title.empty()) return label == std::string(rule.kind) + Tr(rule.title);
    return rule.kind.ends_with(':') ? label.starts_with(rule.kind) : label == rule.kind;
}

// The player's name from the number after the rule's label; the number itself if it names none.
std::string PlayerName(std::string_view number) {
    int n = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (error != std::errc{} || end != number.data() + number.size() || n < 1 || n > MaxPlayers)
        return TrUtf8("Joueur %s", number);
    return Utf8FromCp437(Players[n - 1].name);
}

std::string PlaceName(const TitleRule& rule, std::string_view label) {
    const std::string_view rest = label.substr(rule.kind.size());
    switch (rule.place) {
    case Place::None: return "";
    case Place::Rest: return Utf8FromCp437(rest);
    case Place::Player: return PlayerName(rest);
    case Place::Fixed: return TrUtf8(rule.placeText);
    }
    return "";
}

} // namespace

PlaceGuide GuideOf(std::string_view label) {
    for (const TitleRule& rule : Rules)
        if (Fits(rule, label)) return {PlaceName(rule, label), TrUtf8(rule.keys), rule.controls};
    return {};
}

std::string KeysLine(std::string_view label) {
    const PlaceGuide guide = GuideOf(label);
    return guide.where.empty() ? guide.keys : TrUtf8("%s : %s", guide.where, guide.keys);
}

std::string WindowTitle(std::string_view label) {
    const std::string line = KeysLine(label);
    return line.empty() ? "Kovrel" : "Kovrel — " + line;
}

std::string ReplayTitle(std::string_view label) {
    const std::string where = GuideOf(label).where;
    return "Kovrel — " + (where.empty() ? TrUtf8("partie rejouée, Échap l'arrête")
                                        : TrUtf8("%s (partie rejouée, Échap l'arrête)", where));
}

} // namespace kovrel
