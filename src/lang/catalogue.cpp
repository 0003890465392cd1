/*
 * Turns the bytes of a compiled catalogue into a map from original text to translation.
 * ReadCatalogue calls Read, which takes its numbers and strings through Words, so byte order and
 * bounds are settled in one place. A malformed piece throws Unreadable, and ReadCatalogue turns
 * that into false and a reason.
 */
#include "lang/catalogue.h"

#include <cstdint>
#include <optional>

#include "lang/lang.h"

namespace kovrel {

namespace {

constexpr std::uint32_t Magic = 0x950412de;
// Seven words of four bytes. Words refuses anything shorter, so its constructor can call the
// unchecked Raw(0).
constexpr std::size_t HeaderSize = 28;

struct Unreadable {
    std::string reason;
};

// The file's words in the byte order its magic number says.
class Words {
  public:
    explicit Words(std::string_view bytes) : bytes_(bytes) {
        if (bytes.size() < HeaderSize) throw Unreadable{TrUtf8("trop court pour un catalogue")};
        // Raw starts out taking the low byte first, so DE 12 04 95 gives Magic. The bytes 95 04 12
        // DE give it only with swapped_ set, which then holds for the whole file.
        if (Raw(0) == Magic) return;
        swapped_ = true;
        if (Raw(0) != Magic) throw Unreadable{TrUtf8("ce n'est pas un catalogue compilé")};
    }

    std::uint32_t At(std::size_t offset) const {
        // Once offset is known to lie within the bytes, the subtraction cannot wrap, as offset + 4
        // could for a huge offset.
        if (offset > bytes_.size() || bytes_.size() - offset < 4)
            throw Unreadable{TrUtf8("une table déborde de la fin du fichier")};
        return Raw(offset);
    }

    // The string that the table entry at offset describes: its length, then where it begins.
    std::string_view String(std::size_t entry) const {
        // A length of 5 and a start of 100 give bytes 100 to 104. The result is a view into the
        // file's bytes, not a copy.
        const std::size_t length = At(entry), start = At(entry + 4);
        if (start > bytes_.size() || bytes_.size() - start < length)
            throw Unreadable{TrUtf8("un texte déborde de la fin du fichier")};
        return bytes_.substr(start, length);
    }

  private:
    std::uint32_t Raw(std::size_t offset) const {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<std::uint8_t>(bytes_[offset + static_cast<std::size_t>(i)]);
            w |= std::uint32_t{byte} << (swapped_ ? 8 * (3 - i) : 8 * i);
        }
        return w;
    }

    std::string_view bytes_;
    bool swapped_ = false;
};

// The header entry's value for a field ("Content-Type"), if the header has it.
std::optional<std::string_view> HeaderField(std::string_view header, std::string_view field) {
    for (std::size_t start = 0; start < header.size();) {
        std::size_t end = header.find('\n', start);
        if (end == std::string_view::npos) end = header.size();
        const std::string_view line = header.substr(start, end - start);
        // The colon must follow at once, so a longer field name that begins the same way does not
        // match. The value keeps its leading space: "Content-Type: text/plain" gives "
        // text/plain".
        if (line.starts_with(field) && line.substr(field.size()).starts_with(":"))
            return line.substr(field.size() + 1);
        start = end + 1;
    }
    return std::nullopt;
}

bool Utf8Charset(std::string_view header) {
    const auto type = HeaderField(header, "Content-Type");
    // A header without a Content-Type is accepted.
    return !type || type->find("charset=UTF-8") != std::string_view::npos;
}

// Up to the first NUL: the singular of a text with plural forms, or its first form.
std::string_view FirstForm(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

void Read(std::string_view bytes, Catalogue& catalogue) {
    const Words words(bytes);
    // The major revision is the high half: 0x00000001 passes, 0x00010000 does not.
    if (words.At(4) >> 16 != 0)
        throw Unreadable{TrUtf8("une révision de catalogue que ce lecteur ne connaît pas")};
    const std::uint32_t count = words.At(8);
    const std::size_t originals = words.At(12), translations = words.At(16);
    // Each table needs 8 bytes an entry. Dividing the room left, rather than multiplying count,
    // cannot overflow: 80 bytes left allow a count of 10 but not 11.
    for (const std::size_t table : {originals, translations})
        if (table > bytes.size() || (bytes.size() - table) / 8 < count)
            throw Unreadable{TrUtf8("une table déborde de la fin du fichier")};
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string_view original = words.String(originals + 8 * std::size_t{i});
        const std::string_view translation = words.String(translations + 8 * std::size_t{i});
        // The empty original's translation is the header: it is checked here and not kept as a
        // text.
        if (original.empty()) {
            if (!Utf8Charset(translation))
                throw Unreadable{TrUtf8("un catalogue dans un autre jeu de caractères qu'UTF-8")};
            continue;
        }
        const std::string_view first = FirstForm(translation);
        // An untranslated text gets no entry, so that Translated falls back to the French. emplace
        // copies both strings, so the map outlives the bytes, and keeps the first of two equal
        // originals.
        if (!first.empty()) catalogue.emplace(FirstForm(original), first);
    }
}

} // namespace

bool ReadCatalogue(std::string_view bytes, Catalogue& catalogue, std::string& error) {
    catalogue.clear();
    try {
        Read(bytes, catalogue);
        return true;
    } catch (const Unreadable& unreadable) {
        // Read may have added entries before it met the damage.
        catalogue.clear();
        error = unreadable.reason;
        return false;
    }
}

} // namespace kovrel
