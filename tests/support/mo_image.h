// Compiled catalogues made by the tests themselves: the .mo layout msgfmt writes, for catalogues no po
// file holds (a damaged one, a pseudo-language).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kovrel {

inline void PutMoWord(std::string& out, std::size_t at, std::uint32_t w, bool bigEndian) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char>(w >> (bigEndian ? 8 * (3 - i) : 8 * i));
}

// A .mo image of the pairs given (the header entry first, as msgfmt puts it), in the byte order asked.
inline std::string MoImage(const std::vector<std::pair<std::string, std::string>>& pairs,
                           bool bigEndian = false) {
    const std::size_t n = pairs.size(), originals = 28, translations = originals + 8 * n;
    std::string out(translations + 8 * n, '\0');
    PutMoWord(out, 0, 0x950412de, bigEndian);
    PutMoWord(out, 8, static_cast<std::uint32_t>(n), bigEndian);
    PutMoWord(out, 12, static_cast<std::uint32_t>(originals), bigEndian);
    PutMoWord(out, 16, static_cast<std::uint32_t>(translations), bigEndian);
    auto put = [&](std::size_t entry, const std::string& text) {
        PutMoWord(out, entry, static_cast<std::uint32_t>(text.size()), bigEndian);
        PutMoWord(out, entry + 4, static_cast<std::uint32_t>(out.size()), bigEndian);
        out += text + '\0';
    };
    for (std::size_t i = 0; i < n; ++i) put(originals + 8 * i, pairs[i].first);
    for (std::size_t i = 0; i < n; ++i) put(translations + 8 * i, pairs[i].second);
    return out;
}

} // namespace kovrel
