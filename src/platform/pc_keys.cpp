/*
 * Turns keys and typed text into PC keyboard codes: a table gives the code of each special key,
 * PushDosKey queues one, and UTF-8 text becomes code page 437 bytes, which are returned and not
 * queued.
 */
#include "platform/pc_keys.h"

#include <array>

#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace kovrel {

namespace {

// In the order of PcKey.
constexpr std::array<DosKey, 24> BiosKeys = {{
    {false, KeyEnter}, {false, KeyEscape}, {false, KeyBackspace}, {false, KeyTab},  {true, ScanUp},
    {true, ScanDown},  {true, ScanLeft},   {true, ScanRight},     {true, ScanPgUp}, {true, ScanPgDn},
    {true, ScanHome},  {true, ScanEnd},    {true, ScanIns},       {true, ScanDel},  {true, ScanF1},
    {true, ScanF2},    {true, ScanF3},     {true, ScanF4},        {true, ScanF5},   {true, ScanF6},
    {true, ScanF7},    {true, ScanF8},     {true, ScanF9},        {true, ScanF10},
}};

// Checks the count alone: the rows must be kept in enum order by hand, with F10 as the last
// enumerator.
static_assert(BiosKeys.size() == static_cast<std::size_t>(PcKey::F10) + 1);

} // namespace

DosKey BiosKey(PcKey key) {
    return BiosKeys[static_cast<std::size_t>(key)];
}

bool PushDosKey(DosKey key) {
    return key.extended ? PushExtended(key.code) : PushCharacter(key.code);
}

std::string Cp437FromTextInput(std::string_view utf8) {
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t u = NextUtf8(utf8, pos);
        const std::uint8_t c = Cp437FromUnicode(u);
        // A newline or tab in the text adds nothing, as does a character converted to 0.
        if (u >= U' ' && c != 0) out += static_cast<char>(c);
    }
    return out;
}

} // namespace kovrel
