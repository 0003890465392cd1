#include "relay/relay_server.h"

#include <array>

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

} // namespace kovrel
