// Keeps the site working without a network once it has been loaded: every file the page fetched
// is kept, and answered from the cache when the server cannot be reached. The network comes
// first, so a new release of the pack is seen as soon as it is there.
"use strict";
var store = "artpack-site";

self.addEventListener("install", function () { self.skipWaiting(); });
self.addEventListener("activate", function (e) { e.waitUntil(self.clients.claim()); });

self.addEventListener("fetch", function (e) {
  if (e.request.method !== "GET" || new URL(e.request.url).origin !== location.origin) return;
  e.respondWith(fetch(e.request).then(function (response) {
    if (response.ok) {
      var copy = response.clone();
      caches.open(store).then(function (cache) { cache.put(e.request, copy); });
    }
    return response;
  }, function () {
    return caches.open(store).then(function (cache) {
      return cache.match(e.request, { ignoreSearch: e.request.mode === "navigate" });
    }).then(function (hit) { return hit || Response.error(); });
  }));
});
