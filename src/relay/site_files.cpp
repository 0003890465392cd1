#include "relay/relay_server.h"

#include <array>
#include <cctype>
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
    const std::string_view path = target.substr(0, target.find('?'));
    for (const SiteFile& file : SiteFiles)
        if (file.path == path) return &file;
    return nullptr;
}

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
        acceptEncoding =
            comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
        const std::size_t semicolon = part.find(';');
        if (lower(trimmed(part.substr(0, semicolon))) != "gzip") continue;
        if (semicolon == std::string_view::npos) return true;
        const std::string weight = lower(trimmed(part.substr(semicolon + 1)));
        if (!weight.starts_with("q=")) return true;
        return std::strtod(weight.c_str() + 2, nullptr) > 0;
    }
    return false;
}

} // namespace kovrel
