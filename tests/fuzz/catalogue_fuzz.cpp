// The catalogue reader on any bytes, and each text it reads composed as the game composes its
// sentences (a translation's %s and %N$s are the catalogue's own).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lang/catalogue.h"
#include "lang/lang.h"

using namespace kovrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Catalogue catalogue;
    std::string error;
    if (!ReadCatalogue(bytes, catalogue, error)) return 0;
    const std::array<std::string, 2> arguments = {"Joueur 1", "12"};
    for (const auto& [french, translation] : catalogue) (void)Compose(translation, arguments);
    return 0;
}
