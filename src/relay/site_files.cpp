/*
 * Answers what a web server needs to know about its static page: which file a request target
 * names, whether the client takes gzip, and which entity tag a body carries. The functions keep no
 * state and work from their arguments and one constant table. A tag made by SiteTag is meant to
 * come back in If-None-Match, where TagMatches compares it whole, quotes included, so the format
 * of one must suit the parsing of the other.
 */
#include "relay/relay_server.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kovrel {

namespace {

constexpr auto SiteFiles = std::to_array<SiteFile>({
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/index.html", "index.html", "text/html; charset=utf-8"},
    {"/page.js", "page.js", "text/javascript; charset=utf-8"},
    {"/page.css", "page.css", "text/css; charset=utf-8"},
    {"/kovrel.js", "kovrel.js", "text/javascript; charset=utf-8"},
    {"/kovrel.wasm", "kovrel.wasm", "application/wasm"},
    {"/kovrel.data", "kovrel.data", "application/octet-stream"},
    {"/manifest.webmanifest", "manifest.webmanifest", "application/manifest+json"},
    {"/service-worker.js", "service-worker.js", "text/javascript; charset=utf-8"},
    {"/icon-192.png", "icon-192.png", "image/png"},
    {"/icon-512.png", "icon-512.png", "image/png"},
});

} // namespace

// The path before its query (the link's "?salle=CODE") is looked up as it is: no decoding, no
// folders, nothing but the names of the table.
const SiteFile* FindSiteFile(std::string_view target) {
    // Without a '?' find gives npos and substr keeps the whole target; "/?salle=AB" becomes "/"
    // and so gives index.html.
    const std::string_view path = target.substr(0, target.find('?'));
    // By reference, because the pointer returned must lead into the table, which lives as long as
    // the program, and not to a copy.
    for (const SiteFile& file : SiteFiles)
        if (file.path == path) return &file;
    return nullptr;
}

// The first gzip entry decides, in any letter case: "br, GZIP;q=0.5" gives true, "gzip;q=0" false.
// A "*" does not count as gzip.
bool AcceptsGzip(std::string_view acceptEncoding) {
    const auto trimmed = [](std::string_view text) {
        const std::size_t first = text.find_first_not_of(" \t");
        if (first == std::string_view::npos) return std::string_view();
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
    };
    const auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    while (!acceptEncoding.empty()) {
        const std::size_t comma = acceptEncoding.find(',');
        std::string_view part = acceptEncoding.substr(0, comma);
        // Moves on before the part is judged, so that the continue below cannot meet the same part
        // again.
        acceptEncoding =
            comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
        const std::size_t semicolon = part.find(';');
        if (lower(trimmed(part.substr(0, semicolon))) != "gzip") continue;
        if (semicolon == std::string_view::npos) return true;
        const std::string weight = lower(trimmed(part.substr(semicolon + 1)));
        if (!weight.starts_with("q=")) return true;
        // A weight that does not start with a number reads as 0, which refuses gzip.
        return std::strtod(weight.c_str() + 2, nullptr) > 0;
    }
    return false;
}

std::string SiteTag(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325; // FNV-1a
    // The cast keeps bytes from 0x80 up from being sign-extended into the high bits of the hash
    // where char is signed.
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    char tag[48];
    std::snprintf(tag, sizeof tag, "\"%zx-%016llx\"", bytes.size(), static_cast<unsigned long long>(hash));
    return tag;
}

bool TagMatches(std::string_view ifNoneMatch, std::string_view tag) {
    const auto skip = [&ifNoneMatch] {
        // At the end of the header the search gives npos; min cuts it to the size, since removing
        // more than is there is undefined.
        ifNoneMatch.remove_prefix(std::min(ifNoneMatch.find_first_not_of(" \t,"), ifNoneMatch.size()));
    };
    skip();
    if (ifNoneMatch == "*") return true;
    while (!ifNoneMatch.empty()) {
        // A weak tag matches like a strong one: W/"5-ab" is compared as "5-ab".
        if (ifNoneMatch.starts_with("W/")) ifNoneMatch.remove_prefix(2);
        if (!ifNoneMatch.starts_with('"')) return false;
        const std::size_t end = ifNoneMatch.find('"', 1);
        if (end == std::string_view::npos) return false;
        if (ifNoneMatch.substr(0, end + 1) == tag) return true;
        ifNoneMatch.remove_prefix(end + 1);
        skip();
    }
    return false;
}

} // namespace kovrel
