// Keeps the page's files in the browser, so that once loaded it plays without a network. The build
// writes its own digest and the site's files below: a new build is a new worker, which takes the new
// files whole, then removes the old ones; the page already open keeps what it loaded, and the next
// visit plays the new build.
"use strict";

const Build = "@KOVREL_SITE_DIGEST@";
const Files = [@KOVREL_SITE_FILES@];
const Kept = `kovrel-${Build}`;

self.addEventListener("install", (event) => {
    // Past the browser's HTTP cache, which may still hold the old build's files.
    const fresh = Files.map((file) => new Request(file, { cache: "reload" }));
    event.waitUntil(
        caches
            .open(Kept)
            .then((cache) => cache.addAll(fresh))
            .then(() => self.skipWaiting()),
    );
});

self.addEventListener("activate", (event) => {
    const old = (names) => names.filter((name) => name.startsWith("kovrel-") && name !== Kept);
    event.waitUntil(
        caches
            .keys()
            .then((names) => Promise.all(old(names).map((name) => caches.delete(name))))
            .then(() => self.clients.claim()),
    );
});

// The page's own files from what is kept (?seed= and ?fresh do not make another page); anything else
// from the network.
self.addEventListener("fetch", (event) => {
    const request = event.request;
    if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
    event.respondWith(
        caches
            .open(Kept)
            .then((cache) => cache.match(request, { ignoreSearch: true }))
            .then((kept) => kept || fetch(request)),
    );
});
