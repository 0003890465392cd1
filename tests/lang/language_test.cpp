// The language the program plays in: chosen as gettext reads a desktop's environment, set from the
// game folder's catalogues, and the texts composed in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lang/lang.h"
#include "lang/language.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "support/case_name.h"
#include "support/temp_folder.h"

namespace kovrel {

namespace {

// A name missing from variables is an unset variable, while one mapped to "" is set but empty. The
// order of wanted counts, as the lists are compared whole.
struct EnvironmentCase {
    const char* name;
    std::map<std::string, std::string> variables;
    std::vector<std::string> wanted;
};

class DesktopLanguages : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(DesktopLanguages, FollowGettextsOrder) {
    const auto& variables = GetParam().variables;
    // Answering std::nullopt for a name that is not in the map keeps an unset variable apart from
    // an empty one, which the case AnEmptyOneIsUnset relies on.
    const Environment environment = [&](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    EXPECT_EQ(WantedLanguages(environment), GetParam().wanted);
}

// A locale loses its code set or modifier, then is followed by its bare language: en_GB.UTF-8
// gives en_GB, en, while de gives de once. In LanguageListFirst, "de:en_GB::es" becomes de, en_GB,
// en, es: en comes right after en_GB, the empty item is dropped, and LANG's fr_FR adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Language, DesktopLanguages,
    ::testing::Values(
        EnvironmentCase{"Nothing", {}, {}},
        EnvironmentCase{"Lang", {{"LANG", "en_GB.UTF-8"}}, {"en_GB", "en"}},
        EnvironmentCase{"LanguageAlone", {{"LANG", "de"}}, {"de"}},
        EnvironmentCase{"Modifier", {{"LANG", "fr_BE@euro"}}, {"fr_BE", "fr"}},
        EnvironmentCase{
            "MessagesBeforeLang", {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, {"en_US", "en"}},
        EnvironmentCase{
            "AllBeforeMessages", {{"LC_MESSAGES", "de_DE"}, {"LC_ALL", "en_US"}}, {"en_US", "en"}},
        EnvironmentCase{"AnEmptyOneIsUnset", {{"LC_ALL", ""}, {"LANG", "en_US"}}, {"en_US", "en"}},
        EnvironmentCase{"LanguageListFirst",
                        {{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "de:en_GB::es"}},
                        {"de", "en_GB", "en", "es"}},
        // gettext leaves LANGUAGE aside when the locale is C, and C.UTF-8 is C with a code set.
        EnvironmentCase{"CLocale", {{"LANG", "C"}, {"LANGUAGE", "en"}}, {}},
        EnvironmentCase{"CUtf8Locale", {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "en"}}, {}},
        EnvironmentCase{"PosixLocale", {{"LC_ALL", "POSIX"}, {"LANGUAGE", "en"}}, {}},
        EnvironmentCase{"NoLocaleNoList", {{"LANGUAGE", "en"}}, {}}),
    CaseName);

TEST(Language, TheFirstWantedThatIsAvailableIsChosenElseFrench) {
    const auto available = [](std::string_view code) { return code == "fr" || code == "en"; };
    // The order of the wishes decides: fr_CA is not available, so fr is taken before en is tried.
    // An empty list and a list with nothing available both end at fr.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "fr"},           {{"en_US", "en"}, "en"}, {{"de", "en"}, "en"}, {{"fr_CA", "fr", "en"}, "fr"},
        {{"de", "es"}, "fr"},
    };
    for (const auto& [wanted, chosen] : cases) EXPECT_EQ(ChooseLanguage(wanted, available), chosen);
}

// A game folder of its own, with whatever catalogues and help files a case needs.
class LanguageFolder : public ::testing::Test {
  protected:
    TempFolder folder{"language"};

    // The folders must exist before the file is written; create_directories accepts those already
    // there, so several files can share one.
    void Put(const std::string& name, std::string_view bytes) {
        std::filesystem::create_directories((folder.path / name).parent_path());
        folder.Write(name, bytes);
    }
    void PutEnglish() {
        Put("lang/en/kovrel.mo", FileText(std::filesystem::path(KOVREL_GAME_DIR) / "lang/en/kovrel.mo"));
    }
    // The language set outlives a test, so French is put back for the next one. This runs before
    // the fixture's folder is destroyed, and also after a failed ASSERT.
    void TearDown() override {
        std::string error;
        SetLanguage(French, error);
    }
};

TEST_F(LanguageFolder, ACatalogueChangesEveryTextAndFrenchPutsThemBack) {
    PutEnglish();
    std::string error;
    ASSERT_TRUE(SetLanguage("en", error)) << error;
    EXPECT_EQ(CurrentLanguage(), "en");
    EXPECT_EQ(Tr("Oui"), "Yes");
    // Tr's result is compared in its Dos form, and the argument goes in already converted; TrUtf8
    // below is compared with the plain literal.
    EXPECT_EQ(Tr("Nouveau nom pour %s", Dos("Zoé")), Dos("New name for Zoé"));
    EXPECT_EQ(TrUtf8("une touche pour commencer"), "a key to start");
    // A text the catalogue does not have is shown as written.
    EXPECT_EQ(Tr("Pas dans le catalogue"), "Pas dans le catalogue");
    ASSERT_TRUE(SetLanguage(French, error));
    // French needs no catalogue here, yet the text still comes out in its Dos form rather than as
    // the literal's bytes.
    EXPECT_EQ(Tr("Etes-vous sûr ?"), Dos("Etes-vous sûr ?"));
    EXPECT_EQ(Tr("Joueur %s", 3), "Joueur 3");
}

TEST_F(LanguageFolder, WithoutAReadableCatalogueTheGameStaysFrench) {
    Put("lang/de/kovrel.mo", "nicht gut");
    PutEnglish();
    // Three different refusals: no file at all, a file of 9 bytes that is too short to be a
    // catalogue, and a code that is a path. The last would lead to the English catalogue put
    // above, so only the check of the name can refuse it.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"es", "aucun catalogue pour la langue es (lang\\es\\kovrel.mo)"},
        {"de", "lang\\de\\kovrel.mo : trop court pour un catalogue"},
        {"../lang/en", "« ../lang/en » n'est pas le nom d'une langue"},
    };
    for (const auto& [code, says] : cases) {
        std::string error;
        // English is set again on each turn so that the checks below can tell a return to French
        // from a language merely left as it was.
        ASSERT_TRUE(SetLanguage("en", error)) << error;
        EXPECT_FALSE(SetLanguage(code, error)) << code;
        EXPECT_EQ(error, says);
        EXPECT_EQ(CurrentLanguage(), "fr") << code;
        EXPECT_EQ(Tr("Oui"), "Oui") << code;
    }
    EXPECT_FALSE(LanguageAvailable("es"));
    EXPECT_FALSE(LanguageAvailable("../lang/en"));
    EXPECT_TRUE(LanguageAvailable("de")); // there, though it will not read
    // French comes first although this folder has no lang/fr.
    EXPECT_EQ(AvailableLanguages(), (std::vector<std::string>{"fr", "de", "en"}));
}

TEST_F(LanguageFolder, AHelpFileIsTheLanguagesOwnCopyWhenThereIsOne) {
    PutEnglish();
    Put("lang/en/Aide.txt", "Help\r\n");
    std::string error;
    // The English copy is already there, but it does not count until English is the language.
    EXPECT_EQ(TrFile("Aide.txt"), "Aide.txt");
    ASSERT_TRUE(SetLanguage("en", error));
    EXPECT_EQ(TrFile("Aide.txt"), "lang\\en\\Aide.txt");
    // With no copy in lang/en, the name comes back unchanged, so the French file is shown.
    EXPECT_EQ(TrFile("AideMenu.txt"), "AideMenu.txt");
}

TEST(Language, ComposedTextsTakeTheirArgumentsInOrderOrByNumber) {
    const std::vector<std::string> two = {"Zoé", "12"};
    // Numbers count from 1: %2$s takes "12". %% gives one % and uses up no argument, so the %s
    // after it still gets "Zoé". %3$s is well formed but past the two arguments and vanishes,
    // whereas %0$s is no directive and stays as written, like %d and a lone % at the end.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"%s a %s ans", "Zoé a 12 ans"},
        {"%2$s years for %1$s", "12 years for Zoé"},
        {"%1$s, %1$s", "Zoé, Zoé"},
        {"50 %% de %s", "50 % de Zoé"},
        // What names no argument is left out; what is not a directive is kept.
        {"%s %s %s", "Zoé 12 "},
        {"%3$s|", "|"},
        {"%d %0$s %", "%d %0$s %"},
    };
    for (const auto& [pattern, text] : cases) EXPECT_EQ(Compose(pattern, two), text) << pattern;
}

} // namespace

} // namespace kovrel
