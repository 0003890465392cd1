#include "titles/place_titles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "records/records.h"

namespace kovrel {

namespace {

// The page offers a button for every key a place names, and none for a key it does not; a place that
// reads keys alone takes a tap on the screen for one.
void ExpectButtonsForKeys(const std::string& label) {
    const PlaceGuide guide = GuideOf(label);
    const auto names = [&](const char* key) { return guide.keys.find(key) != std::string::npos; };
    const auto offers = [&](unsigned control) { return (guide.controls & control) != 0; };
    const std::string place = Utf8FromCp437(label);
    EXPECT_EQ(offers(ControlLeftRight), names("←")) << place;
    EXPECT_EQ(offers(ControlUpDown), names("↑")) << place;
    EXPECT_EQ(offers(ControlWeapon), names("PgPréc")) << place;
    EXPECT_EQ(offers(ControlHelp), names("F1")) << place;
    EXPECT_EQ(offers(ControlTyping), names("tapez")) << place;
    EXPECT_EQ(offers(ControlTapKey), names("une touche") && !names("clic")) << place;
    // Any key goes on where a key is named; a turn's Entrée fires.
    EXPECT_EQ(offers(ControlEnter) || offers(ControlFire), names("Entrée") || names("une touche")) << place;
    EXPECT_EQ(offers(ControlFire), names("Entrée tir")) << place;
    // A turn takes Échap (its options) and ; : (moving) beside the keys its title has room for.
    const bool turn = label.starts_with("turn:");
    EXPECT_EQ(offers(ControlEscape), names("Échap") || turn) << place;
    EXPECT_EQ(offers(ControlMove), names("; :") || turn) << place;
}

// The labels as the game names them (code page 437), and the title each gives.
TEST(PlaceTitles, EachPlaceTellsWhereThePlayerIsAndItsKeys) {
    ResetAllRecords();
    Players[1].name = "Joueur 2";
    Players[3].name = Dos("Hélène");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"title", "Kovrel — une touche pour commencer"},
        {"menu:Menu principal",
         "Kovrel — Menu principal : ↑ ↓ choix, Entrée valider, F1 aide, Échap quitter"},
        {Dos("menu:Options de départ"),
         "Kovrel — Options de départ : ↑ ↓ choix, Entrée valider, F1 aide, Échap retour"},
        {"menu:Options", "Kovrel — Options : ↑ ↓ choix, Entrée valider"},
        {Dos("menu:1er tour terminé"), "Kovrel — 1er tour terminé : ↑ ↓ choix, Entrée valider"},
        {"list:Armes disponibles :", "Kovrel — Boutique : ↑ ↓ arme, Entrée acheter"},
        {"list:Faites un choix", "Kovrel — Boutique : ↑ ↓ quantité, Entrée valider"},
        {"message:Et avec ceci ?", "Kovrel — Boutique : ← → Oui ou Non, Entrée valider"},
        {"list:Changer le nom de :", "Kovrel — Noms des joueurs : ↑ ↓ joueur, Entrée valider"},
        // A value list is titled with the value it changes: the title says what it is instead.
        {"list:2", "Kovrel — Choix : ↑ ↓ valeur, Entrée valider"},
        {"message:Quitter Kovrel ?", "Kovrel — Quitter Kovrel ? : ← → bouton, Entrée valider"},
        {Dos("message:Contrôle du tank"), "Kovrel — Contrôle du tank : ← → bouton, Entrée valider"},
        {Dos("input:Nouveau nom pour Hélène"),
         "Kovrel — Nouveau nom pour Hélène : tapez le texte, Entrée valider, Échap annuler"},
        {"turn:2", "Kovrel — Joueur 2 : ← → angle, ↑ ↓ force, PgPréc/PgSuiv arme, Entrée tir, F1 aide"},
        {"turn:4", "Kovrel — Hélène : ← → angle, ↑ ↓ force, PgPréc/PgSuiv arme, Entrée tir, F1 aide"},
        {"place:4", "Kovrel — Hélène : cliquez où poser le tank"},
        {"place:9", "Kovrel — Joueur 9 : cliquez où poser le tank"},
        {"walk", "Kovrel — Bombe humaine : ← → marcher, ; : sauter, Entrée exploser"},
        {"key:eliminated", "Kovrel — une touche pour continuer"},
        {"key:terrain", "Kovrel — Nouveau terrain : une touche ou un clic pour continuer"},
        {"key:statistics", "Kovrel — Statistiques : une touche ou un clic pour continuer"},
        {"key:missiles", "Kovrel — Informations sur les missiles : une touche ou un clic pour continuer"},
        {"key:help", "Kovrel — Aide : une touche pour revenir"},
        {"key:picture", "Kovrel — une touche pour revenir"},
        {std::string(EndedLabel), "Kovrel — Démarrage impossible : une touche pour fermer"},
        {"walking", "Kovrel"},
        {"", "Kovrel"},
    };
    for (const auto& [label, title] : cases) {
        EXPECT_EQ(WindowTitle(label), title) << Utf8FromCp437(label);
        EXPECT_EQ(KeysLine(label).empty() ? "Kovrel" : "Kovrel — " + KeysLine(label), title)
            << Utf8FromCp437(label);
        ExpectButtonsForKeys(label);
    }
    ResetAllRecords();
}

} // namespace

} // namespace kovrel
