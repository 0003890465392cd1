// The reader of compiled catalogues: what msgfmt writes reads whole, in either byte order, and a
// damaged file is refused rather than read past its end.
#include "lang/catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/case_name.h"
#include "support/mo_image.h"
#include "support/temp_folder.h"

namespace kovrel {

namespace {

constexpr const char* Utf8Header = "Content-Type: text/plain; charset=UTF-8\n";

const std::vector<std::pair<std::string, std::string>> Pairs = {
    {"", Utf8Header},
    {"Oui", "Yes"},
    {"Définissez la position de %s", "Place %s"},
    // A text with a context, and one with plural forms.
    {std::string("bouton\x04Ok", 9), "OK"},
    {std::string("%s tir\0%s tirs", 14), std::string("%s shot\0%s shots", 16)},
    // Left untranslated: French is shown.
    {"Non", ""},
};

TEST(Catalogue, ReadsEveryTextInEitherByteOrder) {
    for (const bool bigEndian : {false, true}) {
        Catalogue catalogue;
        std::string error;
        ASSERT_TRUE(ReadCatalogue(MoImage(Pairs, bigEndian), catalogue, error)) << error;
        const Catalogue expected = {{"Oui", "Yes"},
                                    {"Définissez la position de %s", "Place %s"},
                                    {std::string("bouton\x04Ok", 9), "OK"},
                                    {"%s tir", "%s shot"}};
        EXPECT_EQ(catalogue, expected) << (bigEndian ? "big-endian" : "little-endian");
    }
}

// What msgfmt itself made of po/en.po, as the build lays it out.
TEST(Catalogue, ReadsTheBuildsEnglish) {
    Catalogue catalogue;
    std::string error;
    ASSERT_TRUE(ReadCatalogue(FileText(std::filesystem::path(KOVREL_GAME_DIR) / "lang/en/kovrel.mo"),
                              catalogue, error))
        << error;
    EXPECT_EQ(catalogue.at("Oui"), "Yes");
    EXPECT_EQ(catalogue.at("Pigeon voyageur saoûl"), "Drunk homing pigeon");
    EXPECT_EQ(catalogue.count(""), 0u);
}

struct DamageCase {
    const char* name;
    std::string bytes;
    const char* says;
};

// The image with the word at offset replaced.
std::string WithWord(std::string image, std::size_t at, std::uint32_t w) {
    PutMoWord(image, at, w, false);
    return image;
}

class CatalogueDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(CatalogueDamage, IsRefusedWithItsReason) {
    Catalogue catalogue = {{"left", "over"}};
    std::string error;
    EXPECT_FALSE(ReadCatalogue(GetParam().bytes, catalogue, error));
    EXPECT_TRUE(catalogue.empty());
    EXPECT_EQ(error, GetParam().says);
}

const std::string Good = MoImage(Pairs);
// The first original's entry is at 28: its length, then its offset.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, CatalogueDamage,
    ::testing::Values(
        DamageCase{"Empty", "", "trop court pour un catalogue"},
        DamageCase{"CutInItsHeader", Good.substr(0, 20), "trop court pour un catalogue"},
        DamageCase{"NotAMoFile", "kovrel-recording 2\ninputs\n....", "ce n'est pas un catalogue compilé"},
        DamageCase{"ALaterRevision", WithWord(Good, 4, 0x00010000),
                   "une révision de catalogue que ce lecteur ne connaît pas"},
        DamageCase{"MoreTextsThanItHolds", WithWord(Good, 8, 0x40000000),
                   "une table déborde de la fin du fichier"},
        DamageCase{"ATablePastTheEnd", WithWord(Good, 16, 0xfffffff0),
                   "une table déborde de la fin du fichier"},
        DamageCase{"ATextPastTheEnd", WithWord(Good, 40, 0xfffffff0),
                   "un texte déborde de la fin du fichier"},
        DamageCase{"ALengthPastTheEnd", WithWord(Good, 36, static_cast<std::uint32_t>(Good.size())),
                   "un texte déborde de la fin du fichier"},
        DamageCase{"CutShort", Good.substr(0, Good.size() - 3), "un texte déborde de la fin du fichier"},
        DamageCase{"AnotherCharacterSet",
                   MoImage({{"", "Content-Type: text/plain; charset=ISO-8859-1\n"}, {"Oui", "Yes"}}),
                   "un catalogue dans un autre jeu de caractères qu'UTF-8"}),
    CaseName);

} // namespace

} // namespace kovrel
